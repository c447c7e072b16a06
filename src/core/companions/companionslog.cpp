/*
 * Defines the companions' log category; debug messages are off by default.
 */
#include "companionslog.h"

Q_LOGGING_CATEGORY(lcCompanions, "tarvic.companions", QtInfoMsg)
