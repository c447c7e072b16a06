#pragma once

#include "appsettings.h"
#include "configdir.h"
#include "passwordprotector.h"
#include "titleindex.h"

#include <QList>
#include <QString>

#include <memory>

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

// One row of a list operation.
struct ContentRow {
    QString title;
    QString url;
    QString thetime;
    QString taskname;
    QString editor;
    QString readMark; // "√已读" when read, else empty
};
using ContentRows = QList<ContentRow>;

inline constexpr QStringView kScopeAll = u"所有监控页面";
inline constexpr QStringView kScopeAllUnread = u"查看全部未读记录";
inline constexpr QStringView kReadMark = u"√已读";

class SqlDialect;

// The station's access to its database. Short-lived: a user creates one, opens it, runs one or a
// few operations and drops it. Every store has its own connection, usable on the thread that
// opened it only. Operations never raise and never show anything: a failure gives false, 0 or
// the rows read so far.
class ContentStore {
public:
    ContentStore(ConfigDir configDir, PasswordProtector protector);
    ~ContentStore();
    ContentStore(const ContentStore &) = delete;
    ContentStore &operator=(const ContentStore &) = delete;

    // Reads global.xml now and connects (time-out 5 s); creates the tables when they are missing
    // and the login may (always on a new embedded database). True when connected and `contents`
    // can be read. Opening again first drops the connection held.
    bool open();
    bool isOpen() const;

    // False when the table refused the row (a url already stored included).
    bool insert(const ContentRecord &record);

    // The 500 newest rows of the scope (all / unread / read) when rows is given; the result is
    // the scope's unread count in every case.
    int listArticles(const QString &scope, ContentRows *rows);
    int listUnread(const QString &scope, ContentRows *rows);
    int listRead(const QString &scope, ContentRows *rows);
    int countArticles(const QString &scope);

    void listRecent(int days, ContentRows &rows);
    void listLatestUnread(ContentRows &rows);
    void searchTitles(const QString &word, ContentRows &rows);

    void markRead(const QString &url);
    void deleteUnread();
    void deleteRead();
    void deleteAll();
    void deleteByName(const QString &name);
    void insertArticleText(const QString &url, const QString &title, const QString &text,
                           const QString &time, const QString &editor);

    // The index behind searchTitles: the rows that were in the database before it are indexed a
    // step at a time (TitleIndexBuilder runs the steps beside the station's work); until every
    // row is in it, searchTitles scans the titles.
    TitleIndexProgress buildTitleIndexStep(const TitleIndexProgress &previous);
    bool titleIndexComplete();
    // The integrity command: compares the index with the rows.
    TitleIndexCheck checkTitleIndex();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// What the database dialog does to test the values it has just written: a store made for the
// test, opened and dropped at once.
bool testDatabaseConnection(const ConfigDir &configDir, const PasswordProtector &protector);

} // namespace tarvic
