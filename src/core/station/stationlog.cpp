/*
 * Defines the station's logging category, silent below info level by default.
 */
#include "stationlog.h"

Q_LOGGING_CATEGORY(lcStation, "tarvic.station", QtInfoMsg)
