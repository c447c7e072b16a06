#include "contentstore.h"

#include "connectionsettings.h"
#include "contentqueries.h"
#include "schema.h"
#include "schemaversions.h"
#include "sqldialect.h"
#include "storelog.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

constexpr int kConnectSeconds = 5;
// Twenty crawl workers write at once; a writer waits this long for the others.
constexpr int kSqliteBusyMilliseconds = 15000;
// The write-ahead log is cut back to this size whenever it is reset: under twenty writers that
// never pause, the log would otherwise keep the largest size it ever reached.
constexpr qint64 kSqliteJournalSizeLimit = qint64(16) * 1024 * 1024;

QString nextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return u"tarvic-store-"_s % QString::number(++counter);
}

bool configure(QSqlDatabase &db, const SqlDialect &dialect, const DatabaseSettings &settings,
               const QString &programDir)
{
    switch (dialect.kind()) {
    case SqlDialect::Kind::Sqlite: {
        const QString path = embeddedDatabasePath(programDir, settings.accserver);
        if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        db.setDatabaseName(path);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s % QString::number(kSqliteBusyMilliseconds));
        return true;
    }
    case SqlDialect::Kind::Pgsql: {
        // The driver quotes each of these values itself when it builds the libpq connection
        // string; the only option text added here is a constant.
        const HostAndPort host = splitHostAndPort(settings.server);
        db.setHostName(host.host);
        if (host.port > 0)
            db.setPort(host.port);
        db.setDatabaseName(settings.dbname);
        db.setUserName(settings.username);
        db.setPassword(settings.password);
        db.setConnectOptions(u"connect_timeout="_s % QString::number(kConnectSeconds));
        return true;
    }
    case SqlDialect::Kind::Mssql:
        // User and password go into the quoted connection string only: the driver would append
        // separately given ones unquoted.
        db.setDatabaseName(odbcConnectionString(settings));
        db.setConnectOptions(u"SQL_ATTR_LOGIN_TIMEOUT="_s % QString::number(kConnectSeconds)
                             % u";SQL_ATTR_CONNECTION_TIMEOUT="_s % QString::number(kConnectSeconds));
        return true;
    }
    return false;
}

bool runSessionSetup(QSqlDatabase &db, const SqlDialect &dialect)
{
    if (dialect.kind() == SqlDialect::Kind::Sqlite) {
        // WAL lets readers go on while a crawl job writes; NORMAL keeps every committed row
        // across a crash of the program (only a power cut may lose the last commits).
        QSqlQuery query(db);
        if (!query.exec(u"PRAGMA journal_mode=WAL"_s) || !query.next()
            || query.value(0).toString().compare(u"wal"_s, Qt::CaseInsensitive) != 0)
            return false;
        return QSqlQuery(db).exec(u"PRAGMA synchronous=NORMAL"_s)
            && QSqlQuery(db).exec(u"PRAGMA journal_size_limit="_s + QString::number(kSqliteJournalSizeLimit))
            // The automatic checkpoints after commits never reset a log that twenty writers keep
            // busy, and they hold the checkpoint lock that the resetting one needs: the log is
            // emptied by checkpoint() instead, at the end of a job that finds it large and when
            // the workers go idle.
            && QSqlQuery(db).exec(u"PRAGMA wal_autocheckpoint=0"_s);
    }
    for (const QString &statement : dialect.sessionSetup()) {
        if (!QSqlQuery(db).exec(statement))
            return false;
    }
    return true;
}

} // namespace

struct ContentStore::Private {
    ConfigDir configDir;
    PasswordProtector protector;
    QString connectionName;
    std::unique_ptr<SqlDialect> dialect;
    std::optional<QSqlDatabase> db;
    std::optional<ContentQueries> queries;
    bool readOnly = false;
    QString lastError;

    Private(ConfigDir dir, PasswordProtector passwordProtector)
        : configDir(std::move(dir))
        , protector(std::move(passwordProtector))
    {
    }

    void close()
    {
        queries.reset();
        if (db) {
            db->close();
            db.reset();
            QSqlDatabase::removeDatabase(connectionName);
        }
        dialect.reset();
        readOnly = false;
    }

