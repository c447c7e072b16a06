#pragma once

#include <QLoggingCategory>

// Health records that cannot be written or read are logged here with the reason.
Q_DECLARE_LOGGING_CATEGORY(lcHealth)
