/*
 * Keeps the alert weights stored with the articles in step with the keyword list, and finds the
 * newest alert rows while that work is under way. One row of alert_marks holds the list's
 * signature and an id: rows from that id up carry weights of the list or -1, rows below it may
 * still carry older ones. The marker's thread calls AlertMarking::step() repeatedly, and a step
 * that writes changes the weights and that row in one transaction. Searches read the same row
 * first to learn which weights count and which titles they must match themselves.
 */
#include "alertmarks.h"

#include "boundstatement.h"
#include "contentstore.h"
#include "core/alerts/keywordlistwatch.h"
#include "schema.h"
#include "sqldialect.h"
#include "storelog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

constexpr int kScanBatch = kAlertScanBatch;

bool isPgsql(const SqlDialect &dialect)
{
    return dialect.kind() == SqlDialect::Kind::Pgsql;
}

// A failed query and a missing row both give a state with valid false, so callers cannot tell them
// apart here. With a dialect passed in, PostgreSQL also locks the row until the transaction ends,
// which makes marking steps of several programs take turns.
AlertMarkState readState(QSqlDatabase &db, const SqlDialect *forUpdateOn)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QString statement = u"SELECT keywords, marked_below FROM alert_marks WHERE id = 1"_s;
    if (forUpdateOn && isPgsql(*forUpdateOn))
        statement += u" FOR UPDATE"_s;
    if (!query.exec(statement) || !query.next())
        return {};
    return {true, query.value(0).toString(), query.value(1).toLongLong()};
}

// One snapshot for the statements of a search: a re-marking step committed between them would
// otherwise be seen half.
bool beginRead(QSqlDatabase &db, const SqlDialect &dialect)
{
    switch (dialect.kind()) {
    case SqlDialect::Kind::Sqlite: return QSqlQuery(db).exec(u"BEGIN"_s);
    case SqlDialect::Kind::Pgsql:
        // PostgreSQL accepts a new isolation level only before the transaction's first query, so
        // this has to run ahead of the reads.
        return db.transaction() && QSqlQuery(db).exec(u"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"_s);
    case SqlDialect::Kind::Mssql: return false; // statement by statement
    }
    return false;
}

// Takes the result of beginRead(): where that was false the statements ran one by one and there is
// nothing to end.
void endRead(QSqlDatabase &db, const SqlDialect &dialect, bool began)
{
    if (!began)
        return;
    if (dialect.kind() == SqlDialect::Kind::Sqlite)
        QSqlQuery(db).exec(u"COMMIT"_s);
    else
        db.commit();
}

struct TitleRow {
    qint64 id = 0;
    QString title;
};

// Appends to `rows`. next() returns false at the end of the rows and also when reading breaks off,
// so readAll() decides between the two; after a failure `rows` may hold a part of the result.
bool readTitles(QSqlDatabase &db, const QString &statement, const QVariantList &values, QList<TitleRow> &rows,
                QString &why)
{
    BoundQuery query(db);
    if (query.exec(statement, values)) {
        while (query.next())
            rows.append({query.value(0).toLongLong(), query.value(1).toString()});
        if (query.readAll())
            return true;
    }
    why = query.reason();
    return false;
}

bool readIds(QSqlDatabase &db, const QString &statement, const QVariantList &values, QList<qint64> &ids, QString &why)
{
    BoundQuery query(db);
    if (query.exec(statement, values)) {
        while (query.next())
            ids.append(query.value(0).toLongLong());
        if (query.readAll())
            return true;
    }
    why = query.reason();
    return false;
}

