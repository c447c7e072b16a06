/*
 * Stores, lists, counts, marks and deletes article rows by composing SQL text from SqlDialect's
 * fragments and running it through a short-lived BoundQuery per statement. Reads funnel into
 * readRows or readCount, simple writes into execute, and failures come back as a status carrying
 * the driver's reason. Scope listings and counts either sum and probe topclass_counts or scan
 * `contents` with LIKE, as the lookup given at construction says. Page inserts, read marks and
 * embedded-database deletes manage their own transactions or batches, so that one call does not
 * hold the write lock or grow the log for long.
 */
#include "contentqueries.h"

#include "alertmarks.h"
#include "boundstatement.h"
#include "core/config/oledate.h"
#include "schema.h"
#include "sqldialect.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// More matching topclasses than this and the scope is most of the table: the
// newest rows are then found sooner by walking the table from its newest row. SQLite also caps
// a compound select at 500 parts.
constexpr qsizetype kMaxScopeParts = 200;

// QtSql binds a null QString as SQL NULL; the station's texts are never NULL.
QVariant text(const QString &value)
{
    // An empty but non-null string stands in for a null one. It matters for lookups as well as
    // inserts: with NULL bound, `url = ?` in isStored() would be true for no row.
    return value.isNull() ? QVariant(QString(u""_s)) : QVariant(value);
}

// Gives a bare condition without WHERE or AND, because callers place it differently: listScope()
// may need a WHERE of its own, while the topclass reads join it with AND. Any gives an empty
// string, which callers must test for before adding the keyword.
QString stateCondition(ContentQueries::ReadState state)
{
    switch (state) {
    case ContentQueries::ReadState::Any: return {};
    case ContentQueries::ReadState::Unread: return u"becollect = 0"_s;
    case ContentQueries::ReadState::Read: return u"becollect = 1"_s;
    }
    // Reached only by a value outside the enumerators, which then filters nothing, like Any.
    return {};
}

} // namespace

// The dialect is kept by reference and must outlive this object. The title index object is created
// whatever titleLookup says: that setting decides whether searches and build steps use it, while
// checkTitleIndex() asks it regardless.
ContentQueries::ContentQueries(QSqlDatabase db, const SqlDialect &dialect, ScopeLookup lookup,
                               TitleLookup titleLookup)
    : m_db(std::move(db))
    , m_dialect(dialect)
    , m_lookup(lookup)
    , m_titleLookup(titleLookup)
    , m_titleIndex(TitleIndex::create(dialect))
{
}

ContentQueries::~ContentQueries() = default;

QString ContentQueries::rowColumns() const
{
    return articleRowColumns(m_dialect);
}

// Counts before running, so a refused statement is counted too. The query belongs to the caller,
// who keeps it alive for as long as rows, the affected count or the reason are still to be read
// from it.
bool ContentQueries::run(BoundQuery &query, const QString &statement, const QVariantList &values)
{
    ++m_statementsRun;
    return query.exec(statement, values);
}

// Appends to `rows` without clearing it. When the connection breaks midway, the rows read until
// then stay in the list although the status is a failure, so callers must look at the status
// first.
StoreStatus ContentQueries::readRows(const QString &statement, const QVariantList &values, ArticleRows &rows)
{
    BoundQuery query(m_db);
    if (!run(query, statement, values))
        return StoreStatus::failure(query.reason());
    while (query.next())
        rows.append(articleRowOf(query.query()));
    // next() gives false both at the end of the rows and on a lost connection; without this check
    // a cut-off list would pass for a complete one.
    return query.readAll() ? StoreStatus::success() : StoreStatus::failure(query.reason());
}

StoreResult<qint64> ContentQueries::readCount(const QString &statement, const QVariantList &values)
{
    BoundQuery query(m_db);
    QVariant count;
    // Counted by hand, since the overload of exec() that fetches the first value does not go
    // through run().
    ++m_statementsRun;
    if (!query.exec(statement, values, count))
        return StoreResult<qint64>::failure(query.reason());
    return StoreResult<qint64>::success(count.toLongLong());
}

