#pragma once

#include "core/config/appsettings.h"
#include "core/store/sqldialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The database a benchmark fills and times: the embedded file of its program directory, or the
// PostgreSQL database that --pgsql names in libpq's "host=... port=... dbname=... user=...
// password=..." form.
namespace tarvic::bench {

inline QHash<QString, QString> parseConnectionText(const QString &text)
{
    QHash<QString, QString> values;
    for (const QString &pair : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals > 0)
            values.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return values;
}

// The values of global.xml for that database; `sqliteFile` relative to the program directory.
inline DatabaseSettings benchDatabaseSettings(const QString &pgsql, const QString &sqliteFile)
{
    DatabaseSettings settings;
    if (pgsql.isEmpty()) {
        settings.selectdb = QStringLiteral("access");
        settings.accserver = sqliteFile;
        return settings;
    }
    const QHash<QString, QString> server = parseConnectionText(pgsql);
    settings.selectdb = QStringLiteral("pgsql");
    settings.server = server.value(QStringLiteral("host")) + QLatin1Char(':')
        + server.value(QStringLiteral("port"), QStringLiteral("5432"));
    settings.dbname = server.value(QStringLiteral("dbname"));
    settings.username = server.value(QStringLiteral("user"));
    settings.password = server.value(QStringLiteral("password"));
    return settings;
}

// A connection of the benchmark's own (named `name`) to that database, beside the store's.
inline QSqlDatabase openBenchConnection(const QString &name, const QString &pgsql, const QString &sqliteFilePath)
{
    const auto dialect = SqlDialect::create(pgsql.isEmpty() ? SqlDialect::Kind::Sqlite : SqlDialect::Kind::Pgsql);
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect->driverName(), name);
    if (pgsql.isEmpty()) {
        db.setDatabaseName(sqliteFilePath);
    } else {
        const QHash<QString, QString> server = parseConnectionText(pgsql);
        db.setHostName(server.value(QStringLiteral("host")));
        db.setPort(server.value(QStringLiteral("port"), QStringLiteral("5432")).toInt());
        db.setDatabaseName(server.value(QStringLiteral("dbname")));
        db.setUserName(server.value(QStringLiteral("user")));
        db.setPassword(server.value(QStringLiteral("password")));
    }
    if (!db.open())
        qFatal("cannot open the benchmark's connection: %s", qPrintable(db.lastError().text()));
    return db;
}

} // namespace tarvic::bench
