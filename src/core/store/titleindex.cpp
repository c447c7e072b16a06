#include "titleindex.h"

#include "boundstatement.h"
#include "schema.h"
#include "serverlock.h"
#include "sqldialect.h"
#include "storelog.h"

#include <QSqlRecord>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

const QString kSection = u"titleindex"_s;

// Titles longer than this reach past the schema's pair positions (title_gram_positions) and are
// looked at through the partial index contents_long_titles, whose condition has the same number.
// It stays a literal in the statement: SQLite uses a partial index only for the very condition.
constexpr int kLongTitleLength = 4097;

bool runStatements(QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &statement : statements) {
        BoundQuery query(db);
        if (!query.exec(statement))
            return false;
    }
    return true;
}

// The first column of the first row, or an invalid value when the statement failed or gave none
// (then `why`, when given, holds the reason). Not logged: most callers probe for what may be
// missing (an index not installed yet), and the others log the reason with what it cost.
QVariant firstValue(QSqlDatabase &db, const QString &statement, const QVariantList &values = {},
                    QString *why = nullptr)
{
    BoundQuery query(db, BoundQuery::Failures::Expected);
    QVariant first;
    if (!query.exec(statement, values, first) && why)
        *why = query.reason();
    return first;
}

// The first row, or an empty record when the statement failed (logged) or gave none.
QSqlRecord firstRow(QSqlDatabase &db, const QString &statement, const QVariantList &values)
{
    BoundQuery query(db);
    if (!query.exec(statement, values) || !query.next())
        return {};
    return query.query().record();
}

// Embedded database: a contentless FTS5 table of character-pair tokens kept by triggers, and a
// mark below which the rows that were there before the index still wait for the builder.
class SqliteTitleIndex final : public TitleIndex {
public:
    explicit SqliteTitleIndex(const SqlDialect &dialect)
        : m_dialect(dialect)
    {
    }

    bool isInstalled(QSqlDatabase &db) const override
    {
        return tableExists(db, m_dialect, u"title_index_pending"_s);
    }

    bool install(QSqlDatabase &db) const override
    {
        return runStatements(db, SchemaScript::fromResource(m_dialect.schemaResource()).statements(kSection));
    }

    bool isComplete(QSqlDatabase &db) const override
    {
        return firstValue(db, u"SELECT 1 FROM title_index_state AS s "
                              u"WHERE NOT EXISTS (SELECT 1 FROM contents WHERE id < s.indexed_from)"_s)
            .isValid();
    }

    bool searchStatement(QSqlDatabase &db, const QString &word, const QString &columns, int limit,
                         QString &statement, QVariantList &values) const override
    {
        // The word's pairs folded by the same lower() as the titles' pairs, each a quoted token:
        // the index then holds every row whose folded title holds all of them.
        const QVariant tokens = firstValue(
            db, u"SELECT group_concat('\"' || "_s % gramToken(u"w.l"_s) % u" || '\"', ' ') "
                u"FROM title_gram_positions, (SELECT lower(?) AS l) AS w WHERE n < length(w.l)"_s,
            {word});
        if (!tokens.isValid() || tokens.toString().isEmpty())
            return false;
        const QString limitText = QString::number(limit);
        const QString like = m_dialect.like(u"c.title", SqlDialect::Match::Contains);
        // Walks the candidates newest first and stops at the limit; the rows still queued and the
        // few titles too long for the pairs index are looked at on their own.
        statement = u"SELECT "_s % columns % u" FROM contents WHERE id IN ("
                    u"SELECT id FROM (SELECT t.rowid AS id FROM title_index AS t CROSS JOIN contents AS c "
                    u"ON c.id = t.rowid WHERE t.title_index MATCH ? AND "_s
                    % like % u" ORDER BY t.rowid DESC LIMIT "_s % limitText
                    % u") UNION ALL SELECT id FROM (SELECT c.id AS id FROM title_index_pending AS p "
                      u"CROSS JOIN contents AS c ON c.id = p.id WHERE "_s
                    % like % u" ORDER BY p.id DESC LIMIT "_s % limitText
                    % u") UNION ALL SELECT id FROM (SELECT c.id AS id FROM contents AS c WHERE length(c.title) > "_s
                    % QString::number(kLongTitleLength) % u" AND "_s
                    % like % u" ORDER BY c.id DESC LIMIT "_s % limitText % u")) ORDER BY id DESC LIMIT "_s
                    % limitText;
        const QString value = m_dialect.likeValue(word);
        values = {tokens.toString(), value, value, value};
        return true;
    }

