/*
 * Splits an engine's schema script into named sections and uses them to bring a database up to the
 * tables and title index the store needs. ensureSchema() and ensureTitleIndex() follow one
 * pattern: look without a transaction, open a write transaction, look again, then create and
 * commit or roll back. The last look, not the success of the creation, mostly decides the answer,
 * so losing a race to another store still counts as success.
 */
#include "schema.h"

#include "boundstatement.h"
#include "sqldialect.h"
#include "storelog.h"
#include "titleindex.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// The transaction verbs of a server connection run through the driver, not a statement.
bool logTransactionFailure(const QSqlDatabase &db, const char *verb)
{
    qCWarning(lcStore) << "transaction" << verb << "failed:" << db.lastError().text();
    return false;
}

} // namespace

SchemaScript SchemaScript::fromText(const QString &text)
{
    // The trailing \s* also takes the carriage return that splitting at '\n' leaves on lines of a
    // CRLF script.
    static const QRegularExpression sectionLine(u"^--\\s*section:\\s*(\\S+)\\s*$"_s);
    static const QRegularExpression separatorLine(u"^\\s*GO\\s*$"_s,
                                                  QRegularExpression::CaseInsensitiveOption);
    SchemaScript script;
    QString current;
    // Drops blank statements, as between two GO lines in a row, and has nowhere to put text while
    // no section is open.
    auto flush = [&script](QString &statement) {
        if (!statement.trimmed().isEmpty() && !script.m_sections.isEmpty())
            script.m_sections.last().second.append(statement.trimmed());
        statement.clear();
    };
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        const QRegularExpressionMatch section = sectionLine.match(line);
        if (section.hasMatch()) {
            flush(current);
            script.m_sections.append({section.captured(1), {}});
        } else if (separatorLine.match(line).hasMatch()) {
            flush(current);
        } else if (!script.m_sections.isEmpty()) {
            // Comment lines are kept: trigger and function bodies may hold them.
            current += line;
            current += u'\n';
        }
    }
    // The last statement needs no GO after it: "-- section: a", "X", "GO", "Y" gives section a the
    // statements X and Y, and Y is added here.
    flush(current);
    return script;
}

SchemaScript SchemaScript::fromResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromText(QString::fromUtf8(file.readAll()));
}

// The first section of that name wins; an unknown name gives an empty list, which runStatements()
// accepts as success.
QStringList SchemaScript::statements(const QString &section) const
{
    for (const auto &[name, statements] : m_sections) {
        if (name == section)
            return statements;
    }
    return {};
}

bool tableExists(QSqlDatabase &db, const SqlDialect &dialect, const QString &table)
{
    BoundQuery query(db);
    // A failed query also gives false, so callers can't tell a missing table from one they may not
    // look up.
    return query.exec(dialect.tableExistsQuery(), {table}) && query.next();
}

// The embedded database takes its write lock at BEGIN IMMEDIATE, not at the first write: two
// writers that both read first would otherwise deadlock on the upgrade of their locks.
bool beginWrite(QSqlDatabase &db, const SqlDialect &dialect)
{
    if (dialect.kind() == SqlDialect::Kind::Sqlite)
        return BoundQuery(db).exec(u"BEGIN IMMEDIATE"_s);
    return db.transaction() || logTransactionFailure(db, "begin");
}

bool commitWrite(QSqlDatabase &db, const SqlDialect &dialect)
{
    // Sent as a statement to match beginWrite(), which opened this transaction without
    // db.transaction().
    if (dialect.kind() == SqlDialect::Kind::Sqlite)
        return BoundQuery(db).exec(u"COMMIT"_s);
    return db.commit() || logTransactionFailure(db, "commit");
}

void rollbackWrite(QSqlDatabase &db, const SqlDialect &dialect)
{
    // Nothing more to do when even the rollback fails: the connection is lost, and the server
    // takes the transaction back with it.
    if (dialect.kind() == SqlDialect::Kind::Sqlite)
        (void)BoundQuery(db).exec(u"ROLLBACK"_s);
    else if (!db.rollback())
        logTransactionFailure(db, "rollback");
}

namespace {

bool runStatements(QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &statement : statements) {
        if (!BoundQuery(db).exec(statement))
            return false;
    }
    return true;
}

// Runs a section in one transaction if `table` is still missing once the transaction holds.
void createIfMissing(QSqlDatabase &db, const SqlDialect &dialect, const SchemaScript &script,
                     const QString &table, const QString &section)
{
    if (!beginWrite(db, dialect))
        return;
    // Another store may have created the table since ensureSchema() looked; nothing has been
    // written yet, so the rollback just ends the transaction.
    if (tableExists(db, dialect, table)) {
        rollbackWrite(db, dialect);
        return;
    }
    if (runStatements(db, script.statements(section)) && commitWrite(db, dialect))
        return;
    // Reached after a failed commit too: SQLite can leave the transaction open then, and the
    // connection could not begin another.
    rollbackWrite(db, dialect);
}

} // namespace

SchemaState ensureSchema(QSqlDatabase &db, const SqlDialect &dialect)
{
    const QString contents = u"contents"_s;
    const QString counts = u"topclass_counts"_s;
    bool hasContents = tableExists(db, dialect, contents);
    bool hasCounts = tableExists(db, dialect, counts);
    // A complete database is neither written to nor locked for writing, and the script isn't even
    // read.
    if (hasContents && hasCounts)
        return SchemaState::Complete;

    const SchemaScript script = SchemaScript::fromResource(dialect.schemaResource());
    if (!hasContents) {
        createIfMissing(db, dialect, script, contents, u"contents"_s);
        // createIfMissing() returns no result, so the table itself is asked for. This also covers
        // an unreadable script, whose empty section commits without creating anything.
        hasContents = tableExists(db, dialect, contents);
        if (!hasContents)
            return SchemaState::Missing;
    }
    if (!hasCounts) {
        createIfMissing(db, dialect, script, counts, u"counts"_s);
        hasCounts = tableExists(db, dialect, counts);
    }
    return hasCounts ? SchemaState::Complete : SchemaState::ContentsOnly;
}

bool ensureTitleIndex(QSqlDatabase &db, const SqlDialect &dialect)
{
    const auto index = TitleIndex::create(dialect);
    if (index->isInstalled(db))
        return true;
    // On SQL Server an index already there is used, but none is installed from here.
    if (dialect.kind() == SqlDialect::Kind::Mssql)
        return false;
    if (!beginWrite(db, dialect))
        return false;
    if (index->isInstalled(db)) {
        rollbackWrite(db, dialect);
        return true;
    }
    if (index->install(db) && commitWrite(db, dialect))
        return true;
    qCWarning(lcStore) << "the title index could not be added; searches scan the titles";
    rollbackWrite(db, dialect);
    // The installation may have failed because another store added the index first; that one
    // counts.
    return index->isInstalled(db);
}

} // namespace tarvic