// The titles below `below` (0: from the newest row) newest first, a batch at a time, until
// `ids` holds `limit` alert rows or the table ends.
bool scanTitles(QSqlDatabase &db, const SqlDialect &dialect, const std::function<bool(const QString &)> &isAlert,
                qint64 below, int limit, QList<qint64> &ids, QString &why)
{
    // Entries already in `ids` count towards the limit, so a caller can pass a partly filled list
    // and have it topped up. With 12000 rows and few alerts the table is read as 5000, 5000 and
    // 2000 rows.
    while (ids.size() < limit) {
        QList<TitleRow> rows;
        const QString rest = below > 0 ? u"contents WHERE id < ? ORDER BY id DESC"_s : u"contents ORDER BY id DESC"_s;
        if (!readTitles(db, dialect.selectLimited(u"id, title"_s, rest, kScanBatch),
                        below > 0 ? QVariantList{below} : QVariantList{}, rows, why))
            return false;
        for (const TitleRow &row : std::as_const(rows)) {
            if (isAlert(row.title)) {
                ids.append(row.id);
                if (ids.size() == limit)
                    return true;
            }
        }
        // A short batch was the last one. This also catches the empty batch after a table of
        // exactly 10000 rows, for which constLast() below would have no element.
        if (rows.size() < kScanBatch)
            return true;
        // Continuing from an id instead of an offset keeps the batches from overlapping when new
        // rows arrive on top.
        below = rows.constLast().id;
    }
    return true;
}

} // namespace

AlertMarkState readAlertMarkState(QSqlDatabase &db)
{
    return readState(db, nullptr);
}

// The text has two placeholders, and the insert must bind the signature first and the weight
// second. If alert_marks has no row the comparison yields NULL, so the ELSE branch stores -1.
QString alertInsertValue(const SqlDialect &dialect)
{
    const QString keywords = isPgsql(dialect) ? u"CAST(? AS text)"_s : u"?"_s;
    const QString weight = isPgsql(dialect) ? u"CAST(? AS integer)"_s : u"?"_s;
    return u"CASE WHEN (SELECT keywords FROM alert_marks WHERE id = 1) = "_s % keywords % u" THEN "_s % weight
           % u" ELSE -1 END"_s;
}

// Works in up to three passes: marked rows by their weight, rows with -1 by their title, then rows
// below the mark by their title. If the marks follow another list, or `keywords` is empty, only
// the title scan runs, from the newest row. `ids` is expected to be empty on entry.
bool newestAlertIds(QSqlDatabase &db, const SqlDialect &dialect, const std::function<bool(const QString &)> &isAlert,
                    const QString &keywords, int limit, QList<qint64> &ids, QString &why)
{
    const bool inTransaction = beginRead(db, dialect);
    const AlertMarkState state = readAlertMarkState(db);
    qint64 scanBelow = 0;
    bool ok = true;
    if (state.valid && !keywords.isEmpty() && state.keywords == keywords) {
        // From marked_below up the marks follow this list: its alert rows by the index, and
        // the few rows stored under another list matched here.
        ok = readIds(db,
                     dialect.selectLimited(u"id"_s, u"contents WHERE alert > 0 AND id >= ? ORDER BY id DESC"_s, limit),
                     {state.markedBelow}, ids, why);
        // Once the index has filled the limit, an unmarked row older than the last id found cannot
        // enter the list. With limit 3, ids 90, 80, 70 and a mark at 40, only unmarked rows from
        // 70 up are read.
        const qint64 floor = ids.size() == limit ? ids.constLast() : state.markedBelow;
        QList<TitleRow> unmarked;
        ok = ok && readTitles(db, u"SELECT id, title FROM contents WHERE alert < 0 AND id >= ? ORDER BY id DESC"_s,
                              {floor}, unmarked, why);
        for (const TitleRow &row : std::as_const(unmarked)) {
            if (isAlert(row.title))
                ids.append(row.id);
        }
        // The two reads select alert > 0 and alert < 0, so no id appears twice; sorting merges
        // them before the oldest surplus is cut off.
        std::sort(ids.begin(), ids.end(), std::greater<>());
        if (ids.size() > limit)
            ids.resize(limit);
        scanBelow = state.markedBelow;
        // A mark of 1 or less leaves no rows to scan. Passing 0 on would also mean "from the
        // newest row" to scanTitles(), which would list the same rows a second time.
        if (ids.size() == limit || scanBelow <= 1) {
            endRead(db, dialect, inTransaction);
            return ok;
        }
    } else if (state.valid && !keywords.isEmpty()) {
        qCDebug(lcStore) << "alert marks follow another keyword list: the titles are matched";
    }
    ok = ok && scanTitles(db, dialect, isAlert, scanBelow, limit, ids, why);
    endRead(db, dialect, inTransaction);
    return ok;
}

