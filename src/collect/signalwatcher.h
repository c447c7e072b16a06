#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tarvic {

// Turns SIGINT and SIGTERM into a Qt signal on the main thread: the handler only writes a byte
// into a pipe, which the event loop watches. After the first SIGINT its default action is back,
// so a second Ctrl-C ends a collector that hangs; every SIGTERM asks for the same graceful stop.
class SignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void stopRequested(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tarvic
