#pragma once

#include "processcontrol.h"

#include <QString>

namespace tarvic {

// Starts and ends the station's programs of one program directory (see PidFile).
class PidFileProcessControl : public ProcessControl {
public:
    explicit PidFileProcessControl(QString programDir);

    const QString &programDir() const { return m_programDir; }

    // The program file startProgram would run: the program directory first, then PATH (a name
    // with a folder part is looked for in the program directory only). Empty when not found.
    QString findProgram(const QString &name) const override;
    // The program directory (with the name's folder part), then PATH's folders for a bare name.
    QStringList searchFolders(const QString &name) const override;

    // Started detached with the program directory as its working directory, since the desktop
    // program takes its program directory from there. False when not found or not started.
    bool startProgram(const QString &name) override;

    // Ends by force every process the pid file names that still runs this program of this folder,
    // then removes the pid file (kept when its lock could not be had). Returns once they are gone
    // (a few seconds at most).
    void endProgram(const QString &name) override;

private:
    QString m_programDir;
};

} // namespace tarvic
