#pragma once

#include "core/config/appsettings.h"
#include "articlerow.h"
#include "articlesearch.h"
#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"
#include "storeresult.h"
#include "titleindex.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

class QSqlDatabase;

namespace tarvic {

// The values of one insert into `contents`.
struct ContentRecord {
    QString url;
    QString title;
    QString befrom;
    QString thetime; // "%y-%m-%d %H:%M:%S"
    QString taskname;
    QString topclass;
    QString editor;
};


// What became of one insert. A refused duplicate is the normal end of a link seen before; a
// failed insert lost its row (the database did not answer, or refused it for another reason).
enum class InsertResult { Stored, Duplicate, Failed };

inline constexpr QStringView kScopeAll = u"所有监控页面";
inline constexpr QStringView kScopeAllUnread = u"查看全部未读记录";

class SqlDialect;

// The station's access to its database. Most users create one, open it, run one or a few
// operations and drop it; the long-lived services (the article service, the store writer, the
// title index builder and the story filler) keep theirs open across many. Every store has its own
// connection, usable on the thread that opened it only. Operations never raise and never show
// anything: each verb that can fail answers a StoreResult with the driver's reason (lists keep
// the rows read before the failure).
class ContentStore {
public:
    ContentStore(ConfigDir configDir, PasswordProtector protector);
    ~ContentStore();
    ContentStore(const ContentStore &) = delete;
    ContentStore &operator=(const ContentStore &) = delete;

    // Reads global.xml now and connects (time-out 5 s); creates the tables when they are missing
    // and the login may (always on a new embedded database). An embedded database file is
    // checked for damage at its first open in the process and never written into when it fails. True when connected and `contents`
    // can be read. Opening again first drops the connection held.
    bool open();
    bool isOpen() const;
    // Opened from a database of a newer program: lists and counts only, every write refused.
    bool isReadOnly() const;
    // The table records the story of each row (a read-only one too).
    bool hasStories() const;
    // The last open() refused an embedded database file that fails SQLite's check; lastError()
    // names the file, gives SQLite's reason and says how to recover.
    bool isDamaged() const;
    // The connection still answers a read of `contents`.
    bool ping();

    // Duplicate when `url` is stored already; Failed for every other row not stored (the store
    // is not open, the database did not answer, the time cannot be read), with lastError().
    InsertResult insert(const ContentRecord &record);
    // A page's rows in one transaction, one result per record in order; the failed ones as
    // insert() fails them, lastError() holding the reason of the last.
    QList<InsertResult> insertPage(const QList<ContentRecord> &records);
    // Why the last open() or insert() failed, as the driver put it (never holding the password),
    // or why the store is read-only; empty otherwise.
    QString lastError() const;

    // The log size above which a crawl job empties the log at its end.
    static constexpr qint64 kWriteAheadLogLimit = qint64(64) * 1024 * 1024;
    // The log size above which a long write empties it between its steps (the title index's
    // steps, the batches of a delete): without that the log grows by all the write.
    static constexpr qint64 kLongWriteLogLimit = qint64(16) * 1024 * 1024;

    // The 500 newest rows of the scope (all / unread / read) when rows is given; the value is
    // the scope's unread count in every case.
    StoreResult<int> listArticles(const QString &scope, ArticleRows *rows);
    StoreResult<int> listUnread(const QString &scope, ArticleRows *rows);
    StoreResult<int> listRead(const QString &scope, ArticleRows *rows);
    StoreResult<int> countArticles(const QString &scope);

    StoreStatus listRecent(int days, ArticleRows &rows);
    StoreStatus listLatestUnread(ArticleRows &rows);
    StoreStatus searchTitles(const QString &word, ArticleRows &rows);
    // The newest rows whose title passes the test (the keyword alerts), newest first; `keywords`
    // is the signature of the keyword list behind the test (KeywordMatcher::signature()), which
    // lets the stored alert weights answer where they follow that list.
    StoreStatus listAlerts(const std::function<bool(const QString &title)> &isAlert, const QString &keywords,
                           ArticleRows &rows);
    // Every row's stored alert weight follows the list with this signature (false while the
    // marks are still being brought up to it; a failure when that cannot be read).
    StoreResult<bool> alertMarksComplete(const QString &keywords);

    // The advanced search: rows of the search in its order from row `offset` on, the number of
    // its rows, and every row in order handed to `take` until it returns false.
    StoreStatus searchPage(const ArticleSearch &search, qint64 offset, int limit, ArticleRows &rows);
    StoreResult<qint64> countSearch(const ArticleSearch &search);
    StoreStatus forEachSearchRow(const ArticleSearch &search, const std::function<bool(const ArticleRow &)> &take);

    StoreStatus markRead(const QString &url);
    // One statement per slice of rows, each slice its own short transaction so that the
    // collector keeps storing meanwhile; a failed slice ends the mark (the slices before it stay
    // marked).
    StoreStatus markReadByIds(const QList<qint64> &ids);
    // Exact addresses, for rows shown before they were read from the table.
    StoreStatus markReadByUrls(const QStringList &urls);
    StoreStatus deleteUnread();
    StoreStatus deleteRead();
    StoreStatus deleteAll();
    StoreStatus deleteByName(const QString &name);
    // A failure when the row was not stored.
    StoreStatus insertArticleText(const QString &url, const QString &title, const QString &text,
                                  const QString &time, const QString &editor);

    // Embedded database: copies the write-ahead log into the database and empties it, waiting
    // (within the busy time-out) for the other connections' readers and writers, when the log is
    // larger than `whenLogExceeds` bytes (0: always). Under twenty writers that never pause the log
    // is otherwise never reset and grows without bound. Servers: nothing to do.
    bool checkpoint(qint64 whenLogExceeds = 0);
    // The index behind searchTitles: the rows that were in the database before it are indexed a
    // step at a time (TitleIndexBuilder runs the steps beside the station's work); until every
    // row is in it, searchTitles scans the titles.
    TitleIndexProgress buildTitleIndexStep(const TitleIndexProgress &previous);
    bool titleIndexComplete();
    // The integrity command: compares the index with the rows.
    TitleIndexCheck checkTitleIndex();

    // Runs work on the store's connection, for the station's tables kept beside `contents` (the
    // health of the monitored pages). A write is refused on a read-only store. False when the
    // store is not open or work failed.
    using ConnectionWork = std::function<bool(QSqlDatabase &db, const SqlDialect &dialect)>;
    bool useConnection(bool write, const ConnectionWork &work);

    // The open connection and its dialect, for the companion programs' own tables (the mail
    // push's record of what it sent); null while the store is not open.
    QSqlDatabase *connection();
    const SqlDialect *sqlDialect() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// What the database dialog does to test the values it has just written: a store made for the
// test, opened and dropped at once.
bool testDatabaseConnection(const ConfigDir &configDir, const PasswordProtector &protector);

} // namespace tarvic
