#pragma once

#include "articlerow.h"
#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"
#include "storeresult.h"

#include <QHash>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace tarvic {

class ContentStore;

enum class ReadFilter { Any, Unread, Read };

// What a result list asks for.
struct ArticleQuery {
    enum class Kind { Scope, Title, Recent, LatestUnread, Alerts, Story };
    Kind kind = Kind::Scope;
    QString text; // Scope: the name the topclass contains (or kScopeAll); Title: the word
    ReadFilter filter = ReadFilter::Any; // Scope only
    int days = 0; // Recent only
    // Alerts only: whether a title is an alert. Runs on the service's thread.
    std::function<bool(const QString &title)> isAlert = {};
    QString alertKeywords = {}; // the signature of the list behind isAlert
    qint64 story = 0; // Story only: the first row of the story

    static ArticleQuery scope(const QString &name, ReadFilter filter = ReadFilter::Any)
    {
        return {Kind::Scope, name, filter, 0};
    }
    static ArticleQuery title(const QString &word) { return {Kind::Title, word, ReadFilter::Any, 0}; }
    static ArticleQuery recent(int days) { return {Kind::Recent, {}, ReadFilter::Any, days}; }
    static ArticleQuery latestUnread() { return {Kind::LatestUnread, {}, ReadFilter::Any, 0}; }
    static ArticleQuery alerts(std::function<bool(const QString &title)> isAlert, QString keywords = {})
    {
        return {Kind::Alerts, {}, ReadFilter::Any, 0, std::move(isAlert), std::move(keywords)};
    }
    // Every row of one story, the first stored first.
    static ArticleQuery ofStory(qint64 story) { return {Kind::Story, {}, ReadFilter::Any, 0, {}, {}, story}; }
};

struct ArticleList {
    bool ok = false; // every row was read
    // Why not, as the driver put it. An answer to a request that never ran (the service was
    // closing) keeps this.
    QString reason = QStringLiteral("the request was not run");
    ArticleRows rows; // each with its story and the story's rows where the table has stories
    int unread = 0; // Scope: the scope's unread rows
};

struct ScopeCounts {
    bool ok = false;
    QString reason = QStringLiteral("the request was not run");
    int unread = 0;
    int total = 0;
};

struct DatabaseStatus {
    bool ok = false; // open and `contents` readable
    bool readOnly = false;
    int unreadTotal = 0;
    QString reason; // why it is not ok, or why it is read-only
};

namespace articledeletion {
Q_NAMESPACE
enum class ArticleDeletion { Unread, Read, All };
Q_ENUM_NS(ArticleDeletion)
} // namespace articledeletion
using articledeletion::ArticleDeletion;

// One viewing of an article's text, as the text frame stores it.
struct ArticleText {
    QString url;
    QString title;
    QString text;
    QString time; // the viewing's time, in the table's form
    QString editor;
};

// The work behind the service, done on the service's thread, where it is made.
class ArticleBackend {
public:
    virtual ~ArticleBackend() = default;
    virtual DatabaseStatus status() = 0;
    virtual ArticleList list(const ArticleQuery &query) = 0;
    virtual ScopeCounts counts(const QString &scope) = 0;
    virtual StoreStatus markRead(const ArticleKeys &keys) = 0;
    virtual StoreStatus deleteArticles(ArticleDeletion which) = 0;
    // The rows of each name (a task or category, the end of their topclass), in this order; the
    // first failure ends it.
    virtual StoreStatus deleteRowsOf(const QStringList &names) = 0;
    // The text of one viewing of an article (a contents1 row).
    virtual StoreStatus insertArticleText(const ArticleText &text) = 0;
};

// One ContentStore kept open for every request; opened again when the database values of
// global.xml change, or when the connection no longer answers the status check.
class StoreBackend final : public ArticleBackend {
public:
    StoreBackend(ConfigDir configDir, PasswordProtector protector);
    ~StoreBackend() override;

    DatabaseStatus status() override;
    ArticleList list(const ArticleQuery &query) override;
    ScopeCounts counts(const QString &scope) override;
    StoreStatus markRead(const ArticleKeys &keys) override;
    StoreStatus deleteArticles(ArticleDeletion which) override;
    StoreStatus deleteRowsOf(const QStringList &names) override;
    StoreStatus insertArticleText(const ArticleText &text) override;

private:
    // The open store, null when the database does not open (m_reason tells why).
    ContentStore *store();

    struct Private;
    std::unique_ptr<Private> d;
};

using BackendFactory = std::function<std::unique_ptr<ArticleBackend>()>;

// The window's way to the database: one thread of its own with one long-lived connection.
// Requests run in the order they were made. Each answer is handed to `done` on the thread of
// `context` (its event loop), and only while context lives: a window closed meanwhile receives
// nothing. A request without context or done is run and not answered.
class ArticleService : public QObject {
    Q_OBJECT

public:
    // The backend is made on the service's thread at the first request.
    explicit ArticleService(BackendFactory makeBackend, QObject *parent = nullptr);
    // The one running is awaited; those not started are not run, and a context that still lives
    // is answered with a failure ("the request was not run").
    ~ArticleService() override;

    static BackendFactory storeBackend(ConfigDir configDir, PasswordProtector protector);

    void status(QObject *context, std::function<void(DatabaseStatus)> done);
    // A newer list for the same context replaces an older one: the older is skipped when it has
    // not started yet, and its answer is dropped when it has.
    void list(const ArticleQuery &query, QObject *context, std::function<void(ArticleList)> done);
    void counts(const QString &scope, QObject *context, std::function<void(ScopeCounts)> done);
    void markRead(const ArticleKeys &keys, QObject *context = nullptr, std::function<void(StoreStatus)> done = {});
    void deleteArticles(ArticleDeletion which, QObject *context, std::function<void(StoreStatus)> done);
    void deleteRowsOf(const QStringList &names, QObject *context, std::function<void(StoreStatus)> done);
    void insertArticleText(const ArticleText &text, QObject *context = nullptr,
                           std::function<void(StoreStatus)> done = {});

private:
    class Worker;
    using Wanted = std::function<bool()>;

    template <typename Result>
    void post(QObject *context, std::function<Result(ArticleBackend &)> work, std::function<void(Result)> done,
              Wanted wanted = {});

    QThread m_thread;
    Worker *m_worker = nullptr;
    // Per context, the token of its newest list.
    QHash<QObject *, std::shared_ptr<std::atomic<quint64>>> m_newestList;
};

} // namespace tarvic