// Success means the statement ran, not that it changed a row: marking a url that is not in the
// table succeeds as well.
StoreStatus ContentQueries::execute(const QString &statement, const QVariantList &values)
{
    BoundQuery query(m_db);
    return run(query, statement, values) ? StoreStatus::success() : StoreStatus::failure(query.reason());
}

QString ContentQueries::storedTime(const ContentRecord &record, QString &why)
{
    // The text form "%y-%m-%d %H:%M:%S" is read here and stored as a date-time; a time that
    // cannot be read refuses the row rather than storing it at day zero, where no search by date
    // would find it.
    const double when = oledate::parse(record.thetime);
    // The parser's day-zero value doubles as its failure sign, so a record whose time really is
    // day zero is refused too.
    if (when == oledate::kDayZero) {
        why = u"the time \""_s + record.thetime + u"\" cannot be read"_s;
        return {};
    }
    return oledate::toDateTime(when).toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// The marks must stay in the order insertValues() fills them: url, title, befrom, time, taskname,
// topclass, editor, then the alert values. The literals between them take no value: weight is 5,
// outport 0, and becollect 0 makes the row unread. The dialect's clause for a url already stored
// comes last and may be empty.
QString ContentQueries::insertStatement() const
{
    if (m_alertKeywords) {
        return u"INSERT INTO contents (url, title, befrom, weight, thetime, taskname, outport, "
               u"becollect, topclass, editor, alert) VALUES (?, ?, ?, 5, "_s
            % m_dialect.timeParameter() % u", ?, 0, 0, ?, ?, "_s % alertInsertValue(m_dialect) % u")"_s
            % m_dialect.skipStoredUrl();
    }
    return u"INSERT INTO contents (url, title, befrom, weight, thetime, taskname, outport, "
           u"becollect, topclass, editor) VALUES (?, ?, ?, 5, "_s
        % m_dialect.timeParameter() % u", ?, 0, 0, ?, ?)"_s % m_dialect.skipStoredUrl();
}

QVariantList ContentQueries::insertValues(const ContentRecord &record, const QString &storedTime,
                                          const KeywordMatcher *alerts) const
{
    QVariantList values{text(record.url), text(record.title), text(record.befrom), storedTime, text(record.taskname),
                        text(record.topclass), text(record.editor)};
    // The alert part of the statement takes two values, the list's signature first and then the
    // title's weight. The test is the same as in insertStatement(), so marks and values agree in
    // number; `alerts` is read only here and must not be null when a keyword source is set.
    if (m_alertKeywords)
        values << alerts->signature() << alerts->alertWeight(record.title);
    return values;
}

// An insert that ran and changed no row met a url stored before (the engine's clause for it):
// a duplicate, told without a second statement or a refused one.
InsertResult ContentQueries::storedOrPassedOver(int rowsChanged) const
{
    // Zero changed rows prove a duplicate only where the dialect adds its skip clause. Without
    // one, a stored url makes the statement fail instead, and the callers ask isStored().
    return rowsChanged == 0 && !m_dialect.skipStoredUrl().isEmpty() ? InsertResult::Duplicate : InsertResult::Stored;
}

InsertResult ContentQueries::insert(const ContentRecord &record, QString &why)
{
    const QString iso = storedTime(record, why);
    if (iso.isEmpty())
        return InsertResult::Failed;
    const KeywordMatcher alerts = m_alertKeywords ? m_alertKeywords() : KeywordMatcher();
    {
        // The block ends the refused query before isStored() runs its own statement on the same
        // connection. Failures are marked as expected because a duplicate is refused here on
        // engines without the skip clause.
        BoundQuery query(m_db, BoundQuery::Failures::Expected);
        if (run(query, insertStatement(), insertValues(record, iso, &alerts)))
            return storedOrPassedOver(query.rowsAffected());
        why = query.reason();
    }
    // Asking the table tells a duplicate from a lost row the same way on every engine, whatever
    // code its driver gives a unique-key violation.
    return isStored(record.url) ? InsertResult::Duplicate : InsertResult::Failed;
}

QList<InsertResult> ContentQueries::insertPage(const QList<ContentRecord> &records, QStringList &whys)
{
    // Each result starts as Failed, so a row that is given up below needs only its reason set
    // before the loop goes on.
    QList<InsertResult> results(records.size(), InsertResult::Failed);
    whys = QStringList(records.size(), QString());
    if (records.isEmpty())
        return results;
    if (m_dialect.kind() == SqlDialect::Kind::Mssql) {
        for (qsizetype i = 0; i < records.size(); ++i)
            results[i] = insert(records.at(i), whys[i]);
        return results;
    }
    // Used when the transaction as a whole is lost. Rows counted as Stored turn back into Failed,
    // since the rollback takes them out again, and a row that already has a reason of its own
    // keeps it instead of getting the general one.
    const auto failAll = [&](const QString &why) {
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (results.at(i) != InsertResult::Duplicate) {
                results[i] = InsertResult::Failed;
                if (whys.at(i).isEmpty())
                    whys[i] = why;
            }
        }
        return results;
    };
    // PostgreSQL ends a transaction at its first failed statement: each row runs inside a
    // savepoint there, so that a refused row takes only itself back. SQLite takes back just the
    // failed statement anyway.
    const bool savepoints = m_dialect.kind() == SqlDialect::Kind::Pgsql;
    const auto statement = [this](const QString &sql, QString *why = nullptr) {
        BoundQuery query(m_db);
        if (run(query, sql, {}))
            return true;
        if (why)
            *why = query.reason();
        return false;
    };
    QString why;
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so a busy database shows here, before any
    // row was tried, and not at the first insert. QSqlDatabase::transaction() would send a plain
    // BEGIN, which takes the lock later. As the BEGIN is sent by hand, the COMMIT below is as
    // well.
    if (m_dialect.kind() == SqlDialect::Kind::Sqlite) {
        if (!statement(u"BEGIN IMMEDIATE"_s, &why))
            return failAll(why);
    } else if (!m_db.transaction()) {
        return failAll(m_db.lastError().text());
    }
    // One list for the page: the file is looked at once.
    const KeywordMatcher alerts = m_alertKeywords ? m_alertKeywords() : KeywordMatcher();
    QSqlQuery query(m_db);
    // Prepared once and run per row with new values, so the engine parses the insert a single time
    // for the page. A failure here leaves an open transaction, which is rolled back before
    // returning.
    const bool prepared = query.prepare(insertStatement());
    if (!prepared) {
        why = query.lastError().text();
        rollbackWrite(m_db, m_dialect);
        return failAll(why);
    }
    // A page's rows are stamped within the same second or two: its time text is read once.
    QString lastTime;
    QString lastIso;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ContentRecord &record = records.at(i);
        // The second test makes a failed time be read again for each row that has it: if two
        // records share an unreadable time, both get their own entry in `whys`. With the first
        // test alone the second one would fail without a reason.
        if (record.thetime != lastTime || lastIso.isEmpty()) {
            lastTime = record.thetime;
            lastIso = storedTime(record, whys[i]);
        }
        const QString &iso = lastIso;
        if (iso.isEmpty())
            continue;
        if (savepoints && !statement(u"SAVEPOINT page_row"_s, &why)) {
            whys[i] = why;
            continue;
        }
        // Values are bound by position from 0, in the order of the marks; each pass replaces every
        // value of the row before.
        const QVariantList values = insertValues(record, iso, &alerts);
        for (qsizetype v = 0; v < values.size(); ++v)
            query.bindValue(int(v), values.at(v));
        // The prepared query bypasses run(), so it is counted here.
        ++m_statementsRun;
        if (query.exec()) {
            results[i] = storedOrPassedOver(query.numRowsAffected());
            if (savepoints)
                statement(u"RELEASE SAVEPOINT page_row"_s);
            continue;
        }
        whys[i] = query.lastError().text();
        // Must come before isStored(): after a failed statement PostgreSQL refuses everything else
        // in the transaction until it is rolled back to a savepoint. With three rows of which the
        // second is refused, the first stays, only the second is undone, and the third is tried as
        // usual.
        if (savepoints)
            statement(u"ROLLBACK TO SAVEPOINT page_row"_s);
        // The question runs inside the open transaction and so also sees rows stored earlier from
        // this page: a url listed twice in one page is found as a duplicate the second time.
        if (isStored(record.url)) {
            results[i] = InsertResult::Duplicate;
            whys[i].clear();
        }
    }
    // Lets go of the prepared statement, so that it is no longer open on the connection when the
    // transaction is committed or rolled back.
    query = QSqlQuery();
    const bool committed = m_dialect.kind() == SqlDialect::Kind::Sqlite ? statement(u"COMMIT"_s, &why) : m_db.commit();
    if (committed)
        return results;
    // Read before the rollback, which could replace the connection's last error. For SQLite the
    // reason already came from the COMMIT statement.
    if (m_dialect.kind() != SqlDialect::Kind::Sqlite)
        why = m_db.lastError().text();
    rollbackWrite(m_db, m_dialect);
    return failAll(why.trimmed().isEmpty() ? u"the transaction could not be committed"_s : why);
}

