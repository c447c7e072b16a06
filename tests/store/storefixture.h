/*
 * Builds throwaway program folders and databases for the store tests, so that one test body can
 * run against SQLite and PostgreSQL. A test takes a Station from Stations, usually through
 * TARVIC_STATION; the Station writes global.xml, and the ContentStore objects it hands out take
 * their connection values from there. RawConnection reaches the same database past the store, to
 * prepare tables and to check what was really stored. Each SQLite station has its own file, while
 * PostgreSQL stations share one test database whose tables are dropped before and after each
 * station, so two of those must not overlap.
 */
#pragma once

#include "core/config/appsettings.h"
#include "core/config/configdir.h"
#include "core/store/contentstore.h"
#include "core/config/oledate.h"
#include "core/config/passwordprotector.h"
#include "core/config/settingsfile.h"
#include "core/store/sqldialect.h"
#include "pgsqltestserver.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace tarvic::test {

using namespace Qt::Literals::StringLiterals;

// A row as a crawl job stores it; the page name is the last part of topclass.
inline ContentRecord record(const QString &url, const QString &title, const QString &topclass,
                            const QString &thetime = oledate::format(oledate::now()))
{
    ContentRecord r;
    r.url = url;
    r.title = title;
    r.befrom = u"news.example.cn"_s;
    r.thetime = thetime;
    // section() with -1 takes the text after the last separator: "新闻{+}甲" gives the task name "甲".
    // A topclass without a separator is taken whole.
    r.taskname = topclass.section(u"{+}"_s, -1);
    r.topclass = topclass;
    r.editor = u"值班编辑"_s;
    return r;
}

inline QStringList urlsOf(const ArticleRows &rows)
{
    QStringList urls;
    for (const ArticleRow &row : rows)
        urls.append(row.url);
    return urls;
}

inline const char *kPgsqlSkip =
    "PostgreSQL rows skipped: TARVIC_TEST_PGSQL is not set (scripts/station.sh test starts a local server and sets it)";

// A connection of the test's own beside the store's, to set up and inspect the database.
class RawConnection {
public:
    // Qt keeps connections in a registry by name, and adding a name a second time replaces the
    // first connection. The counter gives each object its own name, so several can be open beside
    // the store's connections.
    RawConnection(SqlDialect::Kind kind, const QString &sqliteFile)
        : m_name(u"raw-"_s + QString::number(++counter()))
    {
        if (kind == SqlDialect::Kind::Sqlite) {
            m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
            m_db.setDatabaseName(sqliteFile);
            // A store may hold SQLite's write lock when the test writes; with this time-out the
            // statement waits up to 15 seconds instead of failing at once.
            m_db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=15000"_s);
        } else {
            m_db = addPgsqlTestConnection(m_name, pgsqlTestServer());
        }
        // The DROP ... IF EXISTS statements raise a notice for each object that is not there;
        // raising the level to warning keeps those out of the test output.
        if (m_db.open() && kind == SqlDialect::Kind::Pgsql)
            QSqlQuery(m_db).exec(u"SET client_min_messages = warning"_s);
    }
    ~RawConnection()
    {
        // The order matters: removeDatabase() expects that no QSqlDatabase object still refers to
        // the connection, so the member is replaced by an empty one before the name is removed.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    QSqlDatabase &db() { return m_db; }
    bool isOpen() const { return m_db.isOpen(); }

    // Runs one statement and tells whether it succeeded. Values are bound by position, the first
    // to the first "?"; without values the text goes to the server unprepared.
    bool exec(const QString &statement, const QVariantList &values = {})
    {
        QSqlQuery query(m_db);
        // PostgreSQL prepares no DDL.
        if (values.isEmpty())
            return query.exec(statement);
        if (!query.prepare(statement))
            return false;
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    }
    // Gives the first column of the first row. A refused statement and an empty result both give
    // an invalid QVariant, which toInt() turns into 0, so a test expecting 0 cannot tell them
    // apart.
    QVariant value(const QString &statement, const QVariantList &values = {})
    {
        QSqlQuery query(m_db);
        if (!query.prepare(statement))
            return {};
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec() || !query.next())
            return {};
        return query.value(0);
    }

private:
    static std::atomic<int> &counter()
    {
        static std::atomic<int> value{0};
        return value;
    }

