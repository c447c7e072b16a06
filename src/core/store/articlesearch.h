#pragma once

#include "articlerow.h"
#include "storeresult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

class QSqlDatabase;

namespace tarvic {

class SqlDialect;
class TitleIndex;
struct TitleNarrowing;

// One word or phrase of a search over titles: the title contains it (or, negated, does not).
// Every character stands for itself: "%", "_" and quotes are no pattern characters.
struct SearchTerm {
    QString text;
    bool negated = false;

    bool operator==(const SearchTerm &) const = default;
};

// A parsed query: a title matches when every group holds, and a group holds when any of its
// terms does. `a b OR c -d` is a AND (b OR c) AND NOT d. No group matches every title.
struct SearchQuery {
    QList<QList<SearchTerm>> groups;

    bool isEmpty() const { return groups.isEmpty(); }
};

// Where and why a query cannot be read; position counts characters from 1.
struct SearchQueryError {
    int position = 0;
    QString reason;

    // "第 N 个字符：reason", the form both the window and the command line show.
    QString message() const;
};

// Words separated by white space are all required; OR (in capitals) between two terms lets
// either do; a leading "-" excludes a term; "..." is one term holding its spaces, and "" inside
// it stands for one quote. False on an unclosed quote, an empty phrase, a lone "-" or an OR
// without a term on either side.
[[nodiscard("a query that cannot be read must be reported")]] bool
parseSearchQuery(const QString &text, SearchQuery &query, SearchQueryError &error);

// The filters beside the query; an empty or null value does not filter.
struct SearchFilters {
    // Category names from the root down, a page's name last; the rows of that page or of every
    // page below that category.
    QStringList classPath;
    QString site; // the host the row was collected from (befrom), whole, ASCII case ignored
    QDate from;   // first day included
    QDate to;     // last day included
    enum class Read { Any, Unread, Read };
    Read read = Read::Any;
    // Rows whose stored alert weight is above 0 only; the caller makes sure the stored weights
    // follow its keyword list (ContentStore::alertMarksComplete).
    bool alertsOnly = false;
};

// "政务/财经" as the address book writes a category: names from the root with "/" between them.
QStringList parseClassPath(const QString &text);

enum class SearchOrder { Time, Title, Site };

struct ArticleSearch {
    SearchQuery query;
    SearchFilters filters;
    SearchOrder order = SearchOrder::Time;
    bool descending = true;
};

// The parts of the statements of one search: a condition on `contents` with its bound values in
// the order of their "?", and the ORDER BY that puts every row in one place.
struct SearchStatement {
    QString from = QStringLiteral("contents"); // with the title index: its candidates joined in front
    QString condition; // empty when nothing filters
    QVariantList values; // those of `from`, then those of the condition
    QString orderBy;

    // "contents [WHERE condition] ORDER BY ...", the rest of a SELECT.
    QString rest() const;
};

// With `narrowing`, the title index's candidates restrict the rows read; the statement's own
// conditions still decide, so the rows are the same.
SearchStatement buildSearchStatement(const ArticleSearch &search, const SqlDialect &dialect,
                                     const TitleNarrowing *narrowing = nullptr);

// The groups of the query the title index may narrow: those without a negated term, as words.
QList<QStringList> indexableGroups(const SearchQuery &query);

// The statements of a search over one open connection (ContentStore runs them on its own).
// `index`, when given, is a complete title index: the words' candidates are read through it.
namespace search {
inline constexpr int kPageRows = 200;
// More candidates than this and the index is left aside: the plain statement reaches the newest
// rows of a common word sooner than reading every candidate.
inline constexpr qint64 kCandidateCap = 20000;
// Rows holds what was read, also when the database stopped answering.
StoreStatus readPage(QSqlDatabase &db, const SqlDialect &dialect, const ArticleSearch &search, qint64 offset,
                     int limit, ArticleRows &rows, const TitleIndex *index = nullptr);
StoreResult<qint64> count(QSqlDatabase &db, const SqlDialect &dialect, const ArticleSearch &search,
                          const TitleIndex *index = nullptr);
// Every row in order, handed to `take` until it returns false.
StoreStatus forEachRow(QSqlDatabase &db, const SqlDialect &dialect, const ArticleSearch &search,
                       const std::function<bool(const ArticleRow &)> &take, const TitleIndex *index = nullptr);
} // namespace search

} // namespace tarvic
