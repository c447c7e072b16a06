/*
 * Supplies the SQL text in which SQLite, PostgreSQL and SQL Server differ, one class for each
 * engine. A caller turns the configured name into a Kind with kindOf(), gets the matching object
 * from create(), and joins the returned pieces into its statements. The objects hold no state and
 * run nothing themselves. Some methods work only in pairs, because the condition and the value
 * bound to it must agree: like() with likeValue(), likeLiteral() with literalLikeValue(),
 * recentCondition() with recentParameter().
 */
#include "sqldialect.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// Limits and the lock key go into the text as digits, not as bound parameters, so they take no
// place in the order of the "?".
QString number(int value) { return QString::number(value); }

// The key of the schema steps' advisory lock: one name space for every program on a PostgreSQL
// server, so the number is the station's own (no other lock of the station uses it).
constexpr int kSchemaUpgradeLock = 7270010;

class SqliteDialect final : public SqlDialect {
public:
    Kind kind() const override { return Kind::Sqlite; }
    QString driverName() const override { return u"QSQLITE"_s; }
    QString schemaResource() const override { return u":/tarvic/store/schema/sqlite.sql"_s; }

    QString selectLimited(const QString &columns, const QString &rest, int limit) const override
    {
        return u"SELECT "_s % columns % u" FROM "_s % rest % u" LIMIT "_s % number(limit);
    }
    // SQLite's LIKE has no escape character unless one is named, and folds ASCII case only.
    QString like(QStringView column, Match match) const override
    {
        // The wildcards are joined on inside the SQL, so the caller binds the bare text: "rain"
        // under Contains is matched as '%rain%', under EndsWith as '%rain'.
        switch (match) {
        case Match::Whole: return column % u" LIKE ?"_s;
        case Match::Contains: return column % u" LIKE '%' || ? || '%'"_s;
        case Match::EndsWith: return column % u" LIKE '%' || ?"_s;
        }
        return {};
    }
    QString likeLiteral(QStringView column, Match match) const override
    {
        // The clause follows the whole pattern expression, so one suffix serves all three Match
        // forms. The C++ literal '\\' reaches the engine as a single backslash, the character
        // literalLikeValue() puts in.
        return like(column, match) % u" ESCAPE '\\'"_s;
    }
    QString selectPage(const QString &columns, const QString &rest, qint64 offset, int limit) const override
    {
        // Works because selectLimited() ends in its LIMIT clause here: limit 20 and offset 40 give
        // "... LIMIT 20 OFFSET 40", the 41st to the 60th row.
        return selectLimited(columns, rest, limit) % u" OFFSET "_s % QString::number(offset);
    }
    // Stored as ISO text, which sorts and compares as time and which SQLite's date functions read.
    QString timeParameter() const override { return u"?"_s; }
    // Needs a unique index on url in the schema. Only a clash on url is passed over; a row that
    // breaks another constraint still fails.
    QString skipStoredUrl() const override { return u" ON CONFLICT (url) DO NOTHING"_s; }
    QString timeText(QStringView column) const override { return column.toString(); }
    QString currentTimeQuery() const override { return u"SELECT strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')"_s; }
    QString recentCondition(QStringView column) const override
    {
        // The strftime() cuts the present to its full hour and the parameter moves it back: at
        // 14:35 with "-2 hours" the bound is 12:00:00. Both sides are text of the same form, so >=
        // compares them as times.
        return column % u" >= datetime(strftime('%Y-%m-%d %H:00:00', 'now', 'localtime'), ?)"_s;
    }
    QVariant recentParameter(qint64 hours) const override
    {
        // The sign is turned because SQLite takes the shift as a modifier: 24 becomes "-24 hours".
        // The explicit QString is needed since QVariant cannot be made from the unfinished
        // string-builder expression.
        return QString(QString::number(-hours) % u" hours"_s);
    }
    QString tableExistsQuery() const override
    {
        return u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"_s;
    }
    QString createVersionTable() const override
    {
        return u"CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"_s;
    }
};

// Spells out a CAST wherever a parameter stands in an expression, so that its type does not depend
// on what the server infers from the place of the "?".
class PgsqlDialect final : public SqlDialect {
public:
    Kind kind() const override { return Kind::Pgsql; }
    QString driverName() const override { return u"QPSQL"_s; }
    QString schemaResource() const override { return u":/tarvic/store/schema/pgsql.sql"_s; }

