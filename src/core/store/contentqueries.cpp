#include "contentqueries.h"

#include "boundstatement.h"
#include "oledate.h"
#include "schema.h"
#include "sqldialect.h"

#include <QSqlError>
#include <QSqlQuery>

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
    return value.isNull() ? QVariant(QString(u""_s)) : QVariant(value);
}

QString stateCondition(ContentQueries::ReadState state)
{
    switch (state) {
    case ContentQueries::ReadState::Any: return {};
    case ContentQueries::ReadState::Unread: return u"becollect = 0"_s;
    case ContentQueries::ReadState::Read: return u"becollect = 1"_s;
    }
    return {};
}

} // namespace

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

bool ContentQueries::run(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    ++m_statementsRun;
    return execBound(query, statement, values);
}

bool ContentQueries::readRows(const QString &statement, const QVariantList &values, ArticleRows &rows)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!run(query, statement, values))
        return false;
    while (query.next())
        rows.append(articleRowOf(query));
    return query.lastError().type() == QSqlError::NoError;
}

int ContentQueries::readCount(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!run(query, statement, values) || !query.next())
        return 0;
    return int(query.value(0).toLongLong());
}

bool ContentQueries::execute(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(m_db);
    return run(query, statement, values);
}

InsertResult ContentQueries::insert(const ContentRecord &record, QString &why)
{
    // The text form "%y-%m-%d %H:%M:%S" is read here, as the original server read it, and stored
    // as a date-time; a time that cannot be read is refused as the server refused it.
    const double when = oledate::parse(record.thetime);
    if (when == oledate::kDayZero) {
        why = u"the time \""_s + record.thetime + u"\" cannot be read"_s;
        return InsertResult::Failed;
    }
    const QString iso = oledate::toDateTime(when).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    QSqlQuery query(m_db);
    if (run(query,
            u"INSERT INTO contents (url, title, befrom, weight, thetime, taskname, outport, "
            u"becollect, topclass, editor) VALUES (?, ?, ?, 5, "_s
                % m_dialect.timeParameter() % u", ?, 0, 0, ?, ?)"_s,
            {text(record.url), text(record.title), text(record.befrom), iso, text(record.taskname),
             text(record.topclass), text(record.editor)}))
        return InsertResult::Stored;
    why = query.lastError().text();
    query = QSqlQuery();
    // Asking the table tells a duplicate from a lost row the same way on every engine, whatever
    // code its driver gives a unique-key violation.
    return isStored(record.url) ? InsertResult::Duplicate : InsertResult::Failed;
}

bool ContentQueries::isStored(const QString &url)
{
    return readCount(m_dialect.selectLimited(u"COUNT(*)"_s, u"contents WHERE url = ?"_s, 1), {text(url)}) > 0;
}

bool ContentQueries::matchingTopclasses(const QString &scope, QList<TopclassCount> &matches)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!run(query,
             u"SELECT topclass, total, unread, readcount FROM topclass_counts WHERE total > 0 AND "_s
                 % m_dialect.like(u"topclass", SqlDialect::Match::Contains),
             {m_dialect.likeValue(scope)}))
        return false;
    while (query.next()) {
        matches.append({query.value(0).toString(), query.value(1).toLongLong(),
                        query.value(2).toLongLong(), query.value(3).toLongLong()});
    }
    return query.lastError().type() == QSqlError::NoError;
}

bool ContentQueries::readScopeRowsThroughCounts(const QList<TopclassCount> &matches, const QString &scope,
                                                ReadState state, ArticleRows &rows)
{
    QStringList parts;
    QVariantList values;
    const QString condition = stateCondition(state);
    for (const TopclassCount &match : matches) {
        const qint64 rowsInState = state == ReadState::Any ? match.total
            : state == ReadState::Unread                   ? match.unread
                                                           : match.read;
        if (rowsInState <= 0)
            continue;
        parts.append(u"SELECT id FROM ("_s
                     % m_dialect.selectLimited(u"id"_s,
                                               u"contents WHERE topclass = ?"_s
                                                   % (condition.isEmpty() ? QString() : u" AND "_s % condition)
                                                   % u" ORDER BY id DESC"_s,
                                               kScopeRowLimit)
                     % u") AS s"_s % QString::number(parts.size()));
        values.append(match.topclass);
    }
    if (parts.size() > kMaxScopeParts)
        return readScopeRowsPlain(scope, state, rows);
    if (parts.isEmpty())
        return true;
    const QString newestIds = m_dialect.selectLimited(
        u"id"_s, u"("_s % parts.join(u" UNION ALL "_s) % u") AS u ORDER BY id DESC"_s, kScopeRowLimit);
    return readRows(m_dialect.selectLimited(rowColumns(),
                                            u"contents WHERE id IN ("_s % newestIds % u") ORDER BY id DESC"_s,
                                            kScopeRowLimit),
                    values, rows);
}

bool ContentQueries::readScopeRowsPlain(const QString &scope, ReadState state, ArticleRows &rows)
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

