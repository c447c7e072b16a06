/*
 * Keeps the list of process ids under which a program of one folder is running. The constructor
 * adds this process and the destructor takes it out, both rereading the file under PidFileLock so
 * that lines of other instances survive. An id counts only once processinfo confirms the program
 * behind it, as ids can be reused.
 */
#include "pidfile.h"

#include "platformlog.h"

#include "pidfilelock.h"
#include "processinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

QString platformProgramName(const QString &name)
{
    QString result = QDir::fromNativeSeparators(name);
    // fromNativeSeparators changes backslashes on Windows only, so other platforms need this
    // replacement.
    result.replace(u'\\', u'/');
#ifndef Q_OS_WIN
    if (result.endsWith(u".exe"_s, Qt::CaseInsensitive))
        result.chop(4);
#endif
    return result;
}

QString pidFilePath(const QString &programDir, const QString &name)
{
    QString dir = programDir;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    // Only the file name counts: off Windows, "tools\x.exe" gives run/x.pid.
    return dir + u"run/"_s + QFileInfo(platformProgramName(name)).fileName() + u".pid"_s;
}

QList<qint64> readPidFile(const QString &path)
{
    QList<qint64> pids;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        bool ok = false;
        const qint64 pid = line.trimmed().toLongLong(&ok);
        // The empty piece after the final newline fails the conversion and drops out here.
        if (ok && pid > 0 && !pids.contains(pid))
            pids.append(pid);
    }
    return pids;
}

bool programRuns(const QString &programDir, const QString &name)
{
    const QString programName = QFileInfo(platformProgramName(name)).fileName();
    for (qint64 pid : readPidFile(pidFilePath(programDir, name))) {
        if (pid > 1 && processinfo::runsProgramOf(pid, programDir, programName))
            return true;
    }
    return false;
}

PidFile::PidFile(const QString &programDir, const QString &name)
    : m_programDir(programDir)
    , m_programName(QFileInfo(platformProgramName(name)).fileName())
    , m_path(pidFilePath(programDir, name))
{
    // The folder must exist before the lock file can be created beside the pid file.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return;
    PidFileLock lock(m_path);
    if (!lock.isLocked())
        return;
    const qint64 own = QCoreApplication::applicationPid();
    QList<qint64> pids;
    // Entries of other instances survive only while they still run this program of this folder.
    for (qint64 pid : readPidFile(m_path)) {
        // Skipping our own id, which a dead process may have left there, keeps it from being
        // listed twice.
        if (pid != own && processinfo::runsProgramOf(pid, m_programDir, m_programName))
            pids.append(pid);
    }
    pids.append(own);
    m_written = writePidFile(m_path, pids);
}

PidFile::~PidFile()
{
    if (!m_written)
        return;
    // Without the lock the entry stays, and the next instance to start drops it once this process
    // is gone.
    PidFileLock lock(m_path);
    if (!lock.isLocked())
        return;
    QList<qint64> pids = readPidFile(m_path);
    pids.removeAll(QCoreApplication::applicationPid());
    if (pids.isEmpty())
        QFile::remove(m_path);
    else if (!writePidFile(m_path, pids))
        qCWarning(lcPlatform) << "this process is still listed in" << m_path;
}

} // namespace tarvic
