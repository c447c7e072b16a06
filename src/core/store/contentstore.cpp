#include "contentstore.h"

#include "connectionsettings.h"
#include "contentqueries.h"
#include "alertmarks.h"
#include "core/alerts/keywordlistwatch.h"
#include "storyassigner.h"
#include "schema.h"
#include "schemaversions.h"
#include "sqldialect.h"
#include "storelog.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

constexpr int kConnectSeconds = 5;
// Twenty crawl workers write at once; a writer waits this long for the others.
constexpr int kSqliteBusyMilliseconds = 15000;
// The pause between two tries of the journal mode while another connection holds a new file.
constexpr unsigned long kJournalModeRetryMs = 20;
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

// The failing statement's own reason: QSqlQuery keeps it, the connection does not.
bool execSetup(QSqlDatabase &db, const QString &statement, QString &why, QSqlQuery *result = nullptr)
{
    QSqlQuery query(db);
    if (query.exec(statement)) {
        if (result)
            *result = std::move(query);
        return true;
    }
    why = statement % u": "_s % query.lastError().text();
    return false;
}

bool runSessionSetup(QSqlDatabase &db, const SqlDialect &dialect, QString &why)
{
    if (dialect.kind() == SqlDialect::Kind::Sqlite) {
        // WAL lets readers go on while a crawl job writes; NORMAL keeps every committed row
        // across a crash of the program (only a power cut may lose the last commits).
        // A file still in another journal mode is switched under an exclusive lock, and SQLite
        // answers "locked" at once, past its busy handler, while another connection holds the
        // file: several workers opening a new database at the same moment. Tried again within
        // the busy time-out.
        QSqlQuery query;
        QElapsedTimer waited;
        waited.start();
        while (!execSetup(db, u"PRAGMA journal_mode=WAL"_s, why, &query)) {
            if (!why.contains(u"database is locked"_s) || waited.elapsed() > kSqliteBusyMilliseconds)
                return false;
            QThread::msleep(kJournalModeRetryMs);
        }
        if (!query.next() || query.value(0).toString().compare(u"wal"_s, Qt::CaseInsensitive) != 0) {
            why = u"the database cannot keep a write-ahead log (journal mode "_s % query.value(0).toString() % u")"_s;
            return false;
        }
        return execSetup(db, u"PRAGMA synchronous=NORMAL"_s, why)
            && execSetup(db, u"PRAGMA journal_size_limit="_s + QString::number(kSqliteJournalSizeLimit), why)
            // The automatic checkpoints after commits never reset a log that twenty writers keep
            // busy, and they hold the checkpoint lock that the resetting one needs: the log is
            // emptied by checkpoint() instead, at the end of a job that finds it large and when
            // the workers go idle.
            && execSetup(db, u"PRAGMA wal_autocheckpoint=0"_s, why);
    }
    for (const QString &statement : dialect.sessionSetup()) {
        if (!execSetup(db, statement, why))
            return false;
    }
    return true;
}

struct FileCheck {
    QString damage; // SQLite's findings; empty when the file is sound
    QString busy;   // why the file could not be checked now (another program holds it locked)
};

// What SQLite's quick_check says of the file.
FileCheck quickCheck(QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(u"PRAGMA quick_check(5)"_s)) {
        const QString reason = query.lastError().text().isEmpty() ? u"quick_check failed"_s : query.lastError().text();
        // SQLITE_BUSY and SQLITE_LOCKED (with their extended codes) say nothing about the file.
        const int primaryCode = query.lastError().nativeErrorCode().toInt() & 0xff;
        if (primaryCode == 5 || primaryCode == 6)
            return {{}, reason};
        return {reason, {}};
    }
    QStringList findings;
    while (query.next())
        findings.append(query.value(0).toString());
    if (query.lastError().isValid())
        findings.append(query.lastError().text());
    if (findings == QStringList{u"ok"_s})
        return {};
    return {findings.isEmpty() ? u"quick_check gave no answer"_s : findings.join(u"; "_s).replace(u'\n', u"; "_s), {}};
}

