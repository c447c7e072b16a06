/*
 * Defines the document programs' logging category, with every message level on by default.
 */
#include "docmakerlog.h"

Q_LOGGING_CATEGORY(lcDocmaker, "tarvic.docmaker")
