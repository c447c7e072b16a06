#pragma once

#include "contentstore.h"
#include "storeresult.h"
#include "alertmarks.h"
#include "core/alerts/keywordmatcher.h"
#include "titleindex.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>


namespace tarvic {

class BoundQuery;
class SqlDialect;

// The statements on `contents` and `contents1` over one open connection. ContentStore owns one;
// the benchmark drives one directly to compare the two ways of finding a scope's rows.
class ContentQueries {
public:
    enum class ScopeLookup {
        // Through the per-topclass counts: the matching topclasses are found among the few
        // distinct values, then their newest rows through the indexes on (topclass, id) and
        // (topclass, becollect, id).
        TopclassCounts,
        // The plain statements: a LIKE over every row.
        PlainScan,
    };
    enum class ReadState { Any, Unread, Read };
    enum class TitleLookup {
        // Through the title index once it holds every row; the plain LIKE until then and for
        // the words it cannot serve.
        TitleIndex,
        // The plain statement: a LIKE over every title.
        PlainScan,
    };

    static constexpr int kScopeRowLimit = 500;
    static constexpr int kSearchRowLimit = 300;

    ContentQueries(QSqlDatabase db, const SqlDialect &dialect, ScopeLookup lookup,
                   TitleLookup titleLookup = TitleLookup::PlainScan);
    ~ContentQueries();

    ScopeLookup lookup() const { return m_lookup; }

    // Stores each inserted row with its alert weight under the list `current` gives (the table
    // has the column from schema step 4 on); without it the column is left empty.
    void setAlertKeywords(std::function<KeywordMatcher()> current) { m_alertKeywords = std::move(current); }

    // `why` gets the reason of a failed insert.
    InsertResult insert(const ContentRecord &record, QString &why);
    // The rows of one page in one transaction (on SQL Server, whose drivers differ in what a
    // refused row does to an open transaction, one row at a time): one result per record, in
    // order, and the reason of each failed one in `whys`. A refused row costs only itself; a
    // transaction that cannot begin or commit fails every row it held, with its reason.
    QList<InsertResult> insertPage(const QList<ContentRecord> &records, QStringList &whys);
    // After an insert the table refused: whether the address is stored (a duplicate) rather than
    // lost; false also when the database cannot answer.
    bool isStored(const QString &url);
    // Rows of the scope in that state (when rows is given), then the scope's unread count.
    StoreResult<int> listScope(const QString &scope, ReadState state, ArticleRows *rows);
    StoreResult<int> countArticles(const QString &scope);
    StoreStatus listRecent(int days, ArticleRows &rows);
    StoreStatus listLatestUnread(ArticleRows &rows);
    StoreStatus searchTitles(const QString &word, ArticleRows &rows);
    // The newest kSearchRowLimit rows whose title passes the test, newest first. `keywords` is
    // the signature of the list behind the test: where the stored alert weights follow that list
    // they are read by their index; elsewhere (rows still to be marked, or a list the marks do not
    // follow) the titles are read newest first a batch at a time until enough rows were found.
    StoreStatus listAlerts(const std::function<bool(const QString &title)> &isAlert, const QString &keywords,
                           ArticleRows &rows);
    static constexpr int kAlertScanBatch = tarvic::kAlertScanBatch;
    StoreStatus markRead(const QString &url);
    StoreStatus markReadByIds(const QList<qint64> &ids);
    StoreStatus markReadByUrls(const QStringList &urls);
    // Rows of a read mark per statement at most: within every engine's limit of bound values.
    static constexpr int kMarkBatch = 1000;
    // A read mark runs in slices of rows, each its own transaction: the first of this many rows,
    // each next one sized to last about kMarkSliceTargetMs at the pace of the one before (never
    // fewer than kMinMarkSlice rows), with a pause as long as the slice (kMinMarkPauseMs at least,
    // kMaxMarkPauseMs at most) after each, so that other writers get the lock meanwhile.
    static constexpr qsizetype kFirstMarkSlice = 100;
    static constexpr qsizetype kMinMarkSlice = 10;
    static constexpr qint64 kMarkSliceTargetMs = 40;
    static constexpr unsigned long kMinMarkPauseMs = 5;
    static constexpr unsigned long kMaxMarkPauseMs = 50;
    // Statements executed so far over this connection (tests count the work of one call).
    int statementsRun() const { return m_statementsRun; }
    StoreStatus deleteUnread();
    StoreStatus deleteRead();
    StoreStatus deleteAll();
    StoreStatus deleteByName(const QString &name);
    // Embedded database: the deletes run in batches of this many rows, each its own transaction,
    // with this called between them (the store keeps the write-ahead log small there). The rows
    // stored while a delete runs are not part of it.
    static constexpr int kDeleteBatch = 5000;
    void setBetweenDeleteBatches(std::function<void()> call) { m_betweenDeleteBatches = std::move(call); }
    StoreStatus insertArticleText(const QString &url, const QString &title, const QString &text,
                                  const QString &time, const QString &editor);

