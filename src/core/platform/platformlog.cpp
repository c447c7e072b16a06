/*
 * Defines the platform code's logging category, with info as its default threshold.
 */
#include "platformlog.h"

Q_LOGGING_CATEGORY(lcPlatform, "tarvic.platform", QtInfoMsg)
