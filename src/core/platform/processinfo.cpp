#include "processinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::processinfo {

namespace {

QString procPath(qint64 pid, const char *entry)
{
    return u"/proc/"_s + QString::number(pid) + u'/' + QLatin1StringView(entry);
}

// readlink(2) and not QFileInfo: the /proc links name files that may no longer exist, and their
// target must be taken as the kernel gives it.
QString readLink(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(encoded.constData(), buffer, sizeof buffer);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer))
        return {};
    return QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(length)));
}

QString canonicalDir(const QString &dir)
{
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(dir) : canonical;
}

} // namespace

bool isRunning(qint64 pid)
{
#ifdef Q_OS_LINUX
    if (pid <= 0)
        return false;
    QFile stat(procPath(pid, "stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (comm) S ...": the command name may itself hold parentheses, so the state is the
    // first word after the last one.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X' && state != 'x';
#else
    Q_UNUSED(pid);
    return false;
#endif
}

QString workingDirectory(qint64 pid)
{
#ifdef Q_OS_LINUX
    return pid > 0 ? readLink(procPath(pid, "cwd")) : QString();
#else
    Q_UNUSED(pid);
    return {};
#endif
}

QString executablePath(qint64 pid)
{
#ifdef Q_OS_LINUX
    if (pid <= 0)
        return {};
    QString exe = readLink(procPath(pid, "exe"));
    if (!exe.isEmpty()) {
        // A program file replaced while the program runs (an update) is still that program.
        constexpr QLatin1StringView deleted(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        return exe;
    }
    QFile cmdline(procPath(pid, "cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    const QByteArray arguments = cmdline.readAll();
    const QString first = QFile::decodeName(arguments.left(arguments.indexOf('\0')));
    if (first.isEmpty())
        return {};
    if (QDir::isAbsolutePath(first))
        return QDir::cleanPath(first);
    const QString cwd = workingDirectory(pid);
    if (cwd.isEmpty() || !first.contains(u'/'))
        return {}; // a bare name was found on PATH: its folder cannot be told
    return QDir::cleanPath(cwd + u'/' + first);
#else
    Q_UNUSED(pid);
    return {};
#endif
}

bool runsProgramOf(qint64 pid, const QString &programDir, const QString &programName)
{
    if (!isRunning(pid))
        return false;
    const QString exe = executablePath(pid);
    if (exe.isEmpty())
        return false;
    const QFileInfo exeInfo(exe);
    if (exeInfo.fileName() != programName)
        return false;
    const QString ownDir = canonicalDir(programDir);
    if (canonicalDir(exeInfo.absolutePath()) == ownDir)
        return true;
    const QString cwd = workingDirectory(pid);
    return !cwd.isEmpty() && canonicalDir(cwd) == ownDir;
}

} // namespace tarvic::processinfo
