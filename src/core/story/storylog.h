#pragma once

#include <QLoggingCategory>

// Failures this area swallows by design are logged here with their reason.
Q_DECLARE_LOGGING_CATEGORY(lcStory)