int ContentQueries::listScope(const QString &scope, ReadState state, ArticleRows *rows)
{
    const QString condition = stateCondition(state);
    if (scope == kScopeAll) {
        if (rows && !readRows(m_dialect.selectLimited(rowColumns(),
                                                      u"contents"_s
                                                          % (condition.isEmpty() ? QString() : u" WHERE "_s % condition)
                                                          % u" ORDER BY id DESC"_s,
                                                      kScopeRowLimit),
                              {}, *rows))
            return 0;
        return countArticles(kScopeAllUnread.toString());
    }

    if (m_lookup == ScopeLookup::PlainScan) {
        if (rows && !readScopeRowsPlain(scope, state, *rows))
            return 0;
        return readCount(u"SELECT count(id) AS count FROM contents WHERE becollect = 0 AND "_s
                             % m_dialect.like(u"topclass", SqlDialect::Match::Contains),
                         {m_dialect.likeValue(scope)});
    }

    QList<TopclassCount> matches;
    if (!matchingTopclasses(scope, matches))
        return 0;
    if (rows && !readScopeRowsThroughCounts(matches, scope, state, *rows))
        return 0;
    qint64 unread = 0;
    for (const TopclassCount &match : matches)
        unread += match.unread;
    return int(unread);
}

int ContentQueries::countArticles(const QString &scope)
{
    const bool counted = m_lookup == ScopeLookup::TopclassCounts;
    if (scope == kScopeAllUnread) {
        return readCount(counted ? u"SELECT CAST(COALESCE(SUM(unread), 0) AS bigint) FROM topclass_counts"_s
                                 : u"SELECT count(id) AS count FROM contents WHERE becollect = 0"_s,
                         {});
    }
    if (scope == kScopeAll) {
        return readCount(counted ? u"SELECT CAST(COALESCE(SUM(total), 0) AS bigint) FROM topclass_counts"_s
                                 : u"SELECT count(id) AS count FROM contents"_s,
                         {});
    }
    if (!counted) {
        return readCount(u"SELECT count(id) AS count FROM contents WHERE "_s
                             % m_dialect.like(u"topclass", SqlDialect::Match::Contains),
                         {m_dialect.likeValue(scope)});
    }
    QList<TopclassCount> matches;
    if (!matchingTopclasses(scope, matches))
        return 0;
    qint64 count = 0;
    for (const TopclassCount &match : matches)
        count += match.total;
    return int(count);
}

void ContentQueries::listRecent(int days, ArticleRows &rows)
{
    readRows(m_dialect.selectLimited(rowColumns(), u"contents WHERE "_s % m_dialect.recentCondition(u"thetime"),
                                     kSearchRowLimit),
             {m_dialect.recentParameter(qint64(days) * 24)}, rows);
}

void ContentQueries::listLatestUnread(ArticleRows &rows)
{
    readRows(m_dialect.selectLimited(rowColumns(), u"contents WHERE becollect = 0 ORDER BY id DESC"_s,
                                     kSearchRowLimit),
             {}, rows);
}

void ContentQueries::searchTitles(const QString &word, ArticleRows &rows)
{
    if (m_titleLookup == TitleLookup::TitleIndex && TitleIndex::canServe(word) && titleIndexComplete()) {
        QString statement;
        QVariantList values;
        if (m_titleIndex->searchStatement(m_db, word, rowColumns(), kSearchRowLimit, statement, values)) {
            readRows(statement, values, rows);
            return;
        }
    }
    readRows(m_dialect.selectLimited(rowColumns(),
                                     u"contents WHERE "_s % m_dialect.like(u"title", SqlDialect::Match::Contains)
                                         % u" ORDER BY id DESC"_s,
                                     kSearchRowLimit),
             {m_dialect.likeValue(word)}, rows);
}

void ContentQueries::listAlerts(const std::function<bool(const QString &title)> &isAlert, ArticleRows &rows)
{
    QVariantList alertIds;
    qint64 below = 0; // the smallest id read so far; 0 before the first batch
    for (;;) {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        const QString rest = below > 0 ? u"contents WHERE id < ? ORDER BY id DESC"_s : u"contents ORDER BY id DESC"_s;
        if (!run(query, m_dialect.selectLimited(u"id, title"_s, rest, kAlertScanBatch),
                 below > 0 ? QVariantList{below} : QVariantList{}))
            return;
        int read = 0;
        while (query.next()) {
            ++read;
            below = query.value(0).toLongLong();
            if (isAlert(query.value(1).toString())) {
                alertIds.append(below);
                if (alertIds.size() == kSearchRowLimit)
                    break;
            }
        }
        if (alertIds.size() == kSearchRowLimit || read < kAlertScanBatch)
            break;
    }
    if (alertIds.isEmpty())
        return;
    QString placeholders = u"?"_s;
    for (int i = 1; i < alertIds.size(); ++i)
        placeholders += u", ?"_s;
    readRows(m_dialect.selectLimited(rowColumns(), u"contents WHERE id IN ("_s % placeholders % u") ORDER BY id DESC"_s,
                                     kSearchRowLimit),
             alertIds, rows);
}

void ContentQueries::markRead(const QString &url)
{
    execute(u"UPDATE contents SET becollect = 1 WHERE "_s % m_dialect.like(u"url", SqlDialect::Match::Whole),
            {m_dialect.likeValue(url)});
}

