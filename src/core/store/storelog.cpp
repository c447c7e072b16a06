/*
 * Defines the store's logging category, with debug messages off by default.
 */
#include "storelog.h"

Q_LOGGING_CATEGORY(lcStore, "tarvic.store", QtInfoMsg)