bool ContentQueries::isStored(const QString &url)
{
    // Not logged here: the insert that failed before it is, once per run of failures.
    BoundQuery query(m_db, BoundQuery::Failures::Expected);
    // The chain gives false for a statement that failed as well as for a url not found, so
    // insert() then reports a lost row and not a duplicate.
    return run(query, m_dialect.selectLimited(u"COUNT(*)"_s, u"contents WHERE url = ?"_s, 1), {text(url)})
        && query.next() && query.value(0).toLongLong() > 0;
}

// The columns are read by position into TopclassCount, so the order of the SELECT list and of the
// struct's fields must change together. Rows whose total is zero are skipped; they can linger
// until purgeEmptyCounts() runs.
StoreStatus ContentQueries::matchingTopclasses(const QString &scope, QList<TopclassCount> &matches)
{
    BoundQuery query(m_db);
    if (!run(query,
             u"SELECT topclass, total, unread, readcount FROM topclass_counts WHERE total > 0 AND "_s
                 % m_dialect.like(u"topclass", SqlDialect::Match::Contains),
             {m_dialect.likeValue(scope)}))
        return StoreStatus::failure(query.reason());
    while (query.next()) {
        matches.append({query.value(0).toString(), query.value(1).toLongLong(),
                        query.value(2).toLongLong(), query.value(3).toLongLong()});
    }
    return query.readAll() ? StoreStatus::success() : StoreStatus::failure(query.reason());
}