bool ContentQueries::executeInBatches(const QString &statement, const QVariantList &values)
{
    if (values.isEmpty())
        return true;
    // A read mark of many rows is all or nothing: a list never shows rows read that are not.
    if (!beginWrite(m_db, m_dialect))
        return false;
    for (qsizetype start = 0; start < values.size(); start += kMarkBatch) {
        const QVariantList batch = values.mid(start, kMarkBatch);
        QString marks = u"?"_s;
        marks.reserve(batch.size() * 3);
        for (qsizetype i = 1; i < batch.size(); ++i)
            marks += u", ?"_s;
        if (!execute(QString(statement).replace(u"(?*)"_s, u"("_s % marks % u")"_s), batch)) {
            rollbackWrite(m_db, m_dialect);
            return false;
        }
    }
    if (commitWrite(m_db, m_dialect))
        return true;
    rollbackWrite(m_db, m_dialect);
    return false;
}

bool ContentQueries::markReadByIds(const QList<qint64> &ids)
{
    QVariantList values;
    values.reserve(ids.size());
    for (qint64 id : ids)
        values.append(id);
    return executeInBatches(u"UPDATE contents SET becollect = 1 WHERE becollect <> 1 AND id IN (?*)"_s, values);
}

bool ContentQueries::markReadByUrls(const QStringList &urls)
{
    QVariantList values;
    values.reserve(urls.size());
    for (const QString &url : urls)
        values.append(url);
    return executeInBatches(u"UPDATE contents SET becollect = 1 WHERE becollect <> 1 AND url IN (?*)"_s, values);
}

void ContentQueries::purgeEmptyCounts()
{
    if (m_lookup == ScopeLookup::TopclassCounts)
        execute(u"DELETE FROM topclass_counts WHERE total <= 0"_s, {});
}

bool ContentQueries::deleteRows(const QString &condition, const QVariantList &values)
{
    const QString where = condition.isEmpty() ? QString() : u" WHERE "_s % condition;
    // One statement is one transaction, and the embedded database keeps all of it in the log
    // until it ends: a delete of millions of rows would grow the log to the size of the table.
    if (m_dialect.kind() != SqlDialect::Kind::Sqlite)
        return execute(u"DELETE FROM contents"_s % where, values);
    QSqlQuery last(m_db);
    if (!run(last, u"SELECT coalesce(max(id), 0) FROM contents"_s, {}) || !last.next())
        return false;
    const qint64 upTo = last.value(0).toLongLong();
    last = QSqlQuery();
    const QString batch = u"DELETE FROM contents WHERE id IN (SELECT id FROM contents"_s
        % (condition.isEmpty() ? u" WHERE id <= ?"_s : where % u" AND id <= ?"_s)
        % u" ORDER BY id LIMIT "_s % QString::number(kDeleteBatch) % u")"_s;
    QVariantList batchValues = values;
    batchValues.append(upTo);
    while (true) {
        QSqlQuery query(m_db);
        if (!run(query, batch, batchValues))
            return false;
        if (query.numRowsAffected() < kDeleteBatch)
            return true;
        query = QSqlQuery();
        if (m_betweenDeleteBatches)
            m_betweenDeleteBatches();
    }
}

void ContentQueries::deleteUnread()
{
    if (deleteRows(u"becollect = 0"_s, {}))
        purgeEmptyCounts();
}

void ContentQueries::deleteRead()
{
    if (deleteRows(u"becollect = 1"_s, {}))
        purgeEmptyCounts();
}

void ContentQueries::deleteAll()
{
    if (deleteRows({}, {}))
        purgeEmptyCounts();
}

void ContentQueries::deleteByName(const QString &name)
{
    const QString endsWith = m_dialect.like(u"topclass", SqlDialect::Match::EndsWith);
    const bool deleted = m_lookup == ScopeLookup::TopclassCounts
        ? deleteRows(u"topclass IN (SELECT topclass FROM topclass_counts WHERE "_s % endsWith % u")"_s,
                     {m_dialect.likeValue(name)})
        : deleteRows(endsWith, {m_dialect.likeValue(name)});
    if (deleted)
        purgeEmptyCounts();
}

bool ContentQueries::insertArticleText(const QString &url, const QString &title, const QString &textValue,
                                       const QString &time, const QString &editor)
{
    return execute(u"INSERT INTO contents1 (url, title, contents, thetime, editor) VALUES (?, ?, ?, ?, ?)"_s,
                   {text(url), text(title), text(textValue), text(time), text(editor)});
}

bool ContentQueries::titleIndexComplete()
{
    if (!m_titleIndexComplete)
        m_titleIndexComplete = m_titleIndex->isComplete(m_db);
    return m_titleIndexComplete;
}

TitleIndexProgress ContentQueries::buildTitleIndexStep(const TitleIndexProgress &previous)
{
    // Without the index (SQL Server, a login that may not add it) there is nothing to build:
    // searches scan the titles.
    if (m_titleLookup != TitleLookup::TitleIndex) {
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
