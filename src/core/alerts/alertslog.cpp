/*
 * Defines the alert code's logging category, with debug messages off by default.
 */
#include "alertslog.h"

Q_LOGGING_CATEGORY(lcAlerts, "tarvic.alerts", QtInfoMsg)
