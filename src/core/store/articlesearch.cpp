/*
 * Turns a typed search and its filters into one SQL statement with bound values, and runs it as a
 * page, a count or a row-by-row read. parseSearchQuery() produces groups of words: all groups must
 * match, and within a group one word is enough. statementFor() first asks the title index for a
 * narrower set of rows and then has buildSearchStatement() write the conditions. Page, count and
 * row-by-row read share that path, so they select by the same conditions. Values are bound by
 * position, so each must be appended in the order its placeholder appears in the text.
 */
#include "articlesearch.h"

#include "boundstatement.h"
#include "sqldialect.h"
#include "storelog.h"
#include "titleindex.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

QString SearchQueryError::message() const
{
    return u"第 "_s % QString::number(position) % u" 个字符："_s % reason;
}

// A space means AND and OR joins its two neighbours, so OR binds tighter: x y OR z gives the
// groups [x] and [y, z]. Blank text succeeds with no groups, which puts no condition on the title.
// On failure the query is emptied and `error` is set; on success `error` is left as it was.
bool parseSearchQuery(const QString &text, SearchQuery &query, SearchQueryError &error)
{
    query = {};
    const qsizetype size = text.size();
    bool orPending = false;
    int orPosition = 0;
    qsizetype i = 0;
    const auto fail = [&](qsizetype index, const QString &reason) {
        // Positions are shown to the user, so they count from 1.
        error = {int(index) + 1, reason};
        query = {};
        return false;
    };
    while (i < size) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        SearchTerm term;
        if (text.at(i) == u'-') {
            term.negated = true;
            ++i;
            if (i == size || text.at(i).isSpace())
                return fail(start, u"“-”后面缺少要排除的词"_s);
        }
        if (text.at(i) == u'"') {
            // Remembered so that an unclosed or blank quotation is reported at its opening mark.
            const qsizetype open = i;
            ++i;
            bool closed = false;
            while (i < size) {
                if (text.at(i) == u'"') {
                    // A doubled quotation mark stands for one inside the term: "a ""b"" c" is read
                    // as a "b" c.
                    if (i + 1 < size && text.at(i + 1) == u'"') {
                        term.text.append(u'"');
                        i += 2;
                        continue;
                    }
                    // The term ends at the closing mark even without a space after it, so "a"b
                    // becomes two terms.
                    ++i;
                    closed = true;
                    break;
                }
                term.text.append(text.at(i));
                ++i;
            }
            if (!closed)
                return fail(open, u"引号没有闭合"_s);
            if (term.text.trimmed().isEmpty())
                return fail(open, u"引号中没有内容"_s);
        } else {
            // A quotation mark inside a bare word is an ordinary character, since only one at the
            // start opens a quotation.
            while (i < size && !text.at(i).isSpace())
                term.text.append(text.at(i++));
            // Only a bare, upper-case OR is the operator. Quoted, in lower case or after a minus
            // sign it is searched for as a word.
            if (!term.negated && term.text == u"OR") {
                if (query.groups.isEmpty() || orPending)
                    return fail(start, u"OR 前面缺少词"_s);
                orPending = true;
                orPosition = int(start);
                continue;
            }
        }
        // After an OR the term becomes another alternative of the group before it. fail() above
        // has ruled out an OR with no group, so last() has an element.
        if (orPending)
            query.groups.last().append(term);
        else
            query.groups.append({term});
        orPending = false;
    }
    if (orPending)
        return fail(orPosition, u"OR 后面缺少词"_s);
    return true;
}

// Empty and blank parts are dropped, so "a / b//" gives a and b.
QStringList parseClassPath(const QString &text)
{
    QStringList names;
    for (const QString &name : text.split(u'/', Qt::SkipEmptyParts)) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            names.append(trimmed);
    }
    return names;
}

