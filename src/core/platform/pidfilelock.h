#pragma once

#include <QList>
#include <QLockFile>
#include <QString>

namespace tarvic {

// Serialises the read-change-write of one pid file between the programs of a folder, so two
// instances starting at the same moment do not drop each other's line.
class PidFileLock {
public:
    explicit PidFileLock(const QString &pidFile);
    bool isLocked() const { return m_locked; }

private:
    QLockFile m_lock;
    bool m_locked = false;
};

// Writes the ids one per line through a temporary file, so a reader never sees half a file.
[[nodiscard]] bool writePidFile(const QString &path, const QList<qint64> &pids);

} // namespace tarvic
