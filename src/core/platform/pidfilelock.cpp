#include "pidfilelock.h"

#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

PidFileLock::PidFileLock(const QString &pidFile) : m_lock(pidFile + u".lock"_s)
{
    // A holder ended by force leaves its lock behind; QLockFile sees that its process is gone.
    m_lock.setStaleLockTime(5000);
    m_locked = m_lock.tryLock(3000);
}

bool writePidFile(const QString &path, const QList<qint64> &pids)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    for (qint64 pid : pids)
        text += QByteArray::number(pid) + '\n';
    return file.write(text) == text.size() && file.commit();
}

} // namespace tarvic
