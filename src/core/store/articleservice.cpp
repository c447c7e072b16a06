/*
 * Runs the reading, marking and deleting of article rows on one dedicated thread and hands the
 * answers back to the thread that asked. A call on the service becomes a closure queued to the
 * worker, which makes its backend at the first request it runs. The store backend fetches its open
 * connection anew for each operation, so a change of the database settings takes effect with the
 * next request. The outcome travels back in a shared result, announced by a signal that reaches
 * the context through its event loop. Shutdown sets a flag first, then waits for the queue to
 * drain.
 */
#include "articleservice.h"

#include "contentstore.h"
#include "storelog.h"
#include "storyqueries.h"

#include <QDateTime>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// ---- StoreBackend ---------------------------------------------------------------------------

namespace {

// Decides whether a rewritten settings file needs a new connection. A value that matters to the
// connection but is not compared here would change without the store being opened again.
bool sameDatabase(const DatabaseSettings &a, const DatabaseSettings &b)
{
    return a.selectdb == b.selectdb && a.server == b.server && a.dbname == b.dbname && a.username == b.username
        && a.password == b.password && a.accserver == b.accserver;
}

} // namespace

struct StoreBackend::Private {
    ConfigDir configDir;
    PasswordProtector protector;
    std::unique_ptr<ContentStore> store;
    DatabaseSettings settings;
    QDateTime globalModified;
    qint64 globalSize = -1;
    // Why the last opening failed. It is meaningful right after store() gave null and is cleared
    // by the next successful opening.
    QString reason;

    Private(ConfigDir dir, PasswordProtector passwordProtector)
        : configDir(std::move(dir)), protector(std::move(passwordProtector))
    {
    }
};

StoreBackend::StoreBackend(ConfigDir configDir, PasswordProtector protector)
    : d(std::make_unique<Private>(std::move(configDir), std::move(protector)))
{
}

// Defined here because the unique_ptr needs the complete Private, which the header only declares.
StoreBackend::~StoreBackend() = default;

// The pointer holds only until the next call, which may close this store and open another, so
// callers fetch it at the start of each operation. After a failed opening no store is kept, and
// the next call tries again even when the file has not changed.
ContentStore *StoreBackend::store()
{
    // A look at the file's time and size first: reading the settings means parsing the file
    // and unsealing the password.
    const QFileInfo global(d->configDir.globalFile());
    const bool fileChanged = global.lastModified() != d->globalModified || global.size() != d->globalSize;
    if (d->store && d->store->isOpen() && !fileChanged)
        return d->store.get();
    // Noted before the file is parsed: a write during the parsing then shows up as a change at the
    // next call.
    d->globalModified = global.lastModified();
    d->globalSize = global.size();
    const DatabaseSettings settings = readDatabaseSettings(d->configDir.globalFile(), d->protector);
    // The file was rewritten but the connection values are the same, so the connection is kept.
    if (d->store && d->store->isOpen() && sameDatabase(settings, d->settings))
        return d->store.get();
    d->settings = settings;
    // The old connection is closed before the new one is opened; if that fails, no store on the
    // former database remains in use.
    d->store.reset();
    auto store = std::make_unique<ContentStore>(d->configDir, d->protector);
    if (!store->open()) {
        d->reason = store->lastError();
        return nullptr;
    }
    d->reason.clear();
    d->store = std::move(store);
    return d->store.get();
}

DatabaseStatus StoreBackend::status()
{
    ContentStore *open = store();
    // An open store may still have lost its server. One reopening is tried, and when that fails
    // too, the reason set by store() is reported below.
    if (open && !open->ping()) {
        qCWarning(lcStore) << "the database connection no longer answers; opening it again";
        d->store.reset();
        open = store();
    }
    if (!open)
        return {false, false, 0, d->reason};
    // Counting also proves that the table can be read, which an answered ping alone does not.
    const StoreResult<int> unread = open->countArticles(kScopeAllUnread.toString());
    if (!unread.ok())
        return {false, open->isReadOnly(), 0, unread.reason()};
    return {true, open->isReadOnly(), unread.value(), open->lastError()};
}

