/*
 * Hands jobs from producers to worker threads through a deque guarded by one mutex. Closing is
 * final: no method resets the flag, and from then on pushes are refused and both ways of taking a
 * job give nothing.
 */
#include "jobqueue.h"

namespace tarvic {

bool JobQueue::push(CrawlJob job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_jobs.push_back(std::move(job));
    }
    // Notified after the lock is released, so the woken worker need not wait for it.
    m_wake.notify_one();
    return true;
}

std::optional<CrawlJob> JobQueue::pop()
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked under the lock, so a push made before the wait, or a spurious
    // wake-up, does no harm.
    m_wake.wait(lock, [this] { return m_closed || !m_jobs.empty(); });
    if (m_closed)
        return std::nullopt;
    CrawlJob job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

std::optional<CrawlJob> JobQueue::tryPop()
{
    std::lock_guard lock(m_mutex);
    if (m_closed || m_jobs.empty())
        return std::nullopt;
    CrawlJob job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

int JobQueue::clear()
{
    std::lock_guard lock(m_mutex);
    const int dropped = int(m_jobs.size());
    m_jobs.clear();
    return dropped;
}

int JobQueue::close()
{
    int dropped = 0;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped = int(m_jobs.size());
        m_jobs.clear();
    }
    // Every sleeper must see the closed flag; waking one would leave the others asleep.
    m_wake.notify_all();
    return dropped;
}

bool JobQueue::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

int JobQueue::size() const
{
    std::lock_guard lock(m_mutex);
    return int(m_jobs.size());
}

} // namespace tarvic
