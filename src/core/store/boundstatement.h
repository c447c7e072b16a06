#pragma once

#include "articlerow.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

class QSqlDatabase;

namespace tarvic {

class SqlDialect;

// One statement over one connection, the way the store runs all of its own: forward-only, every
// value from outside bound as a parameter, and a failure logged here once, with the statement
// and the driver's reason, which reason() keeps for the caller. Statements that are expected to
// fail now and then (probes for a column or a table) do not belong here: they would log.
class BoundQuery {
public:
    enum class Failures {
        Logged,
        // The caller tells the failures apart and logs the real ones: an insert refused as a
        // duplicate is the normal end of a link seen before.
        Expected,
    };
    explicit BoundQuery(const QSqlDatabase &db, Failures failures = Failures::Logged);

    // Without values the statement is run as it stands: PostgreSQL prepares only reads and
    // writes of rows, not BEGIN, SET or DDL.
    bool exec(const QString &statement, const QVariantList &values = {});
    bool next() { return m_query.next(); }
    QVariant value(int column) const { return m_query.value(column); }
    bool isNull(int column) const { return m_query.isNull(column); }
    int rowsAffected() const { return m_query.numRowsAffected(); }
    // After next() gave false: whether the rows ended rather than the connection.
    bool readAll();
    // The first column of the first row; false (with the reason) when the statement failed or
    // gave no row.
    bool exec(const QString &statement, const QVariantList &values, QVariant &first);

    // Why the last exec() or readAll() failed; empty when it did not.
    const QString &reason() const { return m_reason; }
    const QSqlQuery &query() const { return m_query; }

private:
    bool failed(const QString &statement);

    QSqlQuery m_query;
    QString m_reason;
    Failures m_failures;
};

// For callers that keep their own QSqlQuery (a statement prepared once and run many times):
// prepares `statement`, binds `values` in their order and runs it; a failure is logged as
// BoundQuery logs it, and the query holds the driver's reason.
bool execBound(QSqlQuery &query, const QString &statement, const QVariantList &values);

// "?, ?, ?": the parameter marks of an IN list of count values.
QString placeholders(qsizetype count);

// The columns of `contents` an article row is read from, in the order articleRowOf() takes them.
QString articleRowColumns(const SqlDialect &dialect);
ArticleRow articleRowOf(const QSqlQuery &query);

} // namespace tarvic