    QString selectLimited(const QString &columns, const QString &rest, int limit) const override
    {
        return u"SELECT "_s % columns % u" FROM "_s % rest % u" LIMIT "_s % number(limit);
    }
    // ILIKE for the same case rule as the other engines; the backslash, PostgreSQL's default
    // escape character, is switched off so that it is an ordinary character as elsewhere.
    QString like(QStringView column, Match match) const override
    {
        switch (match) {
        case Match::Whole: return column % u" ILIKE CAST(? AS text) ESCAPE ''"_s;
        case Match::Contains: return column % u" ILIKE ('%' || CAST(? AS text) || '%') ESCAPE ''"_s;
        case Match::EndsWith: return column % u" ILIKE ('%' || CAST(? AS text)) ESCAPE ''"_s;
        }
        return {};
    }
    QString likeLiteral(QStringView column, Match match) const override
    {
        // Written out again instead of adding to like(), as the other two engines do: like()
        // already ends in ESCAPE '' here, and a condition takes only one ESCAPE clause.
        switch (match) {
        case Match::Whole: return column % u" ILIKE CAST(? AS text) ESCAPE '\\'"_s;
        case Match::Contains: return column % u" ILIKE ('%' || CAST(? AS text) || '%') ESCAPE '\\'"_s;
        case Match::EndsWith: return column % u" ILIKE ('%' || CAST(? AS text)) ESCAPE '\\'"_s;
        }
        return {};
    }
    QString selectPage(const QString &columns, const QString &rest, qint64 offset, int limit) const override
    {
        return selectLimited(columns, rest, limit) % u" OFFSET "_s % QString::number(offset);
    }
    QString timeParameter() const override { return u"CAST(? AS timestamp(0))"_s; }
    QString skipStoredUrl() const override { return u" ON CONFLICT (url) DO NOTHING"_s; }
    QString timeText(QStringView column) const override
    {
        return u"to_char("_s % column % u", 'YYYY-MM-DD HH24:MI:SS')"_s;
    }
    QString currentTimeQuery() const override { return u"SELECT to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS')"_s; }
    QString recentCondition(QStringView column) const override
    {
        // Takes the plain positive number of the inherited recentParameter(), unlike SQLite's
        // text: at 14:35 with 2, the bound is 14:00 less two hours, 12:00.
        return column % u" >= date_trunc('hour', LOCALTIMESTAMP) - CAST(? AS integer) * INTERVAL '1 hour'"_s;
    }
    QString tableExistsQuery() const override
    {
        // PostgreSQL folds unquoted names to lower case when it creates a table, so the name bound
        // here must be in lower case to match. The other conditions leave out views and tables of
        // the same name in other schemas.
        return u"SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND table_type = 'BASE TABLE' AND table_name = ?"_s;
    }
    QString createVersionTable() const override
    {
        return u"CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)"_s;
    }
    // Held to the end of the transaction.
    QStringList upgradeLock() const override
    {
        // A second program waits inside this call until the first one commits or rolls back. Run
        // outside a transaction block, the lock would be gone as soon as the statement ended.
        return {u"SELECT pg_advisory_xact_lock("_s + number(kSchemaUpgradeLock) + u")"_s};
    }
};

// Not reachable from the machines this is built on: checked by review against the documented
// behaviour of SQL Server (TOP, DATEDIFF, CONVERT style 120, LIKE with "[" classes).
class MssqlDialect final : public SqlDialect {
public:
    Kind kind() const override { return Kind::Mssql; }
    QString driverName() const override { return u"QODBC"_s; }
    QString schemaResource() const override { return u":/tarvic/store/schema/mssql.sql"_s; }