// Takes the newest kScopeRowLimit ids of each matching topclass, joins them and keeps the newest
// kScopeRowLimit of all. Nothing is missed: a row among the newest 500 of the scope is also among
// the newest 500 of its own topclass. Three large topclasses give up to 1500 ids, cut to 500
// before any full row is read.
StoreStatus ContentQueries::readScopeRowsThroughCounts(const QList<TopclassCount> &matches, const QString &scope,
                                                       ReadState state, ArticleRows &rows)
{
    QStringList parts;
    QVariantList values;
    const QString condition = stateCondition(state);
    for (const TopclassCount &match : matches) {
        const qint64 rowsInState = state == ReadState::Any ? match.total
            : state == ReadState::Unread                   ? match.unread
                                                           : match.read;
        // A topclass without rows in the wanted state adds no part, so it neither costs a lookup
        // nor counts towards kMaxScopeParts.
        if (rowsInState <= 0)
            continue;
        // Each part is wrapped in a named derived table, because a part of a UNION cannot carry
        // its own ORDER BY and limit on every engine. It holds one mark for its topclass, so
        // `values` grows in step with the parts.
        parts.append(u"SELECT id FROM ("_s
                     % m_dialect.selectLimited(u"id"_s,
                                               u"contents WHERE topclass = ?"_s
                                                   % (condition.isEmpty() ? QString() : u" AND "_s % condition)
                                                   % u" ORDER BY id DESC"_s,
                                               kScopeRowLimit)
                     % u") AS s"_s % QString::number(parts.size()));
        values.append(match.topclass);
    }
    // Exactly 200 parts still take this way; from 201 on the plain scan reads the same scope, and
    // the values gathered here are dropped.
    if (parts.size() > kMaxScopeParts)
        return readScopeRowsPlain(scope, state, rows);
    if (parts.isEmpty())
        return StoreStatus::success();
    const QString newestIds = m_dialect.selectLimited(
        u"id"_s, u"("_s % parts.join(u" UNION ALL "_s) % u") AS u ORDER BY id DESC"_s, kScopeRowLimit);
    // The order is asked for again, since IN (...) says nothing about the order in which the rows
    // come back.
    return readRows(m_dialect.selectLimited(rowColumns(),
                                            u"contents WHERE id IN ("_s % newestIds % u") ORDER BY id DESC"_s,
                                            kScopeRowLimit),
                    values, rows);
}

