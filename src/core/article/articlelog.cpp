/*
 * Defines the logging category lcArticle, which drops debug messages by default.
 */
#include "articlelog.h"

Q_LOGGING_CATEGORY(lcArticle, "tarvic.article", QtInfoMsg)
