#include "serverlock.h"

#include "boundstatement.h"
#include "sqldialect.h"
#include "storelog.h"

#include <QSqlDatabase>
#include <QSqlError>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// Advisory locks are one name space for every program on a PostgreSQL server: a class number of
// the station's own, and in it one number per purpose.
constexpr int kStationLockClass = 7104;

// What the server answers when lock_timeout ends a wait.
constexpr QLatin1StringView kLockTimeoutState = "55P03"_L1;

} // namespace

ServerLock::ServerLock(QSqlDatabase &db, const SqlDialect &dialect, Purpose purpose)
    : m_db(db)
    , m_serverLocks(dialect.kind() == SqlDialect::Kind::Pgsql)
    , m_purpose(int(purpose))
{
}

ServerLock::~ServerLock() { release(); }

bool ServerLock::acquire(std::chrono::milliseconds wait)
{
    m_heldElsewhere = false;
    m_reason.clear();
    if (m_held || !m_serverLocks)
        return m_held = true;
    if (wait.count() > 0)
        return waitFor(wait);
    BoundQuery query(m_db);
    QVariant granted;
    if (!query.exec(u"SELECT pg_try_advisory_lock(?, ?)"_s, {kStationLockClass, m_purpose}, granted)) {
        m_reason = query.reason();
        return false;
    }
    m_held = granted.toBool();
    m_heldElsewhere = !m_held;
    if (m_heldElsewhere)
        m_reason = u"another program holds the lock"_s;
    return m_held;
}

// The server waits itself, no longer than lock_timeout, which is set for the wait and put back
// after it.
bool ServerLock::waitFor(std::chrono::milliseconds wait)
{
    BoundQuery previous(m_db);
    QVariant timeout;
    if (!previous.exec(u"SELECT current_setting('lock_timeout')"_s, {}, timeout)) {
        m_reason = previous.reason();
        return false;
    }
    BoundQuery set(m_db);
    if (!set.exec(u"SELECT set_config('lock_timeout', ?, false)"_s, {QString::number(wait.count())})) {
        m_reason = set.reason();
        return false;
    }
    BoundQuery lock(m_db, BoundQuery::Failures::Expected);
    m_held = lock.exec(u"SELECT pg_advisory_lock(?, ?)"_s, {kStationLockClass, m_purpose});
    if (!m_held) {
        m_heldElsewhere = lock.query().lastError().nativeErrorCode() == kLockTimeoutState;
        m_reason = m_heldElsewhere ? u"another program holds the lock"_s : lock.reason();
        if (!m_heldElsewhere)
            qCWarning(lcStore) << "server lock" << m_purpose << "not taken:" << m_reason;
    }
    // A setting left changed would only shorten later waits of this connection; logged there.
    (void)BoundQuery(m_db).exec(u"SELECT set_config('lock_timeout', ?, false)"_s, {timeout});
    return m_held;
}

void ServerLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    if (!m_serverLocks)
        return;
    // A lock that stays held ends with the connection; the failed unlock is logged there.
    (void)BoundQuery(m_db).exec(u"SELECT pg_advisory_unlock(?, ?)"_s, {kStationLockClass, m_purpose});
}

} // namespace tarvic