StoreStatus ContentQueries::readScopeRowsPlain(const QString &scope, ReadState state, ArticleRows &rows)
{
    const QString condition = stateCondition(state);
    return readRows(m_dialect.selectLimited(rowColumns(),
                                            u"contents WHERE "_s
                                                % m_dialect.like(u"topclass", SqlDialect::Match::Contains)
                                                % (condition.isEmpty() ? QString() : u" AND "_s % condition)
                                                % u" ORDER BY id DESC"_s,
                                            kScopeRowLimit),
                    {m_dialect.likeValue(scope)}, rows);
}

// The number returned is the scope's unread count whatever `state` asks for, so listing the read
// rows still reports how many are unread. Passing no rows gives the count alone.
StoreResult<int> ContentQueries::listScope(const QString &scope, ReadState state, ArticleRows *rows)
{
    const QString condition = stateCondition(state);
    if (scope == kScopeAll) {
        if (rows) {
            const StoreStatus read = readRows(
                m_dialect.selectLimited(rowColumns(),
                                        u"contents"_s % (condition.isEmpty() ? QString() : u" WHERE "_s % condition)
                                            % u" ORDER BY id DESC"_s,
                                        kScopeRowLimit),
                {}, *rows);
            if (!read.ok())
                return StoreResult<int>::failureOf(read);
        }
        return countArticles(kScopeAllUnread.toString());
    }

    if (m_lookup == ScopeLookup::PlainScan) {
        if (rows) {
            const StoreStatus read = readScopeRowsPlain(scope, state, *rows);
            if (!read.ok())
                return StoreResult<int>::failureOf(read);
        }
        return counted(readCount(u"SELECT count(id) AS count FROM contents WHERE becollect = 0 AND "_s
                                     % m_dialect.like(u"topclass", SqlDialect::Match::Contains),
                                 {m_dialect.likeValue(scope)}));
    }

    QList<TopclassCount> matches;
    if (const StoreStatus found = matchingTopclasses(scope, matches); !found.ok())
        return StoreResult<int>::failureOf(found);
    if (rows) {
        const StoreStatus read = readScopeRowsThroughCounts(matches, scope, state, *rows);
        if (!read.ok())
            return StoreResult<int>::failureOf(read);
    }
    // Summed from the matches already fetched for the rows, which saves a count over `contents`.
    qint64 unread = 0;
    for (const TopclassCount &match : matches)
        unread += match.unread;
    return StoreResult<int>::success(int(unread));
}

StoreResult<int> ContentQueries::counted(const StoreResult<qint64> &count)
{
    return count.ok() ? StoreResult<int>::success(int(count.value())) : StoreResult<int>::failureOf(count);
}

// For a topclass scope this counts all rows, read and unread, whereas listScope() returns only the
// unread ones.
StoreResult<int> ContentQueries::countArticles(const QString &scope)
{
    const bool fromCounts = m_lookup == ScopeLookup::TopclassCounts;
    if (scope == kScopeAllUnread) {
        // SUM over no rows is NULL, which COALESCE turns into 0. PostgreSQL adds up bigint values
        // as numeric, and the cast brings the sum back to an integer that readCount() can take.
        return counted(readCount(fromCounts ? u"SELECT CAST(COALESCE(SUM(unread), 0) AS bigint) FROM topclass_counts"_s
                                            : u"SELECT count(id) AS count FROM contents WHERE becollect = 0"_s,
                                 {}));
    }
    if (scope == kScopeAll) {
        return counted(readCount(fromCounts ? u"SELECT CAST(COALESCE(SUM(total), 0) AS bigint) FROM topclass_counts"_s
                                            : u"SELECT count(id) AS count FROM contents"_s,
                                 {}));
    }
    if (!fromCounts) {
        return counted(readCount(u"SELECT count(id) AS count FROM contents WHERE "_s
                                     % m_dialect.like(u"topclass", SqlDialect::Match::Contains),
                                 {m_dialect.likeValue(scope)}));
    }
    QList<TopclassCount> matches;
    if (const StoreStatus found = matchingTopclasses(scope, matches); !found.ok())
        return StoreResult<int>::failureOf(found);
    qint64 count = 0;
    for (const TopclassCount &match : matches)
        count += match.total;
    return StoreResult<int>::success(int(count));
}