namespace {

StoreStatus readList(ContentStore &open, const ArticleQuery &query, ArticleList &result)
{
    // The scope listings fill the rows and give the unread count as their value; this puts the
    // count into the result and reduces the rest to a status.
    const auto withUnread = [&result](const StoreResult<int> &listed) {
        result.unread = listed.value();
        return listed.ok() ? StoreStatus::success() : StoreStatus::failureOf(listed);
    };
    switch (query.kind) {
    case ArticleQuery::Kind::Scope:
        switch (query.filter) {
        case ReadFilter::Any: return withUnread(open.listArticles(query.text, &result.rows));
        case ReadFilter::Unread: return withUnread(open.listUnread(query.text, &result.rows));
        case ReadFilter::Read: return withUnread(open.listRead(query.text, &result.rows));
        }
        break;
    case ArticleQuery::Kind::Title: return open.searchTitles(query.text, result.rows);
    case ArticleQuery::Kind::Recent: return open.listRecent(query.days, result.rows);
    case ArticleQuery::Kind::LatestUnread: return open.listLatestUnread(result.rows);
    case ArticleQuery::Kind::Alerts:
        // Without a predicate no title can be an alert, so the list is empty and still a success.
        if (!query.isAlert)
            return StoreStatus::success();
        return open.listAlerts(query.isAlert, query.alertKeywords, result.rows);
    case ArticleQuery::Kind::Story: {
        const bool read = open.useConnection(false, [&](QSqlDatabase &db, const SqlDialect &dialect) {
            return readStoryRows(db, dialect, query.story, result.rows);
        });
        // The reason was logged where the statement failed.
        return read ? StoreStatus::success() : StoreStatus::failure(u"the rows of the story cannot be read"_s);
    }
    }
    return StoreStatus::failure(u"unknown kind of list"_s);
}

} // namespace

ArticleList StoreBackend::list(const ArticleQuery &query)
{
    ArticleList result;
    ContentStore *open = store();
    if (!open) {
        result.reason = d->reason;
        return result;
    }
    const StoreStatus read = readList(*open, query, result);
    result.ok = read.ok();
    result.reason = read.reason();
    // The rows of a single story are returned without the story counts, which are looked up for
    // the other kinds only.
    if (!read.ok() || query.kind == ArticleQuery::Kind::Story)
        return result;
    if (!result.rows.isEmpty() && open->hasStories()) {
        // Without the counts the list still shows; its 转载 column stays empty.
        (void)open->useConnection(false, [&](QSqlDatabase &db, const SqlDialect &) {
            return readStoryCounts(db, result.rows);
        });
    }
    return result;
}

ScopeCounts StoreBackend::counts(const QString &scope)
{
    ContentStore *open = store();
    if (!open)
        return {false, d->reason, 0, 0};
    // With no list to fill, this yields just the unread count. If it fails, its result is passed
    // on as the total, so the single check below covers both queries.
    const StoreResult<int> unread = open->listArticles(scope, nullptr);
    const StoreResult<int> total = unread.ok() ? open->countArticles(scope) : unread;
    if (!total.ok())
        return {false, total.reason(), 0, 0};
    return {true, {}, unread.value(), total.value()};
}

StoreStatus StoreBackend::markRead(const ArticleKeys &keys)
{
    if (keys.isEmpty())
        return StoreStatus::success();
    ContentStore *open = store();
    if (!open)
        return StoreStatus::failure(d->reason);
    const StoreStatus byId = open->markReadByIds(keys.ids);
    // The rows known by URL are tried only after those known by id succeeded; the first failure is
    // what the caller gets.
    const StoreStatus marked = byId.ok() ? open->markReadByUrls(keys.urls) : byId;
    if (!marked.ok())
        qCWarning(lcStore) << "read marks of" << keys.ids.size() + keys.urls.size() << "rows not stored";
    return marked;
}

StoreStatus StoreBackend::deleteArticles(ArticleDeletion which)
{
    ContentStore *open = store();
    if (!open)
        return StoreStatus::failure(d->reason);
    switch (which) {
    case ArticleDeletion::Unread: return open->deleteUnread();
    case ArticleDeletion::Read: return open->deleteRead();
    case ArticleDeletion::All: return open->deleteAll();
    }
    return StoreStatus::failure(u"unknown kind of deletion"_s);
}

StoreStatus StoreBackend::deleteRowsOf(const QStringList &names)
{
    ContentStore *open = store();
    if (!open)
        return StoreStatus::failure(d->reason);
    // Nothing here undoes earlier names: with A, B, C and a failure at B, A has been deleted and C
    // is not attempted.
    for (const QString &name : names) {
        const StoreStatus deleted = open->deleteByName(name);
        if (!deleted.ok())
            return deleted;
    }
    return StoreStatus::success();
}

StoreStatus StoreBackend::insertArticleText(const ArticleText &text)
{
    ContentStore *open = store();
    if (!open)
        return StoreStatus::failure(d->reason);
    const StoreStatus stored = open->insertArticleText(text.url, text.title, text.text, text.time, text.editor);
    if (!stored.ok())
        qCWarning(lcStore) << "article text of" << text.url << "not stored:" << stored.reason();
    return stored;
}

// ---- ArticleService -------------------------------------------------------------------------

class ArticleService::Worker : public QObject {
public:
    explicit Worker(BackendFactory makeBackend) : m_makeBackend(std::move(makeBackend)) {}

    // Call this on the service's thread only: a Qt SQL connection may be used only from the thread
    // that created it, and the backend is created here.
    ArticleBackend &backend()
    {
        if (!m_backend)
            m_backend = m_makeBackend();
        return *m_backend;
    }