// An embedded database file is checked when a process first opens it, not by each of the
// twenty workers' connections: the check reads the whole file. A file found damaged is checked
// again only once it has changed on disk (a backup put in its place).
class FileChecks {
public:
    FileCheck check(const QString &path, QSqlDatabase &db)
    {
        std::lock_guard lock(m_mutex);
        const QFileInfo info(path);
        if (!info.exists() || info.size() == 0)
            return {}; // a new database: nothing to check yet
        const Stamp stamp{info.size(), info.lastModified().toUTC()};
        const auto known = m_results.constFind(path);
        if (known != m_results.cend() && (known->damage.isEmpty() || known->stamp == stamp))
            return {known->damage, {}};
        const FileCheck result = quickCheck(db);
        if (result.busy.isEmpty())
            m_results.insert(path, {stamp, result.damage});
        return result;
    }

private:
    struct Stamp {
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const Stamp &) const = default;
    };
    struct Result {
        Stamp stamp;
        QString damage;
    };
    std::mutex m_mutex;
    QHash<QString, Result> m_results;
};

// A failure that every row of a pass meets (a full disk, a lost server) is logged when it
// starts, not once per row: the rows are counted and reported by the crawl anyway.
class RepeatedFailure {
public:
    // True when the reason differs from the one logged last, which it then becomes.
    bool isNew(const QString &reason)
    {
        std::lock_guard lock(m_mutex);
        if (reason == m_last)
            return false;
        m_last = reason;
        return true;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_last.clear();
    }

private:
    std::mutex m_mutex;
    QString m_last;
};

RepeatedFailure &insertFailures()
{
    static RepeatedFailure failures;
    return failures;
}

RepeatedFailure &checkpointFailures()
{
    static RepeatedFailure failures;
    return failures;
}

FileChecks &fileChecks()
{
    static FileChecks checks;
    return checks;
}

QString damagedFileReason(const QString &path, const QString &damage)
{
    const QString file = QDir::toNativeSeparators(path);
    return u"the database file %1 is damaged (%2); nothing is written into it. Put the last backup of the file in "
           u"its place, or recover what is readable into a new file with: sqlite3 \"%1\" .recover | sqlite3 \"%1.recovered\" "
           u"and put that file in its place with the program ended"_s.arg(file, damage);
}

} // namespace