StoreStatus ContentQueries::listRecent(int days, ArticleRows &rows)
{
    // Days become hours, 3 days being 72; widening first keeps the product from overflowing an
    // int.
    return readRows(m_dialect.selectLimited(rowColumns(), u"contents WHERE "_s % m_dialect.recentCondition(u"thetime"),
                                            kSearchRowLimit),
                    {m_dialect.recentParameter(qint64(days) * 24)}, rows);
}

StoreStatus ContentQueries::listLatestUnread(ArticleRows &rows)
{
    return readRows(m_dialect.selectLimited(rowColumns(), u"contents WHERE becollect = 0 ORDER BY id DESC"_s,
                                            kSearchRowLimit),
                    {}, rows);
}

StoreStatus ContentQueries::searchTitles(const QString &word, ArticleRows &rows)
{
    // The tests go from cheap to costly: completeness may need a statement and is asked last. When
    // any of them fails, or the index has no statement for the word, the LIKE below answers. An
    // index search that was started and failed is reported and not repeated as a scan.
    if (m_titleLookup == TitleLookup::TitleIndex && TitleIndex::canServe(word) && titleIndexComplete()) {
        QString statement;
        QVariantList values;
        if (m_titleIndex->searchStatement(m_db, word, rowColumns(), kSearchRowLimit, statement, values))
            return readRows(statement, values, rows);
    }
    return readRows(m_dialect.selectLimited(rowColumns(),
                                            u"contents WHERE "_s % m_dialect.like(u"title", SqlDialect::Match::Contains)
                                                % u" ORDER BY id DESC"_s,
                                            kSearchRowLimit),
                    {m_dialect.likeValue(word)}, rows);
}

// Works in two steps: newestAlertIds() picks the ids, then the full rows are read by them. The
// signature is passed on only when a keyword source is set, because inserts write alert weights
// only then.
StoreStatus ContentQueries::listAlerts(const std::function<bool(const QString &title)> &isAlert,
                                       const QString &keywords, ArticleRows &rows)
{
    QList<qint64> ids;
    ++m_statementsRun;
    QString why;
    if (!newestAlertIds(m_db, m_dialect, isAlert, m_alertKeywords ? keywords : QString(), kSearchRowLimit, ids, why))
        return StoreStatus::failure(why);
    // Returns early since an IN list without marks is not valid on every engine.
    if (ids.isEmpty())
        return StoreStatus::success();
    QVariantList values;
    values.reserve(ids.size());
    for (qint64 id : std::as_const(ids))
        values.append(id);
    return readRows(m_dialect.selectLimited(rowColumns(),
                                            u"contents WHERE id IN ("_s % placeholders(ids.size()) % u") ORDER BY id DESC"_s,
                                            kSearchRowLimit),
                    values, rows);
}

// Finds the row with the dialect's whole-value LIKE, where markReadByUrls() compares for equality,
// and writes becollect even if the row was read before.
StoreStatus ContentQueries::markRead(const QString &url)
{
    return execute(u"UPDATE contents SET becollect = 1 WHERE "_s % m_dialect.like(u"url", SqlDialect::Match::Whole),
                   {m_dialect.likeValue(url)});
}

