#pragma once

#include <QLoggingCategory>

// The mail programs' address book, settings, digests and deliveries.
Q_DECLARE_LOGGING_CATEGORY(lcMail)
