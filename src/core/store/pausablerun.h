#pragma once

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class QString;

namespace tarvic {

// One long task on a pool of one, pausing between its steps, that can be asked to stop: the walks
// that fill the store beside the station's work (title index, stories, alert marks) run on it.
class PausableRun {
public:
    explicit PausableRun(const QString &name);
    // Stops and waits for the task.
    ~PausableRun();
    PausableRun(const PausableRun &) = delete;
    PausableRun &operator=(const PausableRun &) = delete;

    // Starts `work` unless a run was started since the last stop(), also one that has ended by
    // itself: a walk that finished is not begun again until it is stopped first.
    void start(std::function<void()> work);
    // Asks the task to stop at its next pause and waits for it.
    void stop();
    // Waits `length` on the task's thread; false when stop() came during the pause.
    bool pause(std::chrono::milliseconds length);

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_started = false;
    QThreadPool m_pool;
};

} // namespace tarvic
