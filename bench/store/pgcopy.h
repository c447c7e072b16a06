#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace tarvic {
class SqlDialect;
}

namespace tarvic::bench {

// Fills a PostgreSQL database with the benchmark's rows through COPY, the server's own bulk path:
// ten million rows the way fill() makes them would take hours. An empty database gets its
// secondary indexes and the counts after the rows, as a restore would; the rows are those fill()
// makes. `connection` is libpq's "host=... dbname=..." text.
void fillByCopy(QSqlDatabase &db, const SqlDialect &dialect, const QString &connection, qint64 from, qint64 rows);

// EXPLAIN (ANALYZE, BUFFERS) of a statement with `?` placeholders and its values: the server's
// plan as it ran, one line each. The values go as parameters, as the station binds them (Qt's
// driver cannot prepare an EXPLAIN).
QString explainAnalyze(const QString &connection, const QString &statement, const QVariantList &values);

} // namespace tarvic::bench