namespace {

QString storyDatabaseKey(const QSqlDatabase &db, const SqlDialect &dialect)
{
    return QString::number(int(dialect.kind())) % u'|' % db.hostName() % u'|' % QString::number(db.port()) % u'|'
        % db.databaseName();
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
    bool damaged = false;
    bool stories = false; // stories are decided here: the table has the story column (schema step 5)
    bool storyColumn = false; // the table has it, read-only or not
    int storyWindowDays = kDefaultStoryWindowDays;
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
    bool writable(const char *what) { return refusedWrite(what).isEmpty(); }
    // Why a write cannot run on this store (not open, or opened for reading only); empty when
    // it can.
    QString refusedWrite(const char *what)
    {
        if (!queries)
            return notOpen();
        if (!readOnly)
            return {};
        qCWarning(lcStore) << what << "refused:" << lastError;
        return lastError;
    }
    QString notOpen() const
    {
        return lastError.isEmpty() ? u"the database is not open"_s : u"the database is not open: "_s % lastError;
    }

    // A read through the open store's queries, or the failure that says why the store is not open.
    template <typename Read>
    auto read(Read work) -> decltype(work(*queries))
    {
        using Result = decltype(work(*queries));
        return queries ? work(*queries) : Result::failure(notOpen());
    }
    // A write, or the failure that says why the store takes none (`what` names it in the log).
    template <typename Write>
    StoreStatus write(const char *what, Write work)
    {
        const QString refused = refusedWrite(what);
        return refused.isEmpty() ? work(*queries) : StoreStatus::failure(refused);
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
    d->damaged = false;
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
    // Before the session set-up: switching the journal mode already writes into the file.
    if (d->dialect->kind() == SqlDialect::Kind::Sqlite) {
        const FileCheck check = fileChecks().check(d->db->databaseName(), *d->db);
        if (!check.busy.isEmpty())
            return d->fail(u"the database file could not be checked: "_s % check.busy);
        if (!check.damage.isEmpty()) {
            d->damaged = true;
            return d->fail(damagedFileReason(d->db->databaseName(), check.damage));
        }
    }
    QString setupError;
    if (!runSessionSetup(*d->db, *d->dialect, setupError))
        return d->fail(u"session set-up: "_s % withoutPassword(setupError));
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
    d->queries->setBetweenDeleteBatches([this] { checkpoint(kLongWriteLogLimit); });
    if (!d->readOnly && readAlertMarkState(*d->db).valid) {
        const std::shared_ptr<KeywordListWatch> keywords = KeywordListWatch::forFile(d->configDir.keywordFile());
        d->queries->setAlertKeywords([keywords] { return keywords->current(); });
    }
    {
        QSqlQuery probe(*d->db);
        d->storyColumn = probe.exec(u"SELECT story FROM contents WHERE 1 = 0"_s);
        d->stories = !d->readOnly && d->storyColumn;
    }
    d->storyWindowDays = readStoryWindowDays(d->configDir.globalFile());
    return true;
}

QSqlDatabase *ContentStore::connection()
{
    return d->queries ? &*d->db : nullptr;
}

const SqlDialect *ContentStore::sqlDialect() const
{
    return d->queries ? d->dialect.get() : nullptr;
}

bool ContentStore::ping()
{
    if (!d->queries)
        return false;
    QSqlQuery probe(*d->db);
    return probe.exec(d->dialect->selectLimited(u"id"_s, u"contents ORDER BY id DESC"_s, 1));
}

bool ContentStore::isDamaged() const
{
    return d->damaged;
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
        if (why.trimmed().isEmpty())
            why = d->db->isOpen() ? u"the database gave no reason"_s : u"the connection to the database is closed"_s;
        d->lastError = why;
        if (insertFailures().isNew(why))
            qCWarning(lcStore) << "insert of" << record.url << "failed:" << why << "(further rows failing alike are not logged)";
    } else if (result == InsertResult::Stored) {
        insertFailures().clear();
        // A row whose story is not recorded now is decided by the next insert's catch-up.
        if (d->stories)
            (void)StoryAssigner::forDatabase(storyDatabaseKey(*d->db, *d->dialect))
                .assign(*d->db, *d->dialect, record.url, d->storyWindowDays);
    }
    return result;
}

QList<InsertResult> ContentStore::insertPage(const QList<ContentRecord> &records)
{
    if (!d->writable("insert")) {
        if (d->lastError.isEmpty())
            d->lastError = u"the database is not open"_s;
        return QList<InsertResult>(records.size(), InsertResult::Failed);
    }
    QStringList whys;
    const QList<InsertResult> results = d->queries->insertPage(records, whys);
    bool anyStored = false;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results.at(i) == InsertResult::Stored) {
            anyStored = true;
            continue;
        }
        if (results.at(i) != InsertResult::Failed)
            continue;
        QString why = whys.at(i);
        if (why.trimmed().isEmpty())
            why = d->db->isOpen() ? u"the database gave no reason"_s : u"the connection to the database is closed"_s;
        d->lastError = why;
        if (insertFailures().isNew(why))
            qCWarning(lcStore) << "insert of" << records.at(i).url << "failed:" << why << "(further rows failing alike are not logged)";
    }
    if (anyStored) {
        insertFailures().clear();
        // The page's last stored row has its highest id: deciding it catches up on the rows stored
        // before it, the page's others included, in one pass.
        if (d->stories) {
            for (qsizetype i = results.size() - 1; i >= 0; --i) {
                if (results.at(i) != InsertResult::Stored)
                    continue;
                (void)StoryAssigner::forDatabase(storyDatabaseKey(*d->db, *d->dialect))
                    .assign(*d->db, *d->dialect, records.at(i).url, d->storyWindowDays);
                break;
            }
        }
    }
    return results;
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
        const QString why = query.lastError().isValid() ? query.lastError().text()
                                                        : u"other connections kept it busy"_s;
        if (checkpointFailures().isNew(why))
            qCWarning(lcStore) << "the write-ahead log could not be emptied:" << why;
        return false;
    }
    checkpointFailures().clear();
    return true;
}


StoreResult<int> ContentStore::listArticles(const QString &scope, ArticleRows *rows)
{
    return d->read([&](ContentQueries &queries) {
        return queries.listScope(scope, ContentQueries::ReadState::Any, rows);
    });
}

StoreResult<int> ContentStore::listUnread(const QString &scope, ArticleRows *rows)
{
    return d->read([&](ContentQueries &queries) {
        return queries.listScope(scope, ContentQueries::ReadState::Unread, rows);
    });
}

