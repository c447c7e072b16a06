#pragma once

#include "articlerow.h"

#include <QString>
#include <QVariantList>

class QSqlQuery;

namespace tarvic {

class SqlDialect;

// Prepares `statement`, binds `values` in their order and runs it: every value from outside
// reaches the database as a bound parameter. False when preparing or running failed; the query
// then holds the driver's reason.
bool execBound(QSqlQuery &query, const QString &statement, const QVariantList &values);

// The columns of `contents` an article row is read from, in the order articleRowOf() takes them.
QString articleRowColumns(const SqlDialect &dialect);
ArticleRow articleRowOf(const QSqlQuery &query);

} // namespace tarvic