    // The rows the title index still lacks are indexed a step at a time (see TitleIndex).
    TitleIndexProgress buildTitleIndexStep(const TitleIndexProgress &previous);
    TitleIndexCheck checkTitleIndex();
    bool titleIndexComplete();
    // The title index when searches may use it (complete), else null.
    const TitleIndex *searchableTitleIndex();

private:
    InsertResult storedOrPassedOver(int rowsChanged) const;
    struct TopclassCount {
        QString topclass;
        qint64 total = 0;
        qint64 unread = 0;
        qint64 read = 0;
    };

    QString rowColumns() const;
    // Runs the statement with its values bound, counting it.
    bool run(BoundQuery &query, const QString &statement, const QVariantList &values);
    StoreStatus readRows(const QString &statement, const QVariantList &values, ArticleRows &rows);
    // The first column of the first row.
    StoreResult<qint64> readCount(const QString &statement, const QVariantList &values);
    static StoreResult<int> counted(const StoreResult<qint64> &count);
    StoreStatus execute(const QString &statement, const QVariantList &values);
    QString insertStatement() const;
    QVariantList insertValues(const ContentRecord &record, const QString &storedTime, const KeywordMatcher *alerts) const;
    // The record's time as the table stores it; empty (with `why`) when it cannot be read.
    static QString storedTime(const ContentRecord &record, QString &why);
    StoreStatus matchingTopclasses(const QString &scope, QList<TopclassCount> &matches);
    StoreStatus readScopeRowsThroughCounts(const QList<TopclassCount> &matches, const QString &scope,
                                           ReadState state, ArticleRows &rows);
    StoreStatus readScopeRowsPlain(const QString &scope, ReadState state, ArticleRows &rows);
    void purgeEmptyCounts();
    // DELETE FROM contents WHERE condition (every row when empty), in batches on the embedded database.
    StoreStatus deleteRows(const QString &condition, const QVariantList &values);
    // deleteRows, then the counts it emptied.
    StoreStatus deleteWhere(const QString &condition, const QVariantList &values);
    // Runs `statement` once per slice of values, "(?, ?, ...)" standing for the slice, each
    // slice its own transaction.
    StoreStatus executeInBatches(const QString &statement, const QVariantList &values);

    QSqlDatabase m_db;
    const SqlDialect &m_dialect;
    ScopeLookup m_lookup;
    int m_statementsRun = 0;
    TitleLookup m_titleLookup;
    std::unique_ptr<TitleIndex> m_titleIndex;
    // Once complete, an index stays complete: the triggers keep it so.
    bool m_titleIndexComplete = false;
    std::function<void()> m_betweenDeleteBatches;
    std::function<KeywordMatcher()> m_alertKeywords;
};

} // namespace tarvic