StoreStatus ContentQueries::executeInBatches(const QString &statement, const QVariantList &values)
{
    // A mark of many rows takes the write lock in short slices, each its own transaction, with a
    // pause as long as the slice between them: the collector's writer stores its pages in the
    // gaps instead of waiting seconds for the whole mark. A failed slice leaves the slices
    // before it marked (they were asked for) and ends the mark with false.
    qsizetype sliceRows = kFirstMarkSlice;
    QElapsedTimer clock;
    // Without values the loop does not run and the call succeeds without opening a transaction.
    for (qsizetype start = 0; start < values.size();) {
        const QVariantList batch = values.mid(start, std::min<qsizetype>(sliceRows, kMarkBatch));
        clock.start();
        if (!beginWrite(m_db, m_dialect))
            return StoreStatus::failure(u"no write transaction: "_s % m_db.lastError().text());
        // The replacement works on a copy, so the "(?*)" is still there for the next slice. Three
        // values turn it into "(?, ?, ?)"; the mark count has to follow the batch, as the last
        // slice is usually shorter.
        const StoreStatus slice = execute(QString(statement).replace(u"(?*)"_s, u"("_s % placeholders(batch.size()) % u")"_s), batch);
        if (!slice.ok()) {
            rollbackWrite(m_db, m_dialect);
            return slice;
        }
        if (!commitWrite(m_db, m_dialect)) {
            const QString why = u"commit: "_s % m_db.lastError().text();
            rollbackWrite(m_db, m_dialect);
            return StoreStatus::failure(why);
        }
        start += batch.size();
        // The clock started before beginWrite(), so time spent waiting for the lock counts as well
        // and makes the next slice smaller. At least 1 ms is assumed, which avoids a division by
        // zero.
        const qint64 sliceMs = std::max<qint64>(1, clock.elapsed());
        // The next slice sized from this one's pace, to last about the target.
        sliceRows = std::clamp<qsizetype>(batch.size() * kMarkSliceTargetMs / sliceMs, kMinMarkSlice, kMarkBatch);
        if (start < values.size())
            QThread::msleep(std::clamp<unsigned long>(sliceMs, kMinMarkPauseMs, kMaxMarkPauseMs));
    }
    return StoreStatus::success();
}

StoreStatus ContentQueries::markReadByIds(const QList<qint64> &ids)
{
    QVariantList values;
    values.reserve(ids.size());
    for (qint64 id : ids)
        values.append(id);
    // Rows already read are left out, so repeating a mark that broke off rewrites only what was
    // not yet marked. markReadByUrls() does the same.
    return executeInBatches(u"UPDATE contents SET becollect = 1 WHERE becollect <> 1 AND id IN (?*)"_s, values);
}

StoreStatus ContentQueries::markReadByUrls(const QStringList &urls)
{
    QVariantList values;
    values.reserve(urls.size());
    for (const QString &url : urls)
        values.append(url);
    return executeInBatches(u"UPDATE contents SET becollect = 1 WHERE becollect <> 1 AND url IN (?*)"_s, values);
}

void ContentQueries::purgeEmptyCounts()
{
    // A failure is logged where the statement ran and goes no further: the rows are gone either
    // way, and a count left at zero only costs its line in the scope lookup.
    if (m_lookup == ScopeLookup::TopclassCounts)
        (void)execute(u"DELETE FROM topclass_counts WHERE total <= 0"_s, {});
}