    bool fail(const QString &reason)
    {
        lastError = reason;
        qCWarning(lcStore) << "database not opened:" << reason;
        close();
        return false;
    }

    // Writes are refused on a database of a newer program: its layout may mean more than ours.
    bool writable(const char *what)
    {
        if (!queries)
            return false;
        if (!readOnly)
            return true;
        qCWarning(lcStore) << what << "refused:" << lastError;
        return false;
    }
};

ContentStore::ContentStore(ConfigDir configDir, PasswordProtector protector)
    : d(std::make_unique<Private>(std::move(configDir), std::move(protector)))
{
}

ContentStore::~ContentStore()
{
    d->close();
}

bool ContentStore::open()
{
    d->close();
    d->lastError.clear();
    const DatabaseSettings settings = readDatabaseSettings(d->configDir.globalFile(), d->protector);
    d->dialect = SqlDialect::create(SqlDialect::kindOf(settings.selectdb));
    if (!QSqlDatabase::isDriverAvailable(d->dialect->driverName()))
        return d->fail(u"the Qt SQL driver "_s % d->dialect->driverName() % u" is not installed"_s);

    d->connectionName = nextConnectionName();
    d->db = QSqlDatabase::addDatabase(d->dialect->driverName(), d->connectionName);
    if (!configure(*d->db, *d->dialect, settings, d->configDir.programDir()))
        return d->fail(u"the database settings cannot be used (accserver, server)"_s);
    // Drivers do not echo the password, but the reason is shown and logged: make sure.
    const auto withoutPassword = [&settings](QString reason) {
        if (!settings.password.isEmpty())
            reason.replace(settings.password, u"***"_s);
        return reason.trimmed();
    };
    if (!d->db->open())
        return d->fail(withoutPassword(d->db->lastError().text()));
    if (!runSessionSetup(*d->db, *d->dialect))
        return d->fail(u"session set-up: "_s % withoutPassword(d->db->lastError().text()));
    const SchemaState schema = ensureSchema(*d->db, *d->dialect);
    if (schema == SchemaState::Missing)
        return d->fail(u"the table contents is missing and cannot be created"_s);
    // The newest row: proves that `contents` is there and readable by this login.
    QString unreadable;
    {
        QSqlQuery probe(*d->db);
        if (!probe.exec(d->dialect->selectLimited(u"id"_s, u"contents ORDER BY id DESC"_s, 1)))
            unreadable = probe.lastError().text();
    }
    if (!unreadable.isNull())
        return d->fail(u"contents cannot be read: "_s % unreadable);
    const SchemaVersionResult version = upgradeSchema(*d->db, *d->dialect, stationSchemaSteps());
    if (version.outcome == SchemaVersionResult::Outcome::Failed)
        return d->fail(u"schema upgrade failed: "_s % version.reason);
    if (version.outcome == SchemaVersionResult::Outcome::Newer) {
        d->readOnly = true;
        d->lastError = version.reason % u": opened for reading only"_s;
        qCWarning(lcStore) << d->lastError;
    }
    // A newer program's database is not changed here; its titles are scanned.
    const bool titleIndex = !d->readOnly && ensureTitleIndex(*d->db, *d->dialect);
    d->queries.emplace(*d->db, *d->dialect,
                       schema == SchemaState::Complete ? ContentQueries::ScopeLookup::TopclassCounts
                                                       : ContentQueries::ScopeLookup::PlainScan,
                       titleIndex ? ContentQueries::TitleLookup::TitleIndex : ContentQueries::TitleLookup::PlainScan);
    return true;
}

bool ContentStore::ping()
{
    if (!d->queries)
        return false;
    QSqlQuery probe(*d->db);
    return probe.exec(d->dialect->selectLimited(u"id"_s, u"contents ORDER BY id DESC"_s, 1));
}

bool ContentStore::isReadOnly() const
{
    return d->readOnly;
}

QString ContentStore::lastError() const
{
    return d->lastError;
}

bool ContentStore::isOpen() const
{
    return d->queries.has_value();
}


InsertResult ContentStore::insert(const ContentRecord &record)
{
    if (!d->writable("insert")) {
        if (d->lastError.isEmpty())
            d->lastError = u"the database is not open"_s;
        return InsertResult::Failed;
    }
    QString why;
    const InsertResult result = d->queries->insert(record, why);
    if (result == InsertResult::Failed) {
        d->lastError = why;
        qCWarning(lcStore) << "insert of" << record.url << "failed:" << why;
    }
    return result;
}

