#pragma once

#include <QList>
#include <QString>

namespace tarvic {

// The name a program has on this platform: backslashes become slashes and the ".exe" of the
// station's Windows names is dropped where programs carry no such suffix.
QString platformProgramName(const QString &name);

// programDir + "run/" + the program's file name + ".pid".
QString pidFilePath(const QString &programDir, const QString &name);

// The process ids a pid file holds, one per line; unreadable lines are skipped.
QList<qint64> readPidFile(const QString &path);

// Whether a process the program's pid file names still runs that program of this folder.
bool programRuns(const QString &programDir, const QString &name);

// The running program's entry in run/NAME.pid of its program directory, held for the life of the
// object: written when it is created, taken out again when it is destroyed (a clean exit). A
// program ended by force leaves its entry behind, which whoever ends or starts it next discards.
// Several instances of one program in one folder each keep their own line, so ending the program
// by name reaches every one of them.
class PidFile {
public:
    PidFile(const QString &programDir, const QString &name);
    ~PidFile();
    PidFile(const PidFile &) = delete;
    PidFile &operator=(const PidFile &) = delete;

    // False when the file could not be written (a read-only program folder, for one).
    bool isWritten() const { return m_written; }
    const QString &path() const { return m_path; }

private:
    QString m_programDir;
    QString m_programName;
    QString m_path;
    bool m_written = false;
};

} // namespace tarvic
