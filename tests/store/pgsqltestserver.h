#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace tarvic::test {

using namespace Qt::Literals::StringLiterals;

// The name a test's own database carries after the server's: CTest gives each test its name in
// TARVIC_TEST_NAME (one program may run as several tests); a program started by hand goes by its
// file name, so it finds the database its CTest run left.
inline QString pgsqlTestName()
{
    const QString name = qEnvironmentVariable("TARVIC_TEST_NAME");
    if (!name.isEmpty() || !QCoreApplication::instance())
        return name;
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// A connection to the database `server` names, not opened yet.
inline QSqlDatabase addPgsqlTestConnection(const QString &connection, const QHash<QString, QString> &server)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, connection);
    db.setHostName(server.value(u"host"_s));
    db.setPort(server.value(u"port"_s, u"5432"_s).toInt());
    db.setDatabaseName(server.value(u"dbname"_s));
    db.setUserName(server.value(u"user"_s));
    db.setPassword(server.value(u"password"_s));
    return db;
}

// Makes `name` on the server through its usual database unless it is there. Another program
// making the same one at the same moment is no failure: the database is there after all.
inline bool ensurePgsqlDatabase(const QHash<QString, QString> &server, const QString &name, QString &why)
{
    bool present = false;
    const QString connection = u"test-database-maker"_s;
    {
        QSqlDatabase db = addPgsqlTestConnection(connection, server);
        if (db.open()) {
            const auto exists = [&db, &name] {
                QSqlQuery query(db);
                query.prepare(u"SELECT 1 FROM pg_database WHERE datname = ?"_s);
                query.addBindValue(name);
                return query.exec() && query.next();
            };
            present = exists();
            if (!present) {
                // A database's name is no value a statement can bind.
                QSqlQuery create(db);
                present = create.exec(u"CREATE DATABASE "_s + db.driver()->escapeIdentifier(name, QSqlDriver::TableName))
                    || exists();
                if (!present)
                    why = create.lastError().text();
            }
        } else {
            why = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return present;
}

// TARVIC_TEST_PGSQL: "host=... port=... dbname=... user=... password=..." of a PostgreSQL
// server the tests may fill and empty; unset means the PostgreSQL rows are skipped. Each test
// gets a database of its own, "<dbname>_<test>", made on first use: tests on different databases
// run side by side, since what they do to theirs (drop every table, refuse connections, end the
// other sessions, take advisory locks) stays in it.
inline QHash<QString, QString> pgsqlTestServer()
{
    static const QHash<QString, QString> server = [] {
        QHash<QString, QString> values;
        const QString text = qEnvironmentVariable("TARVIC_TEST_PGSQL");
        for (const QString &pair : text.split(u' ', Qt::SkipEmptyParts)) {
            const qsizetype equals = pair.indexOf(u'=');
            if (equals > 0)
                values.insert(pair.left(equals), pair.mid(equals + 1));
        }
        const QString test = pgsqlTestName();
        if (values.isEmpty() || test.isEmpty())
            return values;
        // Without a dbname the server takes the user's name.
        const QString own = values.value(u"dbname"_s, values.value(u"user"_s)) + u'_' + test;
        QString why;
        if (!ensurePgsqlDatabase(values, own, why))
            qWarning("the test database %s cannot be made (scripts/station.sh lets its login create databases): %s",
                     qPrintable(own), qPrintable(why));
        values.insert(u"dbname"_s, own);
        return values;
    }();
    return server;
}

} // namespace tarvic::test
