#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <memory>

namespace tarvic {

// Everything in which the three database engines differ, so that the statements of the store
// are written once. Statements built here never contain an outside value: every such value is a
// bound parameter ("?"), and the parameters' order is the order of the "?" in the text.
class SqlDialect {
public:
    enum class Kind { Sqlite, Pgsql, Mssql };
    // How a LIKE pattern is built around its one parameter.
    enum class Match { Whole, Contains, EndsWith };

    virtual ~SqlDialect() = default;

    static std::unique_ptr<SqlDialect> create(Kind kind);
    // "access" is the embedded database, "pgsql" PostgreSQL; anything else, an empty value
    // included, is SQL Server, as the station has always treated it.
    static Kind kindOf(QStringView selectdb);

    virtual Kind kind() const = 0;
    // The Qt SQL driver and the resource holding the schema script.
    virtual QString driverName() const = 0;
    virtual QString schemaResource() const = 0;

    // "SELECT <columns> FROM <rest>" returning at most `limit` rows; rest may end in ORDER BY.
    virtual QString selectLimited(const QString &columns, const QString &rest, int limit) const = 0;

    // `column` matches the pattern made from one parameter. "%" and "_" in the parameter stay
    // pattern characters on every engine; nothing else does. Letters compare without regard to
    // ASCII case on every engine (the default of SQLite and of SQL Server's usual collations).
    virtual QString like(QStringView column, Match match) const = 0;
    // The parameter value for like(): SQL Server also reads "[" as a pattern character.
    virtual QString likeValue(const QString &text) const { return text; }
    // As like(), but every character of the parameter stands for itself, "%" and "_" included;
    // the value is made by literalLikeValue(). The same case rule as like().
    virtual QString likeLiteral(QStringView column, Match match) const = 0;
    virtual QString literalLikeValue(const QString &text) const;

    // "SELECT <columns> FROM <rest>" from row `offset` on, at most `limit` rows; rest must end in
    // an ORDER BY that sorts every row to one place, or the pages may overlap.
    virtual QString selectPage(const QString &columns, const QString &rest, qint64 offset, int limit) const = 0;

    // An expression turning one parameter, the text "yyyy-MM-dd HH:mm:ss", into a date-time.
    virtual QString timeParameter() const = 0;
    // An expression giving `column` as the text "yyyy-MM-dd HH:mm:ss".
    virtual QString timeText(QStringView column) const = 0;
    // A one-row query of the database's current local time as "yyyy-MM-dd HH:mm:ss".
    virtual QString currentTimeQuery() const = 0;

    // thetime lies at most N hours back in SQL Server's DATEDIFF(hour, thetime, now) <= N sense:
    // hour boundaries crossed, so every time from the start of the hour N hours ago on, the
    // future included. One parameter, made by recentParameter(N).
    virtual QString recentCondition(QStringView column) const = 0;
    virtual QVariant recentParameter(qint64 hours) const { return hours; }

    // A one-row query giving 1 when the table named by the one parameter exists.
    virtual QString tableExistsQuery() const = 0;
    // A session statement run after connecting (empty when there is none).
    virtual QStringList sessionSetup() const { return {}; }

    // What an INSERT into contents ends with so that a url already stored is passed over
    // without an error (the statement then changes no row); empty where the engine has no such
    // clause, and a duplicate fails the statement as any refused row does.
    virtual QString skipStoredUrl() const { return {}; }

    // Creates the one-row table of the schema version when it is missing.
    virtual QString createVersionTable() const = 0;
    // Run first in an upgrade's transaction: keeps a second program's upgrade waiting until this
    // one is committed (SQLite's BEGIN IMMEDIATE does this by itself).
    virtual QStringList upgradeLock() const { return {}; }
};

} // namespace tarvic