    bool narrow(QSqlDatabase &db, const QList<QStringList> &groups, qint64 cap, TitleNarrowing &narrowing) const override
    {
        // One full-text expression: the groups joined by AND, the words of a group by OR, the
        // pairs of a word all required.
        QStringList expression;
        for (const QStringList &group : groups) {
            QStringList words;
            for (const QString &word : group) {
                const QVariant tokens = firstValue(
                    db, u"SELECT group_concat('\"' || "_s % gramToken(u"w.l"_s) % u" || '\"', ' ') "
                        u"FROM title_gram_positions, (SELECT lower(?) AS l) AS w WHERE n < length(w.l)"_s,
                    {word});
                if (word.toUcs4().size() < 2 || !tokens.isValid() || tokens.toString().isEmpty()) {
                    words.clear();
                    break;
                }
                words.append(u"("_s % tokens.toString() % u")"_s);
            }
            if (!words.isEmpty())
                expression.append(u"("_s % words.join(u" OR "_s) % u")"_s);
        }
        if (expression.isEmpty())
            return false;
        const QString match = expression.join(u" AND "_s);
        const QVariant candidates = firstValue(
            db, u"SELECT count(*) FROM (SELECT rowid FROM title_index WHERE title_index MATCH ? LIMIT "_s
                    % QString::number(cap + 1) % u")"_s,
            {match});
        if (!candidates.isValid() || candidates.toLongLong() > cap)
            return false;
        // The rows still queued and the titles too long for the pairs are candidates too.
        // CROSS JOIN keeps the candidates as the outer loop.
        narrowing.from = u"(SELECT rowid AS candidate_id FROM title_index WHERE title_index MATCH ? "
                         u"UNION SELECT id FROM title_index_pending "
                         u"UNION SELECT id FROM contents WHERE length(title) > "_s
            % QString::number(kLongTitleLength)
            % u") AS candidates CROSS JOIN contents ON contents.id = candidates.candidate_id"_s;
        narrowing.fromValues = {match};
        return true;
    }

    TitleIndexProgress buildStep(QSqlDatabase &db, const TitleIndexProgress &previous) const override
    {
        TitleIndexProgress progress = previous;
        progress.failed = false;
        QString why;
        if (progress.total == 0 && progress.done == 0 && !progress.complete) {
            const QVariant waiting = firstValue(
                db, u"SELECT count(*) FROM contents WHERE id < (SELECT indexed_from FROM title_index_state)"_s, {}, &why);
            if (!waiting.isValid())
                return failed(progress, why);
            progress.total = waiting.toLongLong();
        }
        // One short write transaction per batch: the crawl's writers wait for one batch at most.
        if (!beginWrite(db, m_dialect))
            return failed(progress, u"no write transaction"_s);
        const QVariant queuedUpTo = firstValue(
            db, u"SELECT coalesce(max(id), 0) FROM (SELECT id FROM title_index_pending ORDER BY id LIMIT "_s
                    % QString::number(kBatchRows) % u")"_s, {}, &why);
        const QVariant from = queuedUpTo.isValid() ? firstValue(db, u"SELECT indexed_from FROM title_index_state"_s, {}, &why)
                                                   : QVariant();
        const QVariant lowest = from.isValid()
            ? firstValue(db, u"SELECT coalesce(min(id), 0) FROM (SELECT id FROM contents WHERE id < ? ORDER BY id DESC LIMIT "_s
                                 % QString::number(kBatchRows) % u")"_s,
                         {from}, &why)
            : QVariant();
        if (!queuedUpTo.isValid() || !from.isValid() || !lowest.isValid()) {
            rollbackWrite(db, m_dialect);
            return failed(progress, why);
        }
        // Row ids start at 1: 0 says there is none.
        const bool queued = queuedUpTo.toLongLong() > 0;
        const bool older = lowest.toLongLong() > 0;
        BoundQuery fill(db);
        BoundQuery forget(db);
        bool done = true;
        qint64 backfilled = 0;
        if (queued) {
            // CROSS JOIN keeps the queue as the outer loop: the planner, left alone, may walk
            // every row of contents instead.
            done = fill.exec(
                            u"INSERT INTO title_index (rowid, grams) SELECT c.id, "_s % gramsOf(u"c.title"_s)
                                % u" FROM title_index_pending AS p CROSS JOIN contents AS c ON c.id = p.id "
                                  u"WHERE p.id <= ? AND length(c.title) >= 2"_s,
                            {queuedUpTo})
                && forget.exec(u"DELETE FROM title_index_pending WHERE id <= ?"_s, {queuedUpTo});
        } else if (older) {
            const QVariant rows = firstValue(db, u"SELECT count(*) FROM contents WHERE id >= ? AND id < ?"_s,
                                             {lowest, from}, &why);
            backfilled = rows.toLongLong();
            done = rows.isValid()
                && fill.exec(
                            u"INSERT INTO title_index (rowid, grams) SELECT c.id, "_s % gramsOf(u"c.title"_s)
                                % u" FROM contents AS c WHERE c.id >= ? AND c.id < ? AND length(c.title) >= 2"_s,
                            {lowest, from})
                && forget.exec(u"UPDATE title_index_state SET indexed_from = ?"_s, {lowest});
        }
        if (done && !commitWrite(db, m_dialect)) {
            done = false;
            why = u"the batch could not be committed"_s;
        }
        if (!done) {
            // The statement that failed is the last one run; the earlier ones succeeded.
            for (const BoundQuery *query : {&forget, &fill}) {
                if (why.isEmpty())
                    why = query->reason();
            }
            rollbackWrite(db, m_dialect);
            return failed(progress, why);
        }
        progress.done += backfilled;
        progress.total = std::max(progress.total, progress.done);
        // Complete once the older rows are in; the queue is drained whenever there is one.
        progress.complete = progress.complete || (!queued && !older);
        progress.idle = !queued && !older;
        return progress;
    }

