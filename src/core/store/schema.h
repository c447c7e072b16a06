#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tarvic {

class SqlDialect;

// The schema script of one engine: statements separated by lines holding only "GO", grouped in
// sections named by lines "-- section: NAME".
class SchemaScript {
public:
    static SchemaScript fromText(const QString &text);
    static SchemaScript fromResource(const QString &path);

    QStringList statements(const QString &section) const;
    bool isEmpty() const { return m_sections.isEmpty(); }

private:
    QList<std::pair<QString, QStringList>> m_sections;
};

enum class SchemaState {
    Missing,      // no readable `contents` table
    ContentsOnly, // `contents` without the per-topclass counts: scopes are found by plain LIKE
    Complete,
};

// Creates what is missing, when the login may, each part in one transaction, and tells what is
// there afterwards. Two stores doing this at once on a new database both end up with the tables.
SchemaState ensureSchema(QSqlDatabase &db, const SqlDialect &dialect);

// Adds the index of "title contains the word" when the engine has one and it is missing, in one
// transaction (the rows already there are indexed later, see TitleIndexBuilder). True when the
// index is there afterwards.
bool ensureTitleIndex(QSqlDatabase &db, const SqlDialect &dialect);

bool tableExists(QSqlDatabase &db, const SqlDialect &dialect, const QString &table);

// A write transaction. On SQLite it takes the write lock at once: a plain BEGIN takes it only at
// the first write, and a second writer waiting then fails at once instead of waiting out the
// busy time-out.
bool beginWrite(QSqlDatabase &db, const SqlDialect &dialect);
bool commitWrite(QSqlDatabase &db, const SqlDialect &dialect);
void rollbackWrite(QSqlDatabase &db, const SqlDialect &dialect);

} // namespace tarvic