bool ContentStore::checkpoint(qint64 whenLogExceeds)
{
    if (!d->queries || d->dialect->kind() != SqlDialect::Kind::Sqlite)
        return d->queries.has_value();
    if (whenLogExceeds > 0 && QFileInfo(d->db->databaseName() + u"-wal"_s).size() <= whenLogExceeds)
        return true;
    QSqlQuery query(*d->db);
    // TRUNCATE waits (within the busy time-out) for writers of other programs, then empties the log.
    if (!query.exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s) || !query.next() || query.value(0).toInt() != 0) {
        qCWarning(lcStore) << "the write-ahead log could not be emptied:" << query.lastError().text();
        return false;
    }
    return true;
}


int ContentStore::listArticles(const QString &scope, ArticleRows *rows)
{
    return d->queries ? d->queries->listScope(scope, ContentQueries::ReadState::Any, rows) : 0;
}

int ContentStore::listUnread(const QString &scope, ArticleRows *rows)
{
    return d->queries ? d->queries->listScope(scope, ContentQueries::ReadState::Unread, rows) : 0;
}

int ContentStore::listRead(const QString &scope, ArticleRows *rows)
{
    return d->queries ? d->queries->listScope(scope, ContentQueries::ReadState::Read, rows) : 0;
}

int ContentStore::countArticles(const QString &scope)
{
    return d->queries ? d->queries->countArticles(scope) : 0;
}

void ContentStore::listRecent(int days, ArticleRows &rows)
{
    if (d->queries)
        d->queries->listRecent(days, rows);
}

void ContentStore::listLatestUnread(ArticleRows &rows)
{
    if (d->queries)
        d->queries->listLatestUnread(rows);
}

void ContentStore::searchTitles(const QString &word, ArticleRows &rows)
{
    if (d->queries)
        d->queries->searchTitles(word, rows);
}

void ContentStore::markRead(const QString &url)
{
    if (d->writable("markRead"))
        d->queries->markRead(url);
}

bool ContentStore::markReadByIds(const QList<qint64> &ids)
{
    return d->writable("markReadByIds") && d->queries->markReadByIds(ids);
}

bool ContentStore::markReadByUrls(const QStringList &urls)
{
    return d->writable("markReadByUrls") && d->queries->markReadByUrls(urls);
}

void ContentStore::deleteUnread()
{
    if (d->writable("deleteUnread"))
        d->queries->deleteUnread();
}

void ContentStore::deleteRead()
{
    if (d->writable("deleteRead"))
        d->queries->deleteRead();
}

void ContentStore::deleteAll()
{
    if (d->writable("deleteAll"))
        d->queries->deleteAll();
}

void ContentStore::deleteByName(const QString &name)
{
    if (d->writable("deleteByName"))
        d->queries->deleteByName(name);
}

bool ContentStore::insertArticleText(const QString &url, const QString &title, const QString &text,
                                     const QString &time, const QString &editor)
{
    return d->writable("insertArticleText") && d->queries->insertArticleText(url, title, text, time, editor);
}

TitleIndexProgress ContentStore::buildTitleIndexStep(const TitleIndexProgress &previous)
{
    if (d->queries)
        return d->queries->buildTitleIndexStep(previous);
    TitleIndexProgress progress = previous;
    progress.failed = true;
    return progress;
}

TitleIndexCheck ContentStore::checkTitleIndex()
{
    if (d->queries)
        return d->queries->checkTitleIndex();
    return {false, u"the database cannot be opened"_s};
}

bool ContentStore::titleIndexComplete()
{
    return d->queries && d->queries->titleIndexComplete();
}

bool ContentStore::useConnection(bool write, const ConnectionWork &work)
{
    if (write ? !d->writable("write") : !d->queries)
        return false;
    return work(*d->db, *d->dialect);
}

bool testDatabaseConnection(const ConfigDir &configDir, const PasswordProtector &protector)
{
    ContentStore store(configDir, protector);
    return store.open();
}

} // namespace tarvic