    TitleIndexCheck check(QSqlDatabase &db) const override
    {
        if (!isInstalled(db))
            return {false, u"the title index is not installed"_s};
        // The index's own structure; a statement of its own, since it takes the write lock.
        if (!BoundQuery(db).exec(u"INSERT INTO title_index (title_index) VALUES ('integrity-check')"_s))
            return {false, u"the title index is damaged (integrity-check failed)"_s};
        dropCheckTables(db);
        if (!BoundQuery(db).exec(u"CREATE VIRTUAL TABLE temp.title_index_terms USING fts5vocab(main, title_index, row)"_s))
            return {false, u"the title index's terms cannot be read"_s};
        // The comparison reads one snapshot: the crawl's rows and the builder's steps that land
        // meanwhile would otherwise be in one side and not the other. It holds no write lock
        // (the tables it makes are in the temporary database), so collection goes on.
        if (!BoundQuery(db).exec(u"BEGIN"_s)) {
            dropCheckTables(db);
            return {false, u"the title index could not be compared with the rows"_s};
        }
        const TitleIndexCheck result = compare(db);
        // A read ends the same whether or not its commit answers.
        (void)BoundQuery(db).exec(u"COMMIT"_s);
        dropCheckTables(db);
        return result;
    }

private:
    static constexpr int kBatchRows = 4000;

    // The tokens of a title, as the triggers make them.
    static QString gramsOf(const QString &title)
    {
        return u"(SELECT group_concat("_s % gramToken(u"lower("_s % title % u")"_s)
               % u", ' ') FROM title_gram_positions WHERE n < length("_s % title % u"))"_s;
    }

    // The token of the pair at position n of the folded text `folded` (as the triggers make it).
    static QString gramToken(const QString &folded)
    {
        return u"printf('%x', unicode(substr("_s % folded % u", n, 1)) * 1114112 + unicode(substr("_s % folded
               % u", n + 1, 1)))"_s;
    }

