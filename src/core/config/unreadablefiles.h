#pragma once

#include "xmldocument.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tarvic {

class ConfigDir;

// Why the file cannot be read; no error when it is readable or missing.
XmlReadError readErrorOf(const QString &path);

// Every configuration file of the program directory that exists but cannot be read, with the
// reason. A program reports them at start-up instead of running on settings read as empty.
QList<XmlReadError> findUnreadableConfigFiles(const ConfigDir &configDir);

// Renames an unreadable file to "<name>.unreadable-<yyMMddHHmmss>" beside it, so that a writer
// that makes a new file never replaces the operator's text. Returns the new path; empty (and
// logged) when the rename failed.
QString setAsideUnreadableFile(const QString &path, const QDateTime &now);

// Sets the file aside when it exists and cannot be read; true when it is readable or missing
// afterwards (nothing stands in the way of a new file).
bool setAsideIfUnreadable(const QString &path, const QDateTime &now);

} // namespace tarvic
