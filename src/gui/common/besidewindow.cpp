#include "besidewindow.h"

namespace tarvic {

namespace {

class WindowPool : public QThreadPool {
public:
    WindowPool()
    {
        setObjectName(QStringLiteral("beside-window"));
        setMaxThreadCount(4);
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