    QString m_name;
    QSqlDatabase m_db;
};

// How many topclasses' counts disagree with the rows themselves (0 when they all agree, -1 when
// the question failed).
inline int countMismatches(RawConnection &raw)
{
    // The full join keeps topclasses found on one side only, so a counts row without articles and
    // articles without a counts row are both mismatches. A counts row with total 0 is dropped
    // first, as it agrees with having no articles. A row whose becollect is 2 adds to total but to
    // neither unread nor readcount.
    const QVariant mismatches = raw.value(
        u"SELECT count(*) FROM ("
        u" SELECT topclass, count(*) AS total,"
        u"  sum(CASE WHEN becollect = 0 THEN 1 ELSE 0 END) AS unread,"
        u"  sum(CASE WHEN becollect = 1 THEN 1 ELSE 0 END) AS readcount"
        u" FROM contents GROUP BY topclass) AS g"
        u" FULL OUTER JOIN (SELECT * FROM topclass_counts WHERE total <> 0) AS c"
        u" ON c.topclass = g.topclass"
        u" WHERE c.topclass IS NULL OR g.topclass IS NULL OR c.total <> g.total"
        u" OR c.unread <> g.unread OR c.readcount <> g.readcount"_s);
    return mismatches.isValid() ? mismatches.toInt() : -1;
}

// One program directory with a global.xml pointing at a fresh, empty database of one engine.
class Station {
public:
    // The config folder must exist before writeSettings(), because QFile creates no folders. For
    // PostgreSQL the shared database is emptied here too, in case an earlier run ended before its
    // destructor could do so.
    Station(const QString &root, SqlDialect::Kind kind)
        : m_kind(kind)
        , m_configDir(root)
        , m_protector(root + u"/key/user.key"_s)
    {
        QDir().mkpath(m_configDir.configFolder());
        DatabaseSettings settings;
        if (kind == SqlDialect::Kind::Sqlite) {
            settings.selectdb = u"access"_s;
            // This relative path and sqliteFile() must name the same file; otherwise the raw
            // connection would look into another database than the store.
            settings.accserver = u"data/station.db"_s;
        } else {
            const auto server = pgsqlTestServer();
            settings.selectdb = u"pgsql"_s;
            settings.server = server.value(u"host"_s) + u":"_s + server.value(u"port"_s, u"5432"_s);
            settings.dbname = server.value(u"dbname"_s);
            settings.username = server.value(u"user"_s);
            settings.password = server.value(u"password"_s);
            dropPgsqlTables();
        }
        writeSettings(settings);
    }

    // global.xml as the delivered file lays it out, with these connection values.
    void writeSettings(const DatabaseSettings &settings)
    {
        QFile file(m_configDir.globalFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><global show_result=\"true\"/>"
                          "<database server=\"\" dbname=\"\" username=\"\" password=\"\" selectdb=\"\" accserver=\"\"/>"
                          "</config>\n") < 0)
            qFatal("cannot write global.xml");
        // Closing writes the buffered text to disk before SettingsFile reads the same path. The
        // template already holds the database element, whose empty attributes are then filled in.
        file.close();
        SettingsFile global(m_configDir.globalFile());
        XmlNode database = global.next(u"database");
        database.setAttribute(u"server", settings.server);
        database.setAttribute(u"dbname", settings.dbname);
        database.setAttribute(u"username", settings.username);
        // The caller passes the plain password; the file gets the protected form. settings() reads
        // it back with the same protector, so both must use this station's key.
        database.setAttribute(u"password", m_protector.protect(settings.password));
        database.setAttribute(u"selectdb", settings.selectdb);
        database.setAttribute(u"accserver", settings.accserver);
        if (!global.save())
            qFatal("cannot save global.xml");
    }

    // The test's PostgreSQL database is left empty for its next station, whatever this one did
    // to it (a newer schema version, say).
    ~Station()
    {
        if (m_kind != SqlDialect::Kind::Pgsql)
            return;
        // The raw connection goes first: a transaction left open on it by a failed test would hold
        // locks that make the DROP statements wait.
        m_raw.reset();
        dropPgsqlTables();
    }
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    DatabaseSettings settings() const { return readDatabaseSettings(m_configDir.globalFile(), m_protector); }

    std::unique_ptr<ContentStore> store() const
    {
        auto store = std::make_unique<ContentStore>(m_configDir, m_protector);
        // The result of open() is dropped on purpose of the callers' checks: they ask isOpen()
        // themselves, and some expect it to be false.
        store->open();
        return store;
    }

    // Opened once the store has created the database.
    RawConnection &raw()
    {
        // Made at the first call and shared by later ones. A test that calls this before any store
        // has opened must create the data folder itself, since SQLite creates the file but not its
        // folder.
        if (!m_raw)
            m_raw = std::make_unique<RawConnection>(m_kind, sqliteFile());
        return *m_raw;
    }

    QString sqliteFile() const { return m_configDir.programDir() + u"data/station.db"_s; }
    SqlDialect::Kind kind() const { return m_kind; }
    const ConfigDir &configDir() const { return m_configDir; }
    const PasswordProtector &protector() const { return m_protector; }

