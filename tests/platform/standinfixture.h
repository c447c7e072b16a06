#pragma once

// Program folders with a copy of the stand-in program, and the processes started from them.

#include "core/platform/pidfile.h"
#include "core/platform/processinfo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace tarvic::testing {

class StandInFolders {
public:
    StandInFolders()
    {
        if (!m_root.isValid())
            qFatal("no temporary folder");
#ifdef Q_OS_LINUX
        // Detached programs come back to this process when they end, so the ones the tests end
        // are reaped here instead of lingering as zombies of a parent that may never reap them.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    }
    ~StandInFolders() { endAll(); }

    // A fresh program folder (with a trailing separator).
    QString newFolder()
    {
        const QString dir = m_root.filePath(QString::number(++m_count)) + u'/';
        if (!QDir().mkpath(dir))
            qFatal("cannot create a program folder");
        return dir;
    }

    // A program folder holding the stand-in under the given name.
    QString folderWithStandIn(const QString &name = QStringLiteral("TarvicYuqing"))
    {
        const QString dir = newFolder();
        install(dir, name);
        return dir;
    }

    static void install(const QString &dir, const QString &name)
    {
        if (!QFile::copy(QStringLiteral(TARVIC_STANDIN), dir + name)
            || !QFile::setPermissions(dir + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qFatal("cannot install the stand-in");
    }

    // Waits until the pid file lists a running process other than those in `known`, and returns
    // it (0 when none appears). Every process seen is ended when the fixture goes.
    qint64 waitForNewPid(const QString &dir, const QString &name, const QList<qint64> &known = {})
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            for (qint64 pid : readPidFile(pidFilePath(dir, name))) {
                if (!known.contains(pid) && processinfo::isRunning(pid)) {
                    m_seen.append({pid, dir, name});
                    return pid;
                }
            }
            QTest::qWait(20);
        }
        return 0;
    }

    static bool waitUntilEnded(qint64 pid)
    {
        QDeadlineTimer deadline(5000);
        while (processinfo::isRunning(pid) && !deadline.hasExpired())
            QTest::qWait(20);
        return !processinfo::isRunning(pid);
    }

    void endAll()
    {
        for (const Started &started : std::as_const(m_seen)) {
            if (processinfo::runsProgramOf(started.pid, started.dir, started.name))
                ::kill(static_cast<pid_t>(started.pid), SIGKILL);
        }
        for (const Started &started : std::as_const(m_seen)) {
            QDeadlineTimer deadline(1000);
            while (::waitpid(static_cast<pid_t>(started.pid), nullptr, WNOHANG) == 0 && !deadline.hasExpired())
                QTest::qWait(10);
        }
        m_seen.clear();
    }

private:
    QTemporaryDir m_root;
    int m_count = 0;
    struct Started {
        qint64 pid;
        QString dir;
        QString name;
    };
    QList<Started> m_seen;
};

} // namespace tarvic::testing
