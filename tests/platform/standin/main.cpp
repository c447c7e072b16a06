// Stands in for a station program in tests: it enters itself in run/NAME.pid of its working
// directory, as the desktop program does, and then does nothing until it is ended.
#include "core/platform/pidfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const tarvic::PidFile pidFile(QDir::currentPath(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!pidFile.isWritten())
        return 1;
    return app.exec();
}
