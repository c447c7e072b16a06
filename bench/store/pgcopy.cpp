/*
 * Loads benchmark rows in bulk and shows how the server ran a statement, both over a libpq
 * connection of their own beside Qt's. fillByCopy() creates a missing table through `db`, streams
 * the rows as COPY text over libpq, then returns to `db` for the indexes and counts, so the table
 * must exist before COPY starts and COPY must end before the indexes are built. A libpq call
 * checked here that fails ends the process through qFatal().
 */
#include "pgcopy.h"

#include "bench/benchdata.h"

#include <libpq-fe.h>

#include <QByteArray>

#include <cstdio>
#include <memory>
#include <vector>

namespace tarvic::bench {

namespace {

// COPY's text format: a backslash, a tab or a line break inside a value is escaped.
void appendField(QByteArray &line, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // Going byte by byte is enough: in UTF-8 each byte of a multi-byte character is 0x80 or above,
    // so none can match these four ASCII cases.
    for (const char c : utf8) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
        }
    }
}

} // namespace

void fillByCopy(QSqlDatabase &db, const SqlDialect &dialect, const QString &connection, qint64 from, qint64 rows)
{
    QElapsedTimer timer;
    timer.start();
    // Read before the table is created below, since afterwards the answer would be true for any
    // database. A table that already exists skips the schema and counts statements.
    const bool fresh = !tableExists(db, dialect, u"contents"_s);
    const SchemaScript script = SchemaScript::fromResource(dialect.schemaResource());
    QStringList later;
    if (fresh) {
        for (const QString &statement : script.statements(u"contents"_s)) {
            // Only statements that begin with CREATE INDEX wait until the rows are in; one that
            // begins otherwise, such as CREATE UNIQUE INDEX, runs at once.
            if (statement.trimmed().startsWith(u"CREATE INDEX"_s))
                later.append(statement);
            else
                exec(db, statement);
        }
    }

    std::unique_ptr<PGconn, void (*)(PGconn *)> pg(PQconnectdb(connection.toUtf8().constData()), PQfinish);
    if (PQstatus(pg.get()) != CONNECTION_OK)
        qFatal("COPY connection: %s", PQerrorMessage(pg.get()));
    auto result = [&](PGresult *r, ExecStatusType expected, const char *what) {
        const bool ok = PQresultStatus(r) == expected;
        if (!ok)
            qFatal("%s: %s", what, PQresultErrorMessage(r));
        PQclear(r);
    };
    // The loop below must append its fields in this column order; weight is the constant 5 and
    // outport the constant 0.
    result(PQexec(pg.get(), "COPY contents (url, title, befrom, weight, thetime, taskname, outport, becollect, "
                            "topclass, editor) FROM STDIN"),
           PGRES_COPY_IN, "COPY");
    RowMaker maker(from, from + rows);
    QByteArray chunk;
    const QByteArray editor = RowMaker::kEditor.toUtf8();
    for (qint64 r = from; r < from + rows; ++r) {
        const RowMaker::Row row = maker.row(r);
        appendField(chunk, row.url);
        chunk += '\t';
        appendField(chunk, row.title);
        chunk += '\t';
        appendField(chunk, row.befrom);
        chunk += "\t5\t";
        chunk += row.thetime.toLatin1();
        chunk += '\t';
        appendField(chunk, row.taskname);
        chunk += "\t0\t";
        chunk += row.becollect ? '1' : '0';
        chunk += '\t';
        appendField(chunk, row.topclass);
        chunk += '\t';
        chunk += editor;
        chunk += '\n';
        // Data goes out once the buffer passes 1 MiB, and at the last row whatever its size, so no
        // tail is left behind. Each chunk ends on a whole row.
        if (chunk.size() > (1 << 20) || r + 1 == from + rows) {
            if (PQputCopyData(pg.get(), chunk.constData(), int(chunk.size())) != 1)
                qFatal("COPY data: %s", PQerrorMessage(pg.get()));
            chunk.clear();
        }
        if ((r - from) % 500000 == 0)
            std::fprintf(stderr, "\rcopied %lld rows", static_cast<long long>(r - from));
    }
    if (PQputCopyEnd(pg.get(), nullptr) != 1)
        qFatal("COPY end: %s", PQerrorMessage(pg.get()));
    // Sending the end mark does not show that the server took the rows; this result does.
    result(PQgetResult(pg.get()), PGRES_COMMAND_OK, "COPY");
    std::fprintf(stderr, "\n");
    for (const QString &statement : later)
        exec(db, statement);
    if (fresh) {
        db.transaction();
        for (const QString &statement : script.statements(u"counts"_s))
            exec(db, statement);
        db.commit();
    }
    std::printf("fill (COPY): %lld rows in %.1f s\n", static_cast<long long>(rows), double(timer.elapsed()) / 1000.0);
}

QString explainAnalyze(const QString &connection, const QString &statement, const QVariantList &values)
{
    std::unique_ptr<PGconn, void (*)(PGconn *)> pg(PQconnectdb(connection.toUtf8().constData()), PQfinish);
    if (PQstatus(pg.get()) != CONNECTION_OK)
        qFatal("EXPLAIN connection: %s", PQerrorMessage(pg.get()));
    QString numbered;
    int next = 0;
    // libpq takes numbered parameters: `a = ? AND b = ?` becomes `a = $1 AND b = $2`, so the
    // values must come in the order of the marks.
    for (const QChar c : statement)
        numbered += c == u'?' ? u"$"_s + QString::number(++next) : QString(c);
    QList<QByteArray> texts;
    for (const QVariant &value : values)
        texts.append(value.toString().toUtf8());
    // These pointers borrow the bytes held by `texts`, which must stay alive and unchanged until
    // PQexecParams() returns.
    std::vector<const char *> pointers;
    for (const QByteArray &text : texts)
        pointers.push_back(text.constData());
    // With no types given the server infers them; null lengths and formats mean zero-terminated
    // text, and the last 0 asks for text back.
    PGresult *result = PQexecParams(pg.get(), (u"EXPLAIN (ANALYZE, BUFFERS) "_s + numbered).toUtf8().constData(),
                                    int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        qFatal("EXPLAIN: %s", PQresultErrorMessage(result));
    QString plan;
    for (int row = 0; row < PQntuples(result); ++row)
        plan += u"  "_s + QString::fromUtf8(PQgetvalue(result, row, 0)) + u"\n"_s;
    PQclear(result);
    return plan;
}

} // namespace tarvic::bench
