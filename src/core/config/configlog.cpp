/*
 * Defines the configuration code's logging category, with debug messages off by default.
 */
#include "configlog.h"

Q_LOGGING_CATEGORY(lcConfig, "tarvic.config", QtInfoMsg)
