#include "besidewindow.h"

#include <QCoreApplication>

namespace tarvic {

namespace {

// Whatever ends the application waits for the calls still running here before Qt unloads its
// database drivers: a call that opens a store after that crashes. The desktop session waits
// itself; a companion program or a test that ends without it relies on this.
void waitForBesideWindowCalls()
{
    besideWindowPool().waitForDone();
}

class WindowPool : public QThreadPool {
public:
    WindowPool()
    {
        setObjectName(QStringLiteral("beside-window"));
        setMaxThreadCount(4);
        qAddPostRoutine(waitForBesideWindowCalls);
    }
};

} // namespace

QThreadPool &besideWindowPool()
{
    // Lives as long as the program: a window may close while its call is still running.
    static WindowPool pool;
    return pool;
}

} // namespace tarvic
