/*
 * Debug messages stay off until enabled; info and above are logged.
 */
#include "guilog.h"

Q_LOGGING_CATEGORY(lcGui, "tarvic.gui", QtInfoMsg)