// Everything from the table name on, for the readers that need the rows in order; count() builds
// its text without the ordering.
QString SearchStatement::rest() const
{
    return from % (condition.isEmpty() ? QString() : u" WHERE "_s % condition) % u" ORDER BY "_s % orderBy;
}

namespace {

// The separator of the names in a topclass.
constexpr QStringView kTopclassSeparator = u"{+}";

QString dayStart(const QDate &day) { return day.toString(u"yyyy-MM-dd"_s) % u" 00:00:00"_s; }

} // namespace

// Picks the groups an index of words can narrow by. In a OR -b a row may match without containing
// either word, so the whole group is left out. That loses no rows: the groups are joined by AND,
// and buildSearchStatement() still checks each of them.
QList<QStringList> indexableGroups(const SearchQuery &query)
{
    QList<QStringList> groups;
    for (const QList<SearchTerm> &group : query.groups) {
        QStringList words;
        for (const SearchTerm &term : group) {
            if (term.negated) {
                words.clear();
                break;
            }
            words.append(term.text);
        }
        if (!words.isEmpty())
            groups.append(words);
    }
    return groups;
}

// The values follow the text: first those of the narrowed table expression, then the words, the
// filters and last the narrowing condition. A new condition must append its values at the same
// point as its text.
SearchStatement buildSearchStatement(const ArticleSearch &search, const SqlDialect &dialect,
                                     const TitleNarrowing *narrowing)
{
    SearchStatement statement;
    if (narrowing && !narrowing->from.isEmpty()) {
        statement.from = narrowing->from;
        statement.values = narrowing->fromValues;
    }
    QStringList conditions;
    using Match = SqlDialect::Match;

    for (const QList<SearchTerm> &group : search.query.groups) {
        QStringList alternatives;
        for (const SearchTerm &term : group) {
            // A row without a title contains no word, so it passes every NOT.
            if (term.negated)
                alternatives.append(u"NOT ("_s % dialect.likeLiteral(u"coalesce(title, '')", Match::Contains) % u")"_s);
            else
                alternatives.append(dialect.likeLiteral(u"title", Match::Contains));
            // Both branches above hold one placeholder, so each term adds one value, negated or
            // not.
            statement.values.append(dialect.literalLikeValue(term.text));
        }
        conditions.append(alternatives.size() == 1 ? alternatives.first()
                                                   : u"("_s % alternatives.join(u" OR "_s) % u")"_s);
    }

    const SearchFilters &filters = search.filters;
    // The path a, b matches "a{+}b" itself or "a{+}b{+}" followed by anything, so a sibling such
    // as "a{+}bc" stays out. The final % is added after literalLikeValue() so that it acts as a
    // wildcard and not as part of the name.
    if (!filters.classPath.isEmpty()) {
        // The item itself (a page's rows carry its path whole) or anything below it.
        const QString path = filters.classPath.join(kTopclassSeparator);
        conditions.append(u"("_s % dialect.likeLiteral(u"topclass", Match::Whole) % u" OR "_s
                          % dialect.likeLiteral(u"topclass", Match::Whole) % u")"_s);
        statement.values.append(dialect.literalLikeValue(path));
        statement.values.append(QString(dialect.literalLikeValue(path % kTopclassSeparator) % u'%'));
    }
    if (!filters.site.trimmed().isEmpty()) {
        conditions.append(dialect.likeLiteral(u"befrom", Match::Whole));
        statement.values.append(dialect.literalLikeValue(filters.site.trimmed()));
    }
    if (filters.from.isValid()) {
        conditions.append(u"thetime >= "_s % dialect.timeParameter());
        statement.values.append(dayStart(filters.from));
    }
    // The last day is included: for the 5th the bound is the start of the 6th, so a row from
    // 23:59:59 on the 5th still passes.
    if (filters.to.isValid()) {
        conditions.append(u"thetime < "_s % dialect.timeParameter());
        statement.values.append(dayStart(filters.to.addDays(1)));
    }
    if (filters.read == SearchFilters::Read::Unread)
        conditions.append(u"becollect = 0"_s);
    else if (filters.read == SearchFilters::Read::Read)
        conditions.append(u"becollect = 1"_s);
    if (filters.alertsOnly)
        conditions.append(u"alert > 0"_s);
    if (narrowing && !narrowing->condition.isEmpty()) {
        conditions.append(narrowing->condition);
        statement.values.append(narrowing->conditionValues);
    }
    statement.condition = conditions.join(u" AND "_s);

    const QString direction = search.descending ? u" DESC"_s : u" ASC"_s;
    // The table's own columns: a bare "thetime" would name the selected time text, whose order
    // no index serves, so the server would sort every match.
    QString column;
    switch (search.order) {
    case SearchOrder::Time: column = u"contents.thetime"_s; break;
    case SearchOrder::Title: column = u"contents.title"_s; break;
    case SearchOrder::Site: column = u"contents.befrom"_s; break;
    }
    // id last: equal values keep one order, so that the pages neither overlap nor leave gaps.
    statement.orderBy = column % direction % u", contents.id"_s % direction;
    return statement;
}

