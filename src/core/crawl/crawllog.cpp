/*
 * Defines the log category tarvic.crawl, with info as its default threshold.
 */
#include "crawllog.h"

Q_LOGGING_CATEGORY(lcCrawl, "tarvic.crawl", QtInfoMsg)
