/*
 * Defines the logging category that the mail code writes to.
 */
#include "maillog.h"

Q_LOGGING_CATEGORY(lcMail, "tarvic.mail")
