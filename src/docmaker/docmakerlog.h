#pragma once

#include <QLoggingCategory>

// What the document programs leave out by design (a picture, an article) is logged here.
Q_DECLARE_LOGGING_CATEGORY(lcDocmaker)