// Completeness needs three things: the recorded signature equals `keywords`, no row lies below the
// mark, and no row holds a negative weight. An empty signature counts as not complete.
StoreResult<bool> alertMarksComplete(QSqlDatabase &db, const QString &keywords)
{
    BoundQuery mark(db);
    if (!mark.exec(u"SELECT keywords, marked_below FROM alert_marks WHERE id = 1"_s))
        return StoreResult<bool>::failure(mark.reason());
    if (!mark.next()) {
        // Without a row the answer is "not complete", but only if the read ended normally; a
        // broken read is passed on as a failure.
        if (!mark.readAll())
            return StoreResult<bool>::failure(mark.reason());
        return StoreResult<bool>::success(false);
    }
    if (keywords.isEmpty() || mark.value(0).toString() != keywords)
        return StoreResult<bool>::success(false);
    // Each probe stops at its first row: whether any row is left below the mark, or unmarked.
    const auto anyRow = [&db](const QString &statement, const QVariantList &values) -> StoreResult<bool> {
        BoundQuery probe(db);
        if (!probe.exec(statement, values))
            return StoreResult<bool>::failure(probe.reason());
        if (probe.next())
            return StoreResult<bool>::success(true);
        return probe.readAll() ? StoreResult<bool>::success(false) : StoreResult<bool>::failure(probe.reason());
    };
    for (const auto &[statement, values] :
         {std::pair{u"SELECT 1 FROM contents WHERE id < ? LIMIT 1"_s, QVariantList{mark.value(1)}},
          std::pair{u"SELECT 1 FROM contents WHERE alert < 0 LIMIT 1"_s, QVariantList{}}}) {
        const StoreResult<bool> found = anyRow(statement, values);
        // The answer is turned round here: a row found by a probe means the marks are not
        // complete, while a failed probe is returned as the failure it is.
        if (!found.ok() || found.value())
            return found.ok() ? StoreResult<bool>::success(false) : found;
    }
    return StoreResult<bool>::success(true);
}

