/*
 * Defines the story code's logging category; debug messages are off by default.
 */
#include "storylog.h"

Q_LOGGING_CATEGORY(lcStory, "tarvic.story", QtInfoMsg)