    // The index against the rows, inside the caller's read transaction.
    static TitleIndexCheck compare(QSqlDatabase &db)
    {
        // Every pair with the number of rows holding it, from the rows and from the index: a row
        // missing from the index, left in it after its deletion or indexed with the wrong title
        // shows as a difference.
        if (!BoundQuery(db).exec(
                u"CREATE TEMP TABLE title_index_expected AS SELECT "_s % gramToken(u"lower(c.title)"_s)
                % u" AS term, count(DISTINCT c.id) AS doc FROM contents AS c, title_gram_positions "
                  u"WHERE n < length(c.title) AND length(c.title) >= 2 "
                  u"AND c.id >= (SELECT indexed_from FROM title_index_state) "
                  u"AND c.id NOT IN (SELECT id FROM title_index_pending) GROUP BY term"_s))
            return {false, u"the title index could not be compared with the rows"_s};
        const QVariant differences = firstValue(
            db, u"SELECT (SELECT count(*) FROM (SELECT term, doc FROM temp.title_index_terms "
                u"EXCEPT SELECT term, doc FROM temp.title_index_expected)) + "
                u"(SELECT count(*) FROM (SELECT term, doc FROM temp.title_index_expected "
                u"EXCEPT SELECT term, doc FROM temp.title_index_terms))"_s);
        const QVariant waiting = firstValue(
            db, u"SELECT count(*) FROM contents WHERE id < (SELECT indexed_from FROM title_index_state)"_s);
        const QVariant orphans = firstValue(
            db, u"SELECT count(*) FROM title_index_pending WHERE id NOT IN (SELECT id FROM contents)"_s);
        if (orphans.toLongLong() != 0)
            return {false, u"the title index queue holds %1 rows that are gone"_s.arg(orphans.toLongLong())};
        if (!differences.isValid() || !waiting.isValid())
            return {false, u"the title index could not be compared with the rows"_s};
        if (differences.toLongLong() != 0)
            return {false, u"the title index differs from the rows in %1 character pairs"_s.arg(differences.toLongLong())};
        if (waiting.toLongLong() != 0)
            return {true, u"the title index agrees with the rows; %1 older rows are still to be indexed"_s.arg(
                              waiting.toLongLong())};
        return {true, u"the title index agrees with the rows"_s};
    }

    static void dropCheckTables(QSqlDatabase &db)
    {
        // Temporary tables go with the connection anyway; a failed drop is logged and left.
        (void)BoundQuery(db).exec(u"DROP TABLE IF EXISTS temp.title_index_terms"_s);
        (void)BoundQuery(db).exec(u"DROP TABLE IF EXISTS temp.title_index_expected"_s);
    }

    static TitleIndexProgress failed(TitleIndexProgress progress, const QString &why)
    {
        qCWarning(lcStore) << "title index step failed:" << (why.isEmpty() ? u"no reason given"_s : why);
        progress.failed = true;
        return progress;
    }

    const SqlDialect &m_dialect;
};

// PostgreSQL: a GIN index over title_bigrams(title), which the server keeps itself.
class PgsqlTitleIndex final : public TitleIndex {
public:
    explicit PgsqlTitleIndex(const SqlDialect &dialect)
        : m_dialect(dialect)
    {
    }

    bool isInstalled(QSqlDatabase &db) const override
    {
        // A filled table without the index waits for the builder; an empty one gets it at once.
        return firstValue(db, u"SELECT 1 WHERE to_regprocedure('title_bigrams(text)') IS NOT NULL AND "
                              u"(to_regclass('contents_title_bigrams') IS NOT NULL OR EXISTS (SELECT 1 FROM contents))"_s)
            .isValid();
    }

    bool install(QSqlDatabase &db) const override
    {
        if (!runStatements(db, SchemaScript::fromResource(m_dialect.schemaResource()).statements(kSection)))
            return false;
        // An empty table is indexed at once; a filled one by the builder, beside the station.
        if (firstValue(db, u"SELECT 1 FROM contents LIMIT 1"_s).isValid())
            return true;
        return runStatements(db, {createIndex(false)});
    }

    bool isComplete(QSqlDatabase &db) const override
    {
        return firstValue(db, u"SELECT 1 FROM pg_index WHERE indexrelid = to_regclass('contents_title_bigrams') "
                              u"AND indisvalid AND indisready"_s)
            .isValid();
    }