    // Atomic because the thread destroying the service writes it while the worker's thread reads
    // it.
    std::atomic<bool> ending{false};

private:
    BackendFactory m_makeBackend;
    std::unique_ptr<ArticleBackend> m_backend;
};

namespace {

// Carries one answer from the service's thread to the context's: a queued connection to the
// context is dropped by Qt when the context is destroyed, whichever thread is faster.
class Reply : public QObject {
    Q_OBJECT

signals:
    // Carries no argument: the result sits in a shared pointer, so its type needs no registration
    // for queued delivery.
    void ready();
};

} // namespace

// The worker gets no parent, since Qt refuses to move an object that has one to another thread.
ArticleService::ArticleService(BackendFactory makeBackend, QObject *parent)
    : QObject(parent), m_worker(new Worker(std::move(makeBackend)))
{
    m_thread.setObjectName(QStringLiteral("article-service"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

// The deletion queues behind the requests already posted; with the flag set, each of those passes
// without touching the backend. Destroying the service from its own thread would deadlock on the
// blocking call.
ArticleService::~ArticleService()
{
    m_worker->ending = true;
    // The backend and its connection end on the thread that made them.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

BackendFactory ArticleService::storeBackend(ConfigDir configDir, PasswordProtector protector)
{
    return [configDir = std::move(configDir), protector = std::move(protector)] {
        return std::make_unique<StoreBackend>(configDir, protector);
    };
}

template <typename Result>
void ArticleService::post(QObject *context, std::function<Result(ArticleBackend &)> work,
                          std::function<void(Result)> done, Wanted wanted)
{
    // Starts as a default Result, which is what the context receives when the work is skipped at
    // shutdown. The worker writes it before the signal, and the handler reads it afterwards, so no
    // lock is needed.
    auto result = std::make_shared<Result>();
    Reply *reply = nullptr;
    if (context && done) {
        reply = new Reply;
        // The second check of `wanted` drops an answer that was overtaken while its work ran or
        // while it waited in the event loop.
        connect(reply, &Reply::ready, context, [result, done = std::move(done), wanted] {
            if (!wanted || wanted())
                done(std::move(*result));
        });
    }
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, work = std::move(work), result, reply, wanted] {
            if (!worker->ending && (!wanted || wanted()))
                *result = work(worker->backend());
            if (reply) {
                emit reply->ready();
                // The reply belongs to the thread that posted the request, so it is deleted there
                // and not directly from the worker's thread.
                reply->deleteLater();
            }
        },
        Qt::QueuedConnection);
}

void ArticleService::status(QObject *context, std::function<void(DatabaseStatus)> done)
{
    post<DatabaseStatus>(context, [](ArticleBackend &backend) { return backend.status(); }, std::move(done));
}

void ArticleService::list(const ArticleQuery &query, QObject *context, std::function<void(ArticleList)> done)
{
    Wanted wanted;
    if (context) {
        auto &newest = m_newestList[context];
        if (!newest) {
            newest = std::make_shared<std::atomic<quint64>>(0);
            // Removing the entry keeps a later object at the same address from inheriting the
            // counter. Requests still queued hold their own share of it.
            connect(context, &QObject::destroyed, this, [this, context] { m_newestList.remove(context); });
        }
        // Two quick calls get tokens 1 and 2; the counter then stands at 2, so the first request
        // finds 1 outdated and is skipped or dropped.
        const quint64 token = ++*newest;
        wanted = [newest, token] { return newest->load() == token; };
    }
    post<ArticleList>(context, [query](ArticleBackend &backend) { return backend.list(query); }, std::move(done),
                      std::move(wanted));
}

void ArticleService::counts(const QString &scope, QObject *context, std::function<void(ScopeCounts)> done)
{
    post<ScopeCounts>(context, [scope](ArticleBackend &backend) { return backend.counts(scope); }, std::move(done));
}

void ArticleService::markRead(const ArticleKeys &keys, QObject *context, std::function<void(StoreStatus)> done)
{
    // The keys are captured by value, as the caller's object may be gone when the worker gets to
    // them.
    post<StoreStatus>(context, [keys](ArticleBackend &backend) { return backend.markRead(keys); }, std::move(done));
}

void ArticleService::deleteArticles(ArticleDeletion which, QObject *context, std::function<void(StoreStatus)> done)
{
    post<StoreStatus>(context, [which](ArticleBackend &backend) { return backend.deleteArticles(which); }, std::move(done));
}

void ArticleService::insertArticleText(const ArticleText &text, QObject *context,
                                       std::function<void(StoreStatus)> done)
{
    post<StoreStatus>(context, [text](ArticleBackend &backend) { return backend.insertArticleText(text); }, std::move(done));
}

void ArticleService::deleteRowsOf(const QStringList &names, QObject *context, std::function<void(StoreStatus)> done)
{
    post<StoreStatus>(context, [names](ArticleBackend &backend) { return backend.deleteRowsOf(names); }, std::move(done));
}

} // namespace tarvic

#include "articleservice.moc"