namespace search {
// The statement of the search, through the index's candidates where they are few.
SearchStatement statementFor(QSqlDatabase &db, const SqlDialect &dialect, const ArticleSearch &search,
                             const TitleIndex *index)
{
    // Without an index, or when narrow() declines, the plain statement searches the table with the
    // same conditions.
    TitleNarrowing narrowing;
    if (index && index->narrow(db, indexableGroups(search.query), kCandidateCap, narrowing))
        return buildSearchStatement(search, dialect, &narrowing);
    return buildSearchStatement(search, dialect);
}

// Appends to `rows`, and rows read before a failure stay there, so the status has to be checked
// before the page is used.
StoreStatus readPage(QSqlDatabase &db, const SqlDialect &dialect, const ArticleSearch &search, qint64 offset,
                     int limit, ArticleRows &rows, const TitleIndex *index)
{
    const SearchStatement statement = statementFor(db, dialect, search, index);
    BoundQuery query(db);
    if (!query.exec(dialect.selectPage(articleRowColumns(dialect), statement.rest(), offset, limit), statement.values))
        return StoreStatus::failure(query.reason());
    while (query.next())
        rows.append(articleRowOf(query.query()));
    return query.readAll() ? StoreStatus::success() : StoreStatus::failure(query.reason());
}

// Leaves out the ordering, which cannot change a count and could cost a sort.
StoreResult<qint64> count(QSqlDatabase &db, const SqlDialect &dialect, const ArticleSearch &search,
                          const TitleIndex *index)
{
    const SearchStatement statement = statementFor(db, dialect, search, index);
    const QString text = u"SELECT count(*) FROM "_s % statement.from
        % (statement.condition.isEmpty() ? QString() : u" WHERE "_s % statement.condition);
    BoundQuery query(db);
    QVariant rows;
    if (!query.exec(text, statement.values, rows))
        return StoreResult<qint64>::failure(query.reason());
    return StoreResult<qint64>::success(rows.toLongLong());
}

// Hands over one row at a time without collecting them. `take` ends the read by returning false,
// and that counts as success, not as a failure.
StoreStatus forEachRow(QSqlDatabase &db, const SqlDialect &dialect, const ArticleSearch &search,
                       const std::function<bool(const ArticleRow &)> &take, const TitleIndex *index)
{
    const SearchStatement statement = statementFor(db, dialect, search, index);
    BoundQuery query(db);
    if (!query.exec(u"SELECT "_s % articleRowColumns(dialect) % u" FROM "_s % statement.rest(), statement.values))
        return StoreStatus::failure(query.reason());
    while (query.next()) {
        if (!take(articleRowOf(query.query())))
            return StoreStatus::success();
    }
    return query.readAll() ? StoreStatus::success() : StoreStatus::failure(query.reason());
}

} // namespace search
} // namespace tarvic
