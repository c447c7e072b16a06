#pragma once

#include <QString>

namespace tarvic {

// The console program: finds its program folder, enters itself in run/vorncontrol.pid so the
// desktop program can end it, and runs the console until it is closed.
class WatchdogApp {
public:
    // Needs the QApplication to exist.
    WatchdogApp();

    // The folder of the console's own program file, with a trailing separator.
    const QString &programFolder() const { return m_programFolder; }

    int run();

private:
    QString m_programFolder;
};

} // namespace tarvic
