/*
 * Creates the Qt application before the WatchdogApp that depends on it, then runs the console.
 */
#include "watchdogapp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tarvic::WatchdogApp watchdog;
    return watchdog.run();
}