StoreResult<int> ContentStore::listRead(const QString &scope, ArticleRows *rows)
{
    return d->read([&](ContentQueries &queries) {
        return queries.listScope(scope, ContentQueries::ReadState::Read, rows);
    });
}

StoreResult<int> ContentStore::countArticles(const QString &scope)
{
    return d->read([&](ContentQueries &queries) { return queries.countArticles(scope); });
}

StoreStatus ContentStore::listRecent(int days, ArticleRows &rows)
{
    return d->read([&](ContentQueries &queries) { return queries.listRecent(days, rows); });
}

StoreStatus ContentStore::listLatestUnread(ArticleRows &rows)
{
    return d->read([&](ContentQueries &queries) { return queries.listLatestUnread(rows); });
}

StoreStatus ContentStore::listAlerts(const std::function<bool(const QString &title)> &isAlert,
                                     const QString &keywords, ArticleRows &rows)
{
    return d->read([&](ContentQueries &queries) { return queries.listAlerts(isAlert, keywords, rows); });
}

StoreResult<bool> ContentStore::alertMarksComplete(const QString &keywords)
{
    if (!d->queries)
        return StoreResult<bool>::failure(d->notOpen());
    // A read-only store never marks: its weights may follow an older list than they say.
    if (d->readOnly)
        return StoreResult<bool>::success(false);
    return tarvic::alertMarksComplete(*d->db, keywords);
}

StoreStatus ContentStore::searchTitles(const QString &word, ArticleRows &rows)
{
    return d->read([&](ContentQueries &queries) { return queries.searchTitles(word, rows); });
}

StoreStatus ContentStore::searchPage(const ArticleSearch &search, qint64 offset, int limit, ArticleRows &rows)
{
    return d->read([&](ContentQueries &queries) {
        return search::readPage(*d->db, *d->dialect, search, offset, limit, rows, queries.searchableTitleIndex());
    });
}

StoreResult<qint64> ContentStore::countSearch(const ArticleSearch &search)
{
    return d->read([&](ContentQueries &queries) {
        return search::count(*d->db, *d->dialect, search, queries.searchableTitleIndex());
    });
}

StoreStatus ContentStore::forEachSearchRow(const ArticleSearch &search,
                                           const std::function<bool(const ArticleRow &)> &take)
{
    return d->read([&](ContentQueries &queries) {
        return search::forEachRow(*d->db, *d->dialect, search, take, queries.searchableTitleIndex());
    });
}

StoreStatus ContentStore::markRead(const QString &url)
{
    return d->write("markRead", [&](ContentQueries &queries) { return queries.markRead(url); });
}

StoreStatus ContentStore::markReadByIds(const QList<qint64> &ids)
{
    return d->write("markReadByIds", [&](ContentQueries &queries) { return queries.markReadByIds(ids); });
}

StoreStatus ContentStore::markReadByUrls(const QStringList &urls)
{
    return d->write("markReadByUrls", [&](ContentQueries &queries) { return queries.markReadByUrls(urls); });
}

StoreStatus ContentStore::deleteUnread()
{
    return d->write("deleteUnread", [&](ContentQueries &queries) { return queries.deleteUnread(); });
}

StoreStatus ContentStore::deleteRead()
{
    return d->write("deleteRead", [&](ContentQueries &queries) { return queries.deleteRead(); });
}

StoreStatus ContentStore::deleteAll()
{
    return d->write("deleteAll", [&](ContentQueries &queries) { return queries.deleteAll(); });
}

StoreStatus ContentStore::deleteByName(const QString &name)
{
    return d->write("deleteByName", [&](ContentQueries &queries) { return queries.deleteByName(name); });
}

StoreStatus ContentStore::insertArticleText(const QString &url, const QString &title, const QString &text,
                                            const QString &time, const QString &editor)
{
    return d->write("insertArticleText", [&](ContentQueries &queries) {
        return queries.insertArticleText(url, title, text, time, editor);
    });
}

TitleIndexProgress ContentStore::buildTitleIndexStep(const TitleIndexProgress &previous)
{
    if (d->queries) {
        const TitleIndexProgress progress = d->queries->buildTitleIndexStep(previous);
        if (!progress.failed)
            checkpoint(kLongWriteLogLimit);
        return progress;
    }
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

bool ContentStore::hasStories() const
{
    return d->queries && d->storyColumn;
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