// A step does one of four things: it finds the marks complete with reads alone, records a new
// list, marks the next rows below the mark, or, when none are left there, marks rows stored with
// -1. Call it repeatedly on the same object, since done and total add up across calls.
AlertMarkProgress AlertMarking::step(QSqlDatabase &db, const SqlDialect &dialect, const KeywordMatcher &matcher,
                                     int batch)
{
    // These two describe the current step only, while the counts carry over from the steps before.
    m_progress.failed = false;
    m_progress.switched = false;
    const QString keywords = matcher.signature();
    QString why;
    // The rollback undoes weights and mark together, so the next step finds the table as the last
    // commit left it.
    const auto fail = [&](const QString &reason) {
        rollbackWrite(db, dialect);
        qCWarning(lcStore) << "an alert marking step failed:" << reason;
        m_progress.failed = true;
        return m_progress;
    };
    const auto exec = [&](const QString &statement, const QVariantList &values, QSqlQuery *result = nullptr) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // PostgreSQL prepares no LOCK: statements without values run as they are.
        if (!(values.isEmpty() ? query.exec(statement) : execBound(query, statement, values))) {
            why = query.lastError().text();
            return false;
        }
        if (result)
            *result = std::move(query);
        return true;
    };

    // Most steps find nothing to do: a read says so without taking the write lock that the
    // collectors' inserts wait for.
    if (m_keywords == keywords) {
        const StoreResult<bool> complete = alertMarksComplete(db, keywords);
        if (complete.ok() && complete.value()) {
            m_progress.complete = true;
            return m_progress;
        }
    }
    if (!beginWrite(db, dialect))
        return fail(u"no write transaction: "_s % db.lastError().text());
    // The state is read again under the write transaction, because another program may have
    // changed it since the check above.
    AlertMarkState state = readState(db, &dialect);
    if (!state.valid)
        return fail(u"the alert marks cannot be read"_s);

    if (state.keywords != keywords) {
        // Every row stored so far is to be marked again. On PostgreSQL the inserts running now
        // read the old list: the table lock waits for them, so their rows fall below the mark.
        if (isPgsql(dialect) && !exec(u"LOCK TABLE contents IN SHARE MODE"_s, {}))
            return fail(why);
        if (dialect.kind() == SqlDialect::Kind::Mssql
            && !exec(u"SELECT TOP 0 id FROM contents WITH (TABLOCK, HOLDLOCK)"_s, {}))
            return fail(why);
        // The new mark lies just above the highest id: with a highest id of 500 it is 501, and in
        // an empty table it is 1. The lock has to be held before max(id) is taken, or a row
        // inserted with the old list's weight could land above the mark and pass as marked.
        if (!exec(u"UPDATE alert_marks SET keywords = ?, marked_below = (SELECT coalesce(max(id), 0) + 1 FROM contents) "
                  u"WHERE id = 1"_s,
                  {keywords}))
            return fail(why);
        // The database computed the mark, so it is read back to count the rows below it.
        state = readState(db, nullptr);
        QSqlQuery count;
        if (!state.valid || !exec(u"SELECT count(*) FROM contents WHERE id < ?"_s, {state.markedBelow}, &count)
            || !count.next())
            return fail(why);
        const qint64 total = count.value(0).toLongLong();
        // Releases the count's statement so that no open result is left when the transaction
        // commits.
        count = QSqlQuery();
        if (!commitWrite(db, dialect))
            return fail(u"commit: "_s % db.lastError().text());
        // Set only after the commit: if it fails, m_keywords still names the earlier list and the
        // next step starts over from the stored state.
        m_keywords = keywords;
        m_progress = {};
        m_progress.total = total;
        m_progress.switched = true;
        m_progress.complete = total == 0;
        return m_progress;
    }
    if (m_keywords != keywords) {
        // Another program recorded the list: this walk continues where the marks stand.
        QSqlQuery count;
        if (!exec(u"SELECT count(*) FROM contents WHERE id < ?"_s, {state.markedBelow}, &count) || !count.next())
            return fail(why);
        m_keywords = keywords;
        m_progress = {};
        m_progress.total = count.value(0).toLongLong();
    }

    struct Row {
        qint64 id;
        QString title;
        // Kept as a QVariant because a NULL weight must stay distinct from a stored 0.
        QVariant alert;
    };
    const auto readRows = [&](const QString &statement, const QVariantList &values, QList<Row> &rows) {
        QSqlQuery query;
        if (!exec(statement, values, &query))
            return false;
        while (query.next())
            rows.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2)});
        // next() also returns false on an error, and a cut-off batch taken for a whole one could
        // end the walk too early.
        return query.lastError().type() == QSqlError::NoError;
    };
    QList<Row> walked;
    if (!readRows(dialect.selectLimited(u"id, title, alert"_s, u"contents WHERE id < ? ORDER BY id DESC"_s, batch),
                  {state.markedBelow}, walked))
        return fail(why);
    // Rows stored with -1 above the mark are looked for only when nothing is left below it. Other
    // programs can add such rows at any time while they use another list.
    QList<Row> unmarked;
    if (walked.isEmpty()
        && !readRows(dialect.selectLimited(u"id, title, alert"_s, u"contents WHERE alert < 0 AND id >= ? ORDER BY id"_s,
                                           batch),
                     {state.markedBelow}, unmarked))
        return fail(why);

    QSqlQuery update(db);
    if (!update.prepare(u"UPDATE contents SET alert = ? WHERE id = ?"_s))
        return fail(update.lastError().text());
    for (const QList<Row> *rows : {&walked, &unmarked}) {
        for (const Row &row : *rows) {
            const int weight = matcher.alertWeight(row.title);
            // A row whose weight stays the same is not written, which keeps the transaction short
            // when a new list changes few titles.
            if (!row.alert.isNull() && row.alert.toInt() == weight)
                continue;
            update.bindValue(0, weight);
            update.bindValue(1, row.id);
            if (!update.exec())
                return fail(update.lastError().text());
        }
    }
    update = QSqlQuery();
    // The batch is sorted downwards, so its last id is the new mark. From a mark of 5001 with no
    // gaps, a batch of 2000 covers 5000 to 3001 and the mark becomes 3001. The added condition
    // lets the mark only move down here.
    if (!walked.isEmpty()
        && !exec(u"UPDATE alert_marks SET marked_below = ? WHERE id = 1 AND marked_below > ?"_s,
                 {walked.constLast().id, walked.constLast().id}))
        return fail(why);
    if (!commitWrite(db, dialect))
        return fail(u"commit: "_s % db.lastError().text());
    m_progress.done += walked.size();
    // Rows can differ from the count taken at the start, so the total is raised rather than
    // letting done exceed it.
    m_progress.total = std::max(m_progress.total, m_progress.done);
    // A full batch of unmarked rows may have more behind it, so completeness is left to a later
    // step.
    m_progress.complete = walked.isEmpty() && unmarked.size() < batch;
    return m_progress;
}