private:
    void dropPgsqlTables()
    {
        RawConnection raw(SqlDialect::Kind::Pgsql, {});
        // One test makes topclass_counts a view, and DROP TABLE refuses a list that names a view,
        // dropping nothing of it. So the view goes first; when the name is a table, this statement
        // fails and the next one takes it.
        raw.exec(u"DROP VIEW IF EXISTS topclass_counts"_s);
        raw.exec(u"DROP TABLE IF EXISTS contents, contents1, topclass_counts, schema_version, upgrade_probe, source_health, "
                 u"mail_push_start, mail_sent, alert_marks CASCADE"_s);
        raw.exec(u"DROP FUNCTION IF EXISTS contents_count_rows() CASCADE"_s);
        raw.exec(u"DROP FUNCTION IF EXISTS contents_count_added(), contents_count_removed() CASCADE"_s);
        raw.exec(u"DROP FUNCTION IF EXISTS title_bigrams(text) CASCADE"_s);
    }

    SqlDialect::Kind m_kind;
    ConfigDir m_configDir;
    PasswordProtector m_protector;
    std::unique_ptr<RawConnection> m_raw;
};

inline SqlDialect::Kind engineKind(const QString &engine)
{
    // Any name other than "pgsql" gives SQLite, so a misspelt engine would run the SQLite test
    // without complaint.
    return engine == u"pgsql" ? SqlDialect::Kind::Pgsql : SqlDialect::Kind::Sqlite;
}

inline QStringList engines() { return {u"sqlite"_s, u"pgsql"_s}; }

// Said once per test program when the PostgreSQL rows will be skipped.
inline void warnWhenPgsqlIsSkipped()
{
    if (pgsqlTestServer().isEmpty())
        qWarning("%s", kPgsqlSkip);
}

// The "engine" column of a data-driven test, one row per engine.
inline void addEngines()
{
    // The PostgreSQL row is added even without a server, so that the report shows it as skipped
    // instead of leaving it out.
    QTest::addColumn<QString>("engine");
    for (const QString &engine : engines())
        QTest::newRow(qPrintable(engine)) << engine;
}

// Stations in numbered folders of one temporary folder.
class Stations {
public:
    bool isValid() const { return m_dir.isValid(); }
    std::unique_ptr<Station> next(const QString &engine)
    {
        return std::make_unique<Station>(uniquePath(u"station"_s), engineKind(engine));
    }
    // One counter serves all prefixes, so paths differ by number as well: "station1" may be
    // followed by "dropped2". The folder is only named here; Station creates what it needs below
    // it.
    QString uniquePath(const QString &prefix) { return m_dir.filePath(prefix + QString::number(++m_count)); }

private:
    // The folder and everything in it are deleted with this object, so stations must be gone
    // before it.
    QTemporaryDir m_dir;
    int m_count = 0;
};

// A fresh station of the row's engine; the PostgreSQL row is skipped without a test server.
#define TARVIC_STATION(name)                                                                       \
    QFETCH(QString, engine);                                                                       \
    if (engine == u"pgsql"_s && pgsqlTestServer().isEmpty())                                       \
        QSKIP(kPgsqlSkip);                                                                         \
    const auto name = m_stations.next(engine)

} // namespace tarvic::test
