/*
 * Turns connection settings into the forms a database driver takes: an ODBC connection string, a
 * host with its port, and the path of an embedded database file. These are stateless helpers that
 * read no file and open no connection, so input that fits no pattern is handed on instead of being
 * reported.
 */
#include "connectionsettings.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

QString odbcQuoted(QStringView value)
{
    QString quoted = u"{"_s;
    quoted.reserve(value.size() + 4);
    for (const QChar c : value) {
        // The closing brace is the one character that could end the quoted value, so it goes in
        // twice: a}b becomes {a}}b}.
        quoted += c;
        if (c == u'}')
            quoted += c;
    }
    quoted += u'}';
    return quoted;
}

QString odbcConnectionString(const DatabaseSettings &settings)
{
    return u"Driver={ODBC Driver 18 for SQL Server};Server="_s % odbcQuoted(settings.server)
        % u";Database="_s % odbcQuoted(settings.dbname)
        % u";UID="_s % odbcQuoted(settings.username)
        % u";PWD="_s % odbcQuoted(settings.password) % u";"_s;
}

HostAndPort splitHostAndPort(const QString &server)
{
    const QString text = server.trimmed();
    auto portOf = [](QStringView digits) {
        bool ok = false;
        const int port = digits.toInt(&ok);
        return ok && port > 0 && port < 65536 ? port : -1;
    };
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close > 0) {
            const QString host = text.mid(1, close - 1);
            const QStringView rest = QStringView(text).mid(close + 1);
            if (rest.isEmpty())
                return {host, 0};
            if (rest.startsWith(u':') && portOf(rest.mid(1)) > 0)
                return {host, portOf(rest.mid(1))};
        }
        // Bracketed text with an unusable tail, such as [::1]:x, comes back whole, brackets
        // included, with port 0.
        return {text, 0};
    }
    // One colon followed by a port number; an IPv6 address without brackets is all host.
    const qsizetype colon = text.indexOf(u':');
    // db:1433 splits into db and 1433; db:70000 is out of range and stays one host.
    if (colon > 0 && colon == text.lastIndexOf(u':') && portOf(QStringView(text).mid(colon + 1)) > 0)
        return {text.left(colon), portOf(QStringView(text).mid(colon + 1))};
    return {text, 0};
}

QString embeddedDatabasePath(const QString &programDir, const QString &accserver)
{
    if (accserver.isEmpty())
        return {};
    if (QDir::isAbsolutePath(accserver))
        return QDir::cleanPath(accserver);
    return QDir::cleanPath(QDir(programDir).filePath(accserver));
}

} // namespace tarvic
