#include "boundstatement.h"

#include "sqldialect.h"
#include "storelog.h"

#include <QSqlError>
#include <QStringBuilder>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// Long enough to tell the statement, short enough for one line of the log.
constexpr qsizetype kLoggedStatementLength = 160;

QString driverReason(const QSqlQuery &query, const QString &fallback)
{
    const QString reason = query.lastError().text().trimmed();
    return reason.isEmpty() ? fallback : reason;
}

void logFailure(const QString &statement, const QString &reason)
{
    qCWarning(lcStore).noquote() << "statement failed:" << statement.simplified().left(kLoggedStatementLength)
                                 << "—" << reason;
}

bool runBound(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    if (values.isEmpty())
        return query.exec(statement);
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

} // namespace

BoundQuery::BoundQuery(const QSqlDatabase &db, Failures failures)
    : m_query(db), m_failures(failures)
{
    // Must be set before the statement runs. The driver then need not cache the rows, and they can
    // be read once, from first to last.
    m_query.setForwardOnly(true);
}

bool BoundQuery::exec(const QString &statement, const QVariantList &values)
{
    m_reason.clear();
    return runBound(m_query, statement, values) || failed(statement);
}

// On false, `first` is left untouched. An empty result sets a reason but is not logged, whereas a
// driver error while fetching is handled by readAll().
bool BoundQuery::exec(const QString &statement, const QVariantList &values, QVariant &first)
{
    if (!exec(statement, values))
        return false;
    if (m_query.next()) {
        first = m_query.value(0);
        return true;
    }
    if (!readAll())
        return false;
    m_reason = u"no row from: "_s % statement.simplified().left(kLoggedStatementLength);
    return false;
}

// next() gives false both at the end of the rows and on an error; the query's last error tells
// them apart.
bool BoundQuery::readAll()
{
    if (m_query.lastError().type() == QSqlError::NoError)
        return true;
    return failed(m_query.lastQuery());
}

bool BoundQuery::failed(const QString &statement)
{
    m_reason = driverReason(m_query, u"the database gave no reason"_s);
    if (m_failures == Failures::Logged)
        logFailure(statement, m_reason);
    return false;
}

bool execBound(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    if (runBound(query, statement, values))
        return true;
    logFailure(statement, driverReason(query, u"the database gave no reason"_s));
    return false;
}

QString placeholders(qsizetype count)
{
    QString marks;
    marks.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        marks += i == 0 ? u"?"_s : u", ?"_s;
    return marks;
}

// articleRowOf() reads by position, so a column added or moved here shifts its indexes.
QString articleRowColumns(const SqlDialect &dialect)
{
    return u"id, url, title, "_s % dialect.timeText(u"thetime") % u" AS thetime, taskname, editor, becollect, befrom"_s;
}

ArticleRow articleRowOf(const QSqlQuery &query)
{
    ArticleRow row;
    row.id = query.value(0).toLongLong();
    row.url = query.value(1).toString();
    row.title = query.value(2).toString();
    row.time = query.value(3).toString();
    row.taskName = query.value(4).toString();
    row.editor = query.value(5).toString();
    // Only 1 counts as read; a NULL converts to 0 and leaves the row unread.
    row.read = query.value(6).toInt() == 1;
    row.source = query.value(7).toString();
    return row;
}

} // namespace tarvic