// The condition is joined to the id limit with AND, so one with an OR at its top level would need
// parentheses. An empty condition means every row.
StoreStatus ContentQueries::deleteRows(const QString &condition, const QVariantList &values)
{
    const QString where = condition.isEmpty() ? QString() : u" WHERE "_s % condition;
    // One statement is one transaction, and the embedded database keeps all of it in the log
    // until it ends: a delete of millions of rows would grow the log to the size of the table.
    if (m_dialect.kind() != SqlDialect::Kind::Sqlite)
        return execute(u"DELETE FROM contents"_s % where, values);
    // The highest id at the start bounds the delete, so rows stored meanwhile with higher ids are
    // spared and the loop cannot chase a growing table. An empty table gives 0.
    const StoreResult<qint64> last = readCount(u"SELECT coalesce(max(id), 0) FROM contents"_s, {});
    if (!last.ok())
        return StoreStatus::failureOf(last);
    const QString batch = u"DELETE FROM contents WHERE id IN (SELECT id FROM contents"_s
        % (condition.isEmpty() ? u" WHERE id <= ?"_s : where % u" AND id <= ?"_s)
        % u" ORDER BY id LIMIT "_s % QString::number(kDeleteBatch) % u")"_s;
    QVariantList batchValues = values;
    // The id limit stands after the condition in the statement, so its value must come after the
    // condition's own.
    batchValues.append(last.value());
    while (true) {
        {
            BoundQuery query(m_db);
            if (!run(query, batch, batchValues))
                return StoreStatus::failure(query.reason());
            // A batch that is not full was the last: 12000 rows go as 5000, 5000 and 2000. With
            // exactly 10000 a third statement deletes nothing and ends the loop. The query's block
            // closes before the callback, which therefore finds no statement of this loop open.
            if (query.rowsAffected() < kDeleteBatch)
                return StoreStatus::success();
        }
        if (m_betweenDeleteBatches)
            m_betweenDeleteBatches();
    }
}

StoreStatus ContentQueries::deleteWhere(const QString &condition, const QVariantList &values)
{
    const StoreStatus deleted = deleteRows(condition, values);
    // After a failed delete the counts are left alone. Waiting until the last batch also matters
    // to deleteByName(), whose condition looks names up in topclass_counts again for each batch.
    if (deleted.ok())
        purgeEmptyCounts();
    return deleted;
}

StoreStatus ContentQueries::deleteUnread()
{
    return deleteWhere(u"becollect = 0"_s, {});
}

StoreStatus ContentQueries::deleteRead()
{
    return deleteWhere(u"becollect = 1"_s, {});
}

StoreStatus ContentQueries::deleteAll()
{
    return deleteWhere({}, {});
}

StoreStatus ContentQueries::deleteByName(const QString &name)
{
    const QString endsWith = m_dialect.like(u"topclass", SqlDialect::Match::EndsWith);
    // Tests the name against the distinct topclasses in the counts and then finds the rows by
    // equality, instead of running the LIKE over every row.
    if (m_lookup == ScopeLookup::TopclassCounts)
        return deleteWhere(u"topclass IN (SELECT topclass FROM topclass_counts WHERE "_s % endsWith % u")"_s,
                           {m_dialect.likeValue(name)});
    return deleteWhere(endsWith, {m_dialect.likeValue(name)});
}

// The time is stored as the text given; it does not pass through storedTime(), so an unreadable
// one is not refused here.
StoreStatus ContentQueries::insertArticleText(const QString &url, const QString &title, const QString &textValue,
                                       const QString &time, const QString &editor)
{
    return execute(u"INSERT INTO contents1 (url, title, contents, thetime, editor) VALUES (?, ?, ?, ?, ?)"_s,
                   {text(url), text(title), text(textValue), text(time), text(editor)});
}

bool ContentQueries::titleIndexComplete()
{
    // Only a positive answer is remembered. Until the index is complete, each call asks the
    // database again.
    if (!m_titleIndexComplete)
        m_titleIndexComplete = m_titleIndex->isComplete(m_db);
    return m_titleIndexComplete;
}

const TitleIndex *ContentQueries::searchableTitleIndex()
{
    // The pointer stays owned by this object and must not be kept beyond its life.
    return m_titleLookup == TitleLookup::TitleIndex && titleIndexComplete() ? m_titleIndex.get() : nullptr;
}

TitleIndexProgress ContentQueries::buildTitleIndexStep(const TitleIndexProgress &previous)
{
    // Without the index (SQL Server, a login that may not add it) there is nothing to build:
    // searches scan the titles.
    if (m_titleLookup != TitleLookup::TitleIndex) {
        // The caller's progress is handed back with its other fields unchanged; complete and idle
        // tell it that no further step is needed.
        TitleIndexProgress progress = previous;
        progress.complete = true;
        progress.idle = true;
        return progress;
    }
    return m_titleIndex->buildStep(m_db, previous);
}

TitleIndexCheck ContentQueries::checkTitleIndex()
{
    return m_titleIndex->check(m_db);
}

} // namespace tarvic