AlertMarker::AlertMarker(ConfigDir configDir, PasswordProtector protector, ProgressReport report)
    : m_configDir(std::move(configDir))
    , m_protector(std::move(protector))
    , m_report(std::move(report))
    , m_run(QStringLiteral("alert-marker"))
{
}

AlertMarker::~AlertMarker()
{
    // run() uses the directory, the protector and the report callback, so it is told to stop
    // before these members go.
    stop();
}

void AlertMarker::start()
{
    m_run.start([this] { run(); });
}

void AlertMarker::stop()
{
    m_run.stop();
}

// The outer loop opens the store and the inner one takes steps until one fails. `marking` and
// `last` live outside both, so the progress counts survive a reopening of the store.
void AlertMarker::run()
{
    using namespace std::chrono_literals;
    const std::shared_ptr<KeywordListWatch> watch = KeywordListWatch::forFile(m_configDir.keywordFile());
    AlertMarking marking;
    AlertMarkProgress last;
    bool reported = false;
    while (true) {
        {
            // The block closes the store before the ten-second wait below, and each new attempt
            // starts with a fresh one.
            ContentStore store(m_configDir, m_protector);
            if (store.open() && !store.isReadOnly()) {
                while (true) {
                    // Looked at before every step: a change of keyword.xml restarts the walk.
                    const KeywordMatcher matcher = watch->current();
                    AlertMarkProgress progress;
                    const bool ok = store.useConnection(true, [&](QSqlDatabase &db, const SqlDialect &dialect) {
                        // A database without readable marks ends the inner loop like a failed
                        // step, so it is looked at again after the long pause.
                        if (!readAlertMarkState(db).valid)
                            return false;
                        progress = marking.step(db, dialect, matcher);
                        return !progress.failed;
                    });
                    if (!ok)
                        break;
                    if (progress.switched)
                        qCInfo(lcStore) << "the keyword list changed: the alert weights of" << progress.total
                                        << "rows are marked again";
                    else if (progress.complete && !last.complete && progress.total > 0)
                        qCInfo(lcStore) << "the alert weights of the rows stored before are marked";
                    // The report runs on the marker's thread. It is called for the first step and
                    // then only on a change, so the looks taken every second while idle stay
                    // silent.
                    const bool changed = !reported || progress.switched || progress.done != last.done
                        || progress.complete != last.complete;
                    if (m_report && changed)
                        m_report(progress);
                    reported = true;
                    last = progress;
                    store.checkpoint(ContentStore::kLongWriteLogLimit);
                    // A false result means the marker is being stopped, so the thread ends between
                    // steps and not inside a transaction. At 2000 rows a step, 100000 rows take 50
                    // steps and about one second of pauses.
                    if (!m_run.pause(progress.complete ? 1s : 20ms))
                        return;
                }
                qCInfo(lcStore) << "an alert marking step failed; it is tried again later";
            } else if (store.isOpen()) {
                return; // a newer program's database: nothing is written
            }
        }
        if (!m_run.pause(10s))
            return;
    }
}

} // namespace tarvic