    bool searchStatement(QSqlDatabase &db, const QString &word, const QString &columns, int limit,
                         QString &statement, QVariantList &values) const override
    {
        // Two ways to the newest matches. Reading the newest rows until `limit` of them match
        // costs about limit / share rows, whatever the size of the table; the index fetches
        // every match (share × rows) and sorts them. How often the word occurs among the newest
        // rows decides; either way the rows are those of the plain statement.
        const QString like = m_dialect.like(u"title", SqlDialect::Match::Contains);
        QVariantList recentValues;
        const QString recentTest = quickContains(word, recentValues);
        const QString limitText = QString::number(limit);

        QVariantList sampleValues = recentValues;
        const QSqlRecord sample = firstRow(
            db, u"SELECT (SELECT count(*) FROM (SELECT 1 FROM (SELECT title FROM contents ORDER BY id DESC LIMIT "_s
                    % QString::number(kSampleRows) % u") AS s WHERE "_s % recentTest % u" LIMIT "_s % limitText
                    % u") AS m), (SELECT reltuples FROM pg_class WHERE oid = to_regclass('contents'))"_s,
            sampleValues);
        if (sample.isEmpty())
            return false;
        const qint64 matches = sample.value(0).toLongLong();
        const double tableRows = sample.value(1).toDouble();
        const qint64 recentRows = rowsToRead(matches, tableRows, limit);
        const qint64 newestIds = recentRows > 0 ? 0 : idsToIndexFirst(matches, tableRows, limit);

        // The first try reads the newest rows one by one, or asks the index about the newest ids
        // only; when it finds fewer than `limit` rows, the index is asked about the whole table.
        const QString indexed = u"title_bigrams(title) @> title_bigrams(CAST(? AS text)) AND "_s % like;
        const QVariantList indexedValues{word, m_dialect.likeValue(word)};
        QString tried;
        if (newestIds > 0) {
            tried = u"SELECT "_s % columns % u", id AS row_id FROM contents WHERE id > (SELECT max(id) FROM contents) - "_s
                    % QString::number(newestIds) % u" AND "_s % indexed % u" ORDER BY id DESC LIMIT "_s % limitText;
            values = indexedValues;
        } else {
            tried = u"SELECT "_s % columns % u", id AS row_id FROM (SELECT * FROM contents ORDER BY id DESC LIMIT "_s
                    % QString::number(recentRows) % u") AS r WHERE "_s % recentTest % u" ORDER BY id DESC LIMIT "_s
                    % limitText;
            values = recentValues;
        }
        statement = u"WITH tried AS MATERIALIZED ("_s % tried % u") SELECT * FROM tried WHERE (SELECT count(*) FROM tried) = "_s
                    % limitText % u" UNION ALL (SELECT "_s % columns
                    % u", id AS row_id FROM contents WHERE (SELECT count(*) FROM tried) < "_s % limitText % u" AND "_s
                    % indexed % u" ORDER BY id DESC LIMIT "_s % limitText % u") ORDER BY row_id DESC"_s;
        values += indexedValues;
        return true;
    }

    // How far below the newest id the index is asked first about a word the sample found but
    // that is too rare to read the newest rows for: ids enough for about twice `limit` matches.
    // The server fetches every match the index gives and sorts them, a cost that grows with the
    // table; over the newest ids only it intersects the index with the primary key's range
    // (a word in 0.3 % of 1,000,000 titles: 50 ms over the table, 17 ms over the newest
    // 120,000 ids). 0 asks about the whole table at once: a word the sample did not find is
    // rare anywhere, and a range as large as the table saves nothing.
    static qint64 idsToIndexFirst(qint64 matches, double tableRows, int limit)
    {
        if (matches <= 0)
            return 0;
        const double share = double(matches) / double(kSampleRows);
        const double ids = 2.0 * double(limit) / share;
        return ids < tableRows ? qint64(ids) : 0;
    }

    // How many of the newest rows the search reads before it asks the index, from the matches
    // among the newest kSampleRows (at most `limit`) and the rows in the table (the server's
    // estimate). 0 sends the search to the index at once.
    static qint64 rowsToRead(qint64 matches, double tableRows, int limit)
    {
        if (matches >= limit)
            return kSampleRows;
        if (matches == 0)
            return 0;
        const double share = double(matches) / double(kSampleRows);
        // With some room, as the share is only a sample's; the index costs several times a read
        // row for each row it fetches.
        const double toRead = 1.25 * double(limit) / share;
        const double indexCost = kFetchCost * share * std::max(tableRows, double(kSampleRows));
        return toRead < indexCost ? qint64(toRead) : 0;
    }

