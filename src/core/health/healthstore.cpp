/*
 * Keeps one row per page in source_health and folds each new pass into it.
 * SourceHealthStore::recordPass makes the row if needed, reads it under a lock, computes the next
 * state with the free function of the same name and writes it back, all in one transaction, so
 * writers of the same page take turns. Only the insert and the locking read differ by database.
 * Both public methods clear m_lastError first and leave the reason there on failure.
 */
#include "healthstore.h"

#include "core/store/boundstatement.h"
#include "core/store/contentstore.h"
#include "healthlog.h"
#include "core/store/schema.h"
#include "core/store/sqldialect.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

// fromRow reads by position in this list, so a column added or moved here needs the same change
// there. The UPDATE in recordPass names its columns separately.
const QString kColumns = u"name, url, last_pass, last_result, links_last, rows_new_last, failures, last_success, "
                         u"last_new_row, link_history, links_usual"_s;

QVariant epoch(const QDateTime &time)
{
    // An invalid time becomes a NULL that still carries an integer type, matching the whole
    // seconds bound otherwise; fractions of a second are dropped.
    return time.isValid() ? QVariant(time.toSecsSinceEpoch()) : QVariant(QMetaType::fromType<qlonglong>());
}

QDateTime fromEpoch(const QVariant &value)
{
    // The NULL test is needed because toLongLong gives 0 for NULL, which would read as the start
    // of 1970.
    return value.isNull() ? QDateTime() : QDateTime::fromSecsSinceEpoch(value.toLongLong());
}

SourceHealth fromRow(const QSqlQuery &query)
{
    // NULL columns convert to an empty text, 0 or an invalid time, so a row with nothing but its
    // name can be read too.
    SourceHealth health;
    health.name = query.value(0).toString();
    health.url = query.value(1).toString();
    health.lastPass = fromEpoch(query.value(2));
    health.lastResult = query.value(3).toString();
    health.linksLast = query.value(4).toInt();
    health.rowsNewLast = query.value(5).toInt();
    health.consecutiveFailures = query.value(6).toInt();
    health.lastSuccess = fromEpoch(query.value(7));
    health.lastNewRow = fromEpoch(query.value(8));
    health.linkHistory = parseLinkHistory(query.value(9).toString());
    health.usualLinks = query.value(10).toDouble();
    return health;
}

// The page's row, made when missing, so that the locking read below has a row to lock.
QString ensureRowStatement(const SqlDialect &dialect)
{
    // Each form leaves an existing row alone, so it can run before every pass.
    switch (dialect.kind()) {
    case SqlDialect::Kind::Sqlite: return u"INSERT OR IGNORE INTO source_health (name) VALUES (?)"_s;
    case SqlDialect::Kind::Pgsql: return u"INSERT INTO source_health (name) VALUES (?) ON CONFLICT (name) DO NOTHING"_s;
    // The lock hints hold the key range from the existence test to the end of the transaction, so
    // two sessions cannot both find the name missing and insert it. The name is bound twice.
    case SqlDialect::Kind::Mssql:
        return u"INSERT INTO source_health (name) SELECT ? WHERE NOT EXISTS "
               u"(SELECT 1 FROM source_health WITH (UPDLOCK, HOLDLOCK) WHERE name = ?)"_s;
    }
    return {};
}

// The row read and held until the transaction ends (SQLite's write transaction holds it already).
QString lockingRead(const SqlDialect &dialect)
{
    // Without the lock two writers could start from the same old record, and the later UPDATE
    // would wipe out the earlier pass.
    switch (dialect.kind()) {
    case SqlDialect::Kind::Sqlite: return u"SELECT "_s % kColumns % u" FROM source_health WHERE name = ?"_s;
    case SqlDialect::Kind::Pgsql: return u"SELECT "_s % kColumns % u" FROM source_health WHERE name = ? FOR UPDATE"_s;
    case SqlDialect::Kind::Mssql:
        return u"SELECT "_s % kColumns % u" FROM source_health WITH (UPDLOCK, HOLDLOCK) WHERE name = ?"_s;
    }
    return {};
}

