/*
 * Defines the collection log category, silent below info level by default.
 */
#include "collectionlog.h"

Q_LOGGING_CATEGORY(lcCollection, "tarvic.collection", QtInfoMsg)
