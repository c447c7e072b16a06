#pragma once

#include <QLoggingCategory>

// The station's run policy: watchdog, timed backup, database checks.
Q_DECLARE_LOGGING_CATEGORY(lcStation)
