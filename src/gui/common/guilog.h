#pragma once

#include <QLoggingCategory>

// Failures this area swallows by design are logged here with their reason
// (enable with QT_LOGGING_RULES="tarvic.gui.debug=true" for the details).
Q_DECLARE_LOGGING_CATEGORY(lcGui)
