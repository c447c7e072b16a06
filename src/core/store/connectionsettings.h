#pragma once

#include "core/config/appsettings.h"

#include <QString>
#include <QStringView>

namespace tarvic {

// The pieces of a connection that are built from the settings of global.xml.

// SQL Server through its ODBC driver, DSN-less:
// "Driver={ODBC Driver 18 for SQL Server};Server={...};Database={...};UID={...};PWD={...};"
// Every value is enclosed in braces with "}" doubled, so that no value, whatever it holds
// (";", "=", quotes, braces, blanks at either end), can end its attribute or add another.
QString odbcConnectionString(const DatabaseSettings &settings);
QString odbcQuoted(QStringView value);

// "host", "host:port" or "[v6 address]:port"; port 0 when none is given.
struct HostAndPort {
    QString host;
    int port = 0;
};
HostAndPort splitHostAndPort(const QString &server);

// The file of the embedded database: accserver relative to the program directory unless it is
// absolute. Empty when accserver is empty.
QString embeddedDatabasePath(const QString &programDir, const QString &accserver);

} // namespace tarvic
