#pragma once

#include <QString>
#include <QStringList>

namespace tarvic {

// Starting and ending the station's programs by name. Each program writes its process id to
// run/NAME.pid in its program directory, so ending "by name" ends only the program of this
// station's folder, never one of another station.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Starts the program without waiting: the program directory first, then PATH.
    virtual bool startProgram(const QString &name) = 0;
    // For telling why startProgram failed: the program file it would run (empty when there is
    // none), and the folders it looks in, in the order it looks.
    virtual QString findProgram(const QString &name) const = 0;
    virtual QStringList searchFolders(const QString &name) const = 0;
    // Ends the program of that name of this program directory, by force. Nothing happens when it
    // does not run; a stale pid file is removed.
    virtual void endProgram(const QString &name) = 0;
};

} // namespace tarvic
