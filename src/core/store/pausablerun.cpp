/*
 * start() hands one task to the pool's thread; stop() sets m_stopping under m_mutex, wakes the
 * pause() the task may be waiting in, then blocks until the task returns.
 */
#include "pausablerun.h"

#include <QString>

namespace tarvic {

PausableRun::PausableRun(const QString &name)
{
    m_pool.setObjectName(name);
    m_pool.setMaxThreadCount(1);
}

PausableRun::~PausableRun()
{
    stop();
}

void PausableRun::start(std::function<void()> work)
{
    if (m_started)
        return;
    m_started = true;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_pool.start(std::move(work));
}

void PausableRun::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_pool.waitForDone();
    m_started = false;
}

bool PausableRun::pause(std::chrono::milliseconds length)
{
    std::unique_lock lock(m_mutex);
    // A stop set before the pause began ends it at once.
    return !m_wake.wait_for(lock, length, [this] { return m_stopping; });
}

} // namespace tarvic
