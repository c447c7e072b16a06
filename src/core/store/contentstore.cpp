#include "contentstore.h"

#include "connectionsettings.h"
#include "contentqueries.h"
#include "schema.h"
#include "sqldialect.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

constexpr int kConnectSeconds = 5;
// Twenty crawl workers write at once; a writer waits this long for the others.
constexpr int kSqliteBusyMilliseconds = 15000;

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
        return QSqlQuery(db).exec(u"PRAGMA synchronous=NORMAL"_s);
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
    const DatabaseSettings settings = readDatabaseSettings(d->configDir.globalFile(), d->protector);
    d->dialect = SqlDialect::create(SqlDialect::kindOf(settings.selectdb));
    if (!QSqlDatabase::isDriverAvailable(d->dialect->driverName()))
        return false;

    d->connectionName = nextConnectionName();
    d->db = QSqlDatabase::addDatabase(d->dialect->driverName(), d->connectionName);
    if (!configure(*d->db, *d->dialect, settings, d->configDir.programDir()) || !d->db->open()
        || !runSessionSetup(*d->db, *d->dialect)) {
        d->close();
        return false;
    }
    const SchemaState schema = ensureSchema(*d->db, *d->dialect);
    // The newest row: proves that `contents` is there and readable by this login.
    QSqlQuery probe(*d->db);
    if (schema == SchemaState::Missing
        || !probe.exec(d->dialect->selectLimited(u"id"_s, u"contents ORDER BY id DESC"_s, 1))) {
        probe = QSqlQuery();
        d->close();
        return false;
    }
    probe = QSqlQuery();
    const bool titleIndex = ensureTitleIndex(*d->db, *d->dialect);
    d->queries.emplace(*d->db, *d->dialect,
                       schema == SchemaState::Complete ? ContentQueries::ScopeLookup::TopclassCounts
                                                       : ContentQueries::ScopeLookup::PlainScan,
                       titleIndex ? ContentQueries::TitleLookup::TitleIndex : ContentQueries::TitleLookup::PlainScan);
    return true;
}

bool ContentStore::isOpen() const
{
    return d->queries.has_value();
}


bool ContentStore::insert(const ContentRecord &record)
{
    return d->queries && d->queries->insert(record);
}

int ContentStore::listArticles(const QString &scope, ContentRows *rows)
{
    return d->queries ? d->queries->listScope(scope, ContentQueries::ReadState::Any, rows) : 0;
}

int ContentStore::listUnread(const QString &scope, ContentRows *rows)
{
    return d->queries ? d->queries->listScope(scope, ContentQueries::ReadState::Unread, rows) : 0;
}

int ContentStore::listRead(const QString &scope, ContentRows *rows)
{
    return d->queries ? d->queries->listScope(scope, ContentQueries::ReadState::Read, rows) : 0;
}

int ContentStore::countArticles(const QString &scope)
{
    return d->queries ? d->queries->countArticles(scope) : 0;
}

void ContentStore::listRecent(int days, ContentRows &rows)
{
    if (d->queries)
        d->queries->listRecent(days, rows);
}

void ContentStore::listLatestUnread(ContentRows &rows)
{
    if (d->queries)
        d->queries->listLatestUnread(rows);
}

void ContentStore::searchTitles(const QString &word, ContentRows &rows)
{
    if (d->queries)
        d->queries->searchTitles(word, rows);
}

void ContentStore::markRead(const QString &url)
{
    if (d->queries)
        d->queries->markRead(url);
}

void ContentStore::deleteUnread()
{
    if (d->queries)
        d->queries->deleteUnread();
}

void ContentStore::deleteRead()
{
    if (d->queries)
        d->queries->deleteRead();
}

void ContentStore::deleteAll()
{
    if (d->queries)
        d->queries->deleteAll();
}

void ContentStore::deleteByName(const QString &name)
{
    if (d->queries)
        d->queries->deleteByName(name);
}

void ContentStore::insertArticleText(const QString &url, const QString &title, const QString &text,
                                     const QString &time, const QString &editor)
{
    if (d->queries)
        d->queries->insertArticleText(url, title, text, time, editor);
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

bool testDatabaseConnection(const ConfigDir &configDir, const PasswordProtector &protector)
{
    ContentStore store(configDir, protector);
    return store.open();
}

} // namespace tarvic
