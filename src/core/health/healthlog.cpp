/*
 * Defines the health log category, with debug messages off by default.
 */
#include "healthlog.h"

Q_LOGGING_CATEGORY(lcHealth, "tarvic.health", QtInfoMsg)
