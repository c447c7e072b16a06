#pragma once

#include <QString>

#include <chrono>

class QSqlDatabase;

namespace tarvic {

class SqlDialect;

// A lock that one program at a time holds among all the programs of all the stations working on
// one PostgreSQL database, however many machines they run on (an advisory lock of the
// connection, which the server drops when the connection ends). The embedded database lies on
// one machine, where the lock files of the program directory serve, so there it is granted at
// once. So it is on SQL Server, where stations on several machines are not kept apart
// (sp_getapplock would be the way there).
class ServerLock {
public:
    enum class Purpose {
        TitleIndexBuild = 17,
        MailPush = 18,
    };

    ServerLock(QSqlDatabase &db, const SqlDialect &dialect, Purpose purpose);
    ~ServerLock();
    ServerLock(const ServerLock &) = delete;
    ServerLock &operator=(const ServerLock &) = delete;

    // Waits at most `wait` for another holder to let go (zero: one try); outside a transaction,
    // which a wait that ends unanswered would spoil. False when the other holder kept it
    // (heldElsewhere()) or the server failed; reason() says which.
    bool acquire(std::chrono::milliseconds wait);
    void release();

    bool isHeld() const { return m_held; }
    bool heldElsewhere() const { return m_heldElsewhere; }
    const QString &reason() const { return m_reason; }

private:
    bool waitFor(std::chrono::milliseconds wait);

    QSqlDatabase &m_db;
    bool m_serverLocks;
    int m_purpose;
    bool m_held = false;
    bool m_heldElsewhere = false;
    QString m_reason;
};

} // namespace tarvic
