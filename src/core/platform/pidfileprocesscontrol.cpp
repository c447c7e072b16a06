#include "pidfileprocesscontrol.h"

#include "pidfile.h"
#include "pidfilelock.h"
#include "processinfo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/types.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

PidFileProcessControl::PidFileProcessControl(QString programDir) : m_programDir(std::move(programDir))
{
    if (!m_programDir.endsWith(u'/'))
        m_programDir += u'/';
}

QString PidFileProcessControl::findProgram(const QString &name) const
{
    const QString program = platformProgramName(name);
    if (program.isEmpty())
        return {};
    const QFileInfo local(m_programDir + program);
    if (local.isFile() && local.isExecutable())
        return local.absoluteFilePath();
    if (program.contains(u'/'))
        return {};
    return QStandardPaths::findExecutable(program);
}

QStringList PidFileProcessControl::searchFolders(const QString &name) const
{
    const QString program = platformProgramName(name);
    if (program.isEmpty())
        return {};
    QStringList folders{QFileInfo(m_programDir + program).absolutePath()};
    if (program.contains(u'/'))
        return folders;
    // As QStandardPaths::findExecutable reads PATH.
    const QStringList path = qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &folder : path)
        folders.append(QDir::cleanPath(QDir(folder).absolutePath()));
    return folders;
}

bool PidFileProcessControl::startProgram(const QString &name)
{
    const QString program = findProgram(name);
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, {}, m_programDir);
}

void PidFileProcessControl::endProgram(const QString &name)
{
    const QString path = pidFilePath(m_programDir, name);
    if (!QFile::exists(path))
        return;
    const QString programName = QFileInfo(platformProgramName(name)).fileName();
    QList<qint64> ended;
    {
        PidFileLock lock(path);
        for (qint64 pid : readPidFile(path)) {
            // pid 1 and below would reach process groups or every process: never a program.
            if (pid > 1 && processinfo::runsProgramOf(pid, m_programDir, programName)
                && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0)
                ended.append(pid);
        }
        // Whatever the file still named was either ended now or no longer this program. Without
        // the lock an instance starting now may be writing its own line: the file stays, and its
        // ended entries are dropped by the next writer.
        if (lock.isLocked())
            QFile::remove(path);
    }
    // The kill is delivered asynchronously; wait for it so a program started next never meets
    // the one it replaces.
    QDeadlineTimer deadline(3000);
    for (qint64 pid : std::as_const(ended)) {
        while (processinfo::isRunning(pid) && !deadline.hasExpired())
            QThread::msleep(10);
    }
}

} // namespace tarvic