    QString selectLimited(const QString &columns, const QString &rest, int limit) const override
    {
        // TOP stands before the columns, so the limit comes first in the text; an ORDER BY in rest
        // still decides which rows are the top ones.
        return u"SELECT TOP "_s % number(limit) % u" "_s % columns % u" FROM "_s % rest;
    }
    QString like(QStringView column, Match match) const override
    {
        switch (match) {
        case Match::Whole: return column % u" LIKE ?"_s;
        case Match::Contains: return column % u" LIKE '%' + ? + '%'"_s;
        case Match::EndsWith: return column % u" LIKE '%' + ?"_s;
        }
        return {};
    }
    QString likeLiteral(QStringView column, Match match) const override
    {
        return like(column, match) % u" ESCAPE '\\'"_s;
    }
    QString literalLikeValue(const QString &text) const override
    {
        // The base method runs first and "[" gets its backslash afterwards; the other way round,
        // the new backslash would itself be doubled. "a[1]_" becomes "a[1]\_" and then "a\[1]\_".
        return SqlDialect::literalLikeValue(text).replace(u"["_s, u"\\["_s);
    }
    QString selectPage(const QString &columns, const QString &rest, qint64 offset, int limit) const override
    {
        // Does not build on selectLimited(), since TOP and OFFSET cannot stand in one query.
        // OFFSET belongs to the ORDER BY clause on this engine, so a rest without one is a syntax
        // error, not just an unsteady order.
        return u"SELECT "_s % columns % u" FROM "_s % rest % u" OFFSET "_s % QString::number(offset)
            % u" ROWS FETCH NEXT "_s % number(limit) % u" ROWS ONLY"_s;
    }
    // "[" opens a character class in SQL Server's LIKE; "[[]" is a literal "[".
    QString likeValue(const QString &text) const override
    {
        QString escaped = text;
        // like() names no escape character here, so the bracket is wrapped in a class of its own:
        // "a[1]" becomes "a[[]1]". "%" and "_" are left as they are and stay wildcards.
        return escaped.replace(u"["_s, u"[[]"_s);
    }
    QString timeParameter() const override { return u"CONVERT(datetime, ?, 120)"_s; }
    QString timeText(QStringView column) const override
    {
        return u"CONVERT(varchar(19), "_s % column % u", 120)"_s;
    }
    QString currentTimeQuery() const override { return u"SELECT CONVERT(varchar(19), GETDATE(), 120)"_s; }
    QString recentCondition(QStringView column) const override
    {
        // Counts the hour boundaries between the two times: at 14:35, 12:00 gives 2 and 11:59
        // gives 3, so N = 2 accepts the first only. A future time gives zero or less and passes.
        return u"DATEDIFF(hour, "_s % column % u", GETDATE()) <= ?"_s;
    }
    QString tableExistsQuery() const override
    {
        return u"SELECT 1 FROM sys.tables WHERE name = ?"_s;
    }
    QString createVersionTable() const override
    {
        return u"IF OBJECT_ID(N'schema_version', N'U') IS NULL CREATE TABLE schema_version (version int NOT NULL)"_s;
    }
    QStringList upgradeLock() const override
    {
        // With the transaction as its owner the lock needs an open transaction and goes when that
        // ends, so nothing has to release it.
        return {u"EXEC sp_getapplock @Resource = N'tarvic_schema', @LockMode = N'Exclusive', @LockOwner = N'Transaction'"_s};
    }
    QStringList sessionSetup() const override { return {u"SET NOCOUNT ON"_s}; }
};

} // namespace

// Puts a backslash before each character that is special under ESCAPE '\', the backslash included:
// "50%_a\b" becomes "50\%\_a\\b". The result fits likeLiteral() only; like() names no such escape
// character, so the added backslashes would be searched for as text.
QString SqlDialect::literalLikeValue(const QString &text) const
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

// The caller owns the new object. Null comes back only for a value outside the enumeration, so a
// new Kind needs its case here as well as a class.
std::unique_ptr<SqlDialect> SqlDialect::create(Kind kind)
{
    switch (kind) {
    case Kind::Sqlite: return std::make_unique<SqliteDialect>();
    case Kind::Pgsql: return std::make_unique<PgsqlDialect>();
    case Kind::Mssql: return std::make_unique<MssqlDialect>();
    }
    return nullptr;
}

// The comparison is exact, case and spaces included: "PGSQL" or "pgsql " ends up as SQL Server.
SqlDialect::Kind SqlDialect::kindOf(QStringView selectdb)
{
    if (selectdb == u"access")
        return Kind::Sqlite;
    if (selectdb == u"pgsql")
        return Kind::Pgsql;
    return Kind::Mssql;
}

} // namespace tarvic