    // "title contains the word" for reading many of the newest rows. A plain byte search for the
    // word's longest run of characters without case turns most titles away before the costlier
    // ILIKE (which folds every title it reads); a title ILIKE takes holds that run unchanged, so
    // no row is lost. CASE keeps the order: the planner would put the ILIKE first, as it looks
    // cheaper.
    QString quickContains(const QString &word, QVariantList &values) const
    {
        const QString like = m_dialect.like(u"title", SqlDialect::Match::Contains);
        const QString run = caselessRun(word);
        if (!run.isEmpty())
            values.append(run);
        values.append(m_dialect.likeValue(word));
        return run.isEmpty() ? like : u"CASE WHEN strpos(title, CAST(? AS text)) > 0 THEN "_s % like % u" ELSE false END"_s;
    }

    // The longest run of the word's Han characters and ASCII digits. No case folding makes such
    // a character or takes one away, so every title that holds the word up to case holds this
    // run byte for byte. Empty when the word has none.
    static QString caselessRun(const QString &word)
    {
        const QList<uint> points = word.toUcs4();
        qsizetype best = 0;
        qsizetype bestStart = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= points.size(); ++i) {
            if (i < points.size() && isCaseless(points[i]))
                continue;
            if (i - start > best) {
                best = i - start;
                bestStart = start;
            }
            start = i + 1;
        }
        QString run;
        for (qsizetype i = bestStart; i < bestStart + best; ++i)
            run += QString::fromUcs4(reinterpret_cast<const char32_t *>(&points[i]), 1);
        return run;
    }

    static bool isCaseless(uint point)
    {
        return (point >= '0' && point <= '9') || (point >= 0x3400 && point <= 0x4DBF) || (point >= 0x4E00 && point <= 0x9FFF)
            || (point >= 0x20000 && point <= 0x323AF);
    }

    bool narrow(QSqlDatabase &db, const QList<QStringList> &groups, qint64 cap, TitleNarrowing &narrowing) const override
    {
        QStringList conditions;
        QStringList sampleTests;
        QVariantList sampleValues;
        for (const QStringList &group : groups) {
            QStringList words;
            QStringList tests;
            QVariantList values;
            QVariantList testValues;
            for (const QString &word : group) {
                if (word.toUcs4().size() < 2) {
                    words.clear();
                    break;
                }
                words.append(u"title_bigrams(title) @> title_bigrams(CAST(? AS text))"_s);
                values.append(word);
                tests.append(quickContains(word, testValues));
            }
            if (words.isEmpty())
                continue;
            narrowing.conditionValues.append(values);
            conditions.append(words.size() == 1 ? words.first() : u"("_s % words.join(u" OR "_s) % u")"_s);
            sampleTests.append(u"("_s % tests.join(u" OR "_s) % u")"_s);
            sampleValues.append(testValues);
        }
        if (conditions.isEmpty() || tooManyCandidates(db, sampleTests.join(u" AND "_s), sampleValues, cap)) {
            narrowing = {};
            return false;
        }
        narrowing.condition = conditions.join(u" AND "_s);
        return true;
    }

    // Whether more than `cap` rows would match, from the matches among the newest kSampleRows and
    // the server's estimate of the table's rows. The server's planner cannot tell: it takes every
    // bigram condition for a rare one, fetches all the matches of a common word through the index
    // and sorts them (0.3–0.8 s at 1,000,000 rows), where reading the rows newest first stops
    // after the page (5 ms). A table of `cap` rows or fewer is not sampled.
    bool tooManyCandidates(QSqlDatabase &db, const QString &test, const QVariantList &values, qint64 cap) const
    {
        const double tableRows = firstValue(db, u"SELECT reltuples FROM pg_class WHERE oid = to_regclass('contents')"_s).toDouble();
        if (tableRows <= double(cap))
            return false;
        // Counting stops at the share that already says "too many".
        const double sampled = std::min(double(kSampleRows), tableRows);
        const qint64 enough = qint64(double(cap) / tableRows * sampled) + 1;
        QString why;
        const QVariant matches = firstValue(
            db, u"SELECT count(*) FROM (SELECT 1 FROM (SELECT title FROM contents ORDER BY id DESC LIMIT "_s
                    % QString::number(kSampleRows) % u") AS s WHERE "_s % test % u" LIMIT "_s % QString::number(enough)
                    % u") AS m"_s,
            values, &why);
        if (!matches.isValid()) {
            qCWarning(lcStore) << "the title index narrows the search unsampled; the sample failed:" << why;
            return false;
        }
        return matches.toLongLong() >= enough;
    }

    TitleIndexProgress buildStep(QSqlDatabase &db, const TitleIndexProgress &previous) const override
    {
        TitleIndexProgress progress = previous;
        progress.failed = false;
        if (isComplete(db)) {
            progress.complete = true;
            progress.idle = true;
            progress.done = progress.total = 1;
            return progress;
        }
        // One builder at a time over all the stations on this database; another one holding the
        // lock is left to finish.
        ServerLock lock(db, m_dialect, ServerLock::Purpose::TitleIndexBuild);
        if (!lock.acquire(std::chrono::milliseconds(0))) {
            progress.failed = true;
            return progress;
        }
        progress.total = 1;
        // A build cut short (the program ended, the server stopped) leaves an invalid index.
        bool built = isComplete(db)
            || (runStatements(db, {u"DROP INDEX CONCURRENTLY IF EXISTS contents_title_bigrams"_s})
                && runStatements(db, {createIndex(true)}));
        lock.release();
        built = built && isComplete(db);
        progress.complete = built;
        progress.failed = !built;
        progress.done = built ? 1 : 0;
        return progress;
    }

    TitleIndexCheck check(QSqlDatabase &db) const override
    {
        if (!isInstalled(db))
            return {false, u"the title index is not installed"_s};
        if (!isComplete(db))
            return {false, u"the title index is still being built (or its last build was cut short)"_s};
        // The server keeps a valid index in step with every transaction itself; what is left to
        // see is that the index is the one the searches expect.
        const QVariant definition = firstValue(db, u"SELECT pg_get_indexdef(to_regclass('contents_title_bigrams'))"_s);
        if (!definition.toString().contains(u"gin (title_bigrams(title))"_s))
            return {false, u"contents_title_bigrams is not the expected index: "_s + definition.toString()};
        return {true, u"the title index is complete and valid"_s};
    }