// An empty text, which the drivers would otherwise bind as NULL.
QString notNull(const QString &text)
{
    // A length of 0 with a non-null pointer gives a string that is empty but not null.
    return text.isNull() ? QString::fromLatin1("", 0) : text;
}

} // namespace

bool SourceHealthStore::recordPass(const QString &name, const QString &url, const PassOutcome &pass)
{
    m_lastError.clear();
    const bool ok = m_store.useConnection(true, [&](QSqlDatabase &db, const SqlDialect &dialect) {
        if (!beginWrite(db, dialect)) {
            m_lastError = db.lastError().text();
            return false;
        }
        QSqlQuery query(db);
        query.setForwardOnly(true);
        const QVariantList ensureValues = dialect.kind() == SqlDialect::Kind::Mssql ? QVariantList{name, name}
                                                                                     : QVariantList{name};
        // The chain stops at the first failure, so query.lastError() below belongs to the
        // statement that failed.
        bool done = execBound(query, ensureRowStatement(dialect), ensureValues) && execBound(query, lockingRead(dialect), {name});
        SourceHealth previous;
        if (done && query.next())
            previous = fromRow(query);
        if (done) {
            // The qualifier is required: inside this method the plain name would find the member
            // recordPass instead of the free function.
            const SourceHealth next = tarvic::recordPass(previous, name, url, pass);
            // Ends the read before the same query object runs the UPDATE; the row has already been
            // copied into previous.
            query.finish();
            done = execBound(query,
                       u"UPDATE source_health SET url = ?, last_pass = ?, last_result = ?, links_last = ?, "
                       u"rows_new_last = ?, failures = ?, last_success = ?, last_new_row = ?, link_history = ?, "
                       u"links_usual = ? WHERE name = ?"_s,
                       {next.url, epoch(next.lastPass), next.lastResult, next.linksLast, next.rowsNewLast,
                        next.consecutiveFailures, epoch(next.lastSuccess), epoch(next.lastNewRow),
                        notNull(linkHistoryText(next.linkHistory)), next.usualLinks, name});
        }
        // Taken before finish, which can reset the query's error.
        if (!done)
            m_lastError = query.lastError().text();
        // No statement should still be active at the commit, since some drivers refuse to end a
        // transaction while one is.
        query.finish();
        // A failed commit clears done and so reaches the rollback, as a failed statement does. Its
        // error text is saved first, because the rollback uses the same connection.
        if (done && !commitWrite(db, dialect)) {
            m_lastError = db.lastError().text();
            done = false;
        }
        if (!done)
            rollbackWrite(db, dialect);
        return done;
    });
    if (!ok) {
        // Still empty when the failure arose outside the callback, for example when it was never
        // run; the store's own error or a fixed text then fills in.
        if (m_lastError.isEmpty())
            m_lastError = m_store.lastError().isEmpty() ? u"the database is not open"_s : m_store.lastError();
        qCWarning(lcHealth) << "the pass of" << name << "was not recorded:" << m_lastError;
    }
    return ok;
}

std::optional<QHash<QString, SourceHealth>> SourceHealthStore::readAll()
{
    m_lastError.clear();
    QHash<QString, SourceHealth> records;
    const bool ok = m_store.useConnection(false, [&](QSqlDatabase &db, const SqlDialect &) {
        QSqlQuery query(db);
        // The rows are read once from first to last, so the driver need not keep them for stepping
        // back.
        query.setForwardOnly(true);
        if (!query.exec(u"SELECT "_s % kColumns % u" FROM source_health"_s)) {
            m_lastError = query.lastError().text();
            return false;
        }
        while (query.next()) {
            SourceHealth health = fromRow(query);
            records.insert(health.name, health);
        }
        return true;
    });
    if (!ok) {
        if (m_lastError.isEmpty())
            m_lastError = m_store.lastError().isEmpty() ? u"the database is not open"_s : m_store.lastError();
        qCWarning(lcHealth) << "the health of the monitored pages cannot be read:" << m_lastError;
        // Sets an unreadable table apart from an empty one, which returns an empty hash.
        return std::nullopt;
    }
    return records;
}

} // namespace tarvic
