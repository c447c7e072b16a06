#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace tarvic::bench {

// The caller's event loop, ticking every millisecond: the longest gap between ticks while a
// request is out.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
            m_sinceTick.restart();
        });
    }
    // Runs the event loop until `finished` is set, timing it; milliseconds.
    double run(const std::function<void(std::function<void()> finished)> &start)
    {
        QEventLoop loop;
        QElapsedTimer total;
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
        total.start();
        start([&loop] { loop.quit(); });
        loop.exec();
        const double ms = double(total.nsecsElapsed()) / 1e6;
        m_timer.stop();
        return ms;
    }
    double longestStallMs() const { return double(m_longest) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

} // namespace tarvic::bench