private:
    // The newest rows that tell how common a word is, and what fetching one match through the
    // index costs against reading one of the newest rows (bench_store: about ten times; the
    // matches lie one to a page, the newest rows many to a page).
    static constexpr int kSampleRows = 4000;
    static constexpr double kFetchCost = 10.0;

    static QString createIndex(bool concurrently)
    {
        return u"CREATE INDEX "_s % (concurrently ? u"CONCURRENTLY "_s : QString())
               % u"IF NOT EXISTS contents_title_bigrams ON contents USING gin (title_bigrams(title))"_s;
    }

    const SqlDialect &m_dialect;
};

// SQL Server keeps the plain scan: its full-text search breaks Chinese into words by a
// dictionary, which does not give LIKE's "contains" for every two-character word.
class NoTitleIndex final : public TitleIndex {
public:
    bool isInstalled(QSqlDatabase &) const override { return false; }
    bool install(QSqlDatabase &) const override { return false; }
    bool isComplete(QSqlDatabase &) const override { return false; }
    bool searchStatement(QSqlDatabase &, const QString &, const QString &, int, QString &,
                         QVariantList &) const override
    {
        return false;
    }
    TitleIndexProgress buildStep(QSqlDatabase &, const TitleIndexProgress &previous) const override
    {
        TitleIndexProgress progress = previous;
        progress.complete = true;
        progress.idle = true;
        return progress;
    }
    TitleIndexCheck check(QSqlDatabase &) const override
    {
        return {true, u"this database engine has no title index; searches scan the titles"_s};
    }
};

} // namespace

std::unique_ptr<TitleIndex> TitleIndex::create(const SqlDialect &dialect)
{
    switch (dialect.kind()) {
    case SqlDialect::Kind::Sqlite: return std::make_unique<SqliteTitleIndex>(dialect);
    case SqlDialect::Kind::Pgsql: return std::make_unique<PgsqlTitleIndex>(dialect);
    case SqlDialect::Kind::Mssql: return std::make_unique<NoTitleIndex>();
    }
    return nullptr;
}

bool TitleIndex::canServe(const QString &word)
{
    return word.toUcs4().size() >= 2 && !word.contains(u'%') && !word.contains(u'_');
}

} // namespace tarvic
