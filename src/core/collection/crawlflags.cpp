/*
 * Changes a flag first, then wakes the sleeping jobs, whose pauses test the flags again and end
 * early.
 */
#include "crawlflags.h"

namespace tarvic {

void CrawlFlags::setPeriodicRunActive(bool on)
{
    m_periodicRunActive.store(on);
    if (!on)
        wakeSleepers();
}

void CrawlFlags::requestStop()
{
    m_stop.store(true);
    wakeSleepers();
}

void CrawlFlags::wakeSleepers()
{
    // Taking the mutex orders the change before a sleeper's test of it, so no wake-up is lost.
    { std::lock_guard lock(m_sleepMutex); }
    m_sleepers.notify_all();
}

bool CrawlFlags::pauseWhileCollecting(std::chrono::milliseconds length)
{
    const auto mustEnd = [this] { return m_stop.load() || !m_periodicRunActive.load(); };
    // A zero pause takes no lock, yet the flags are still tested below.
    if (length.count() > 0) {
        std::unique_lock lock(m_sleepMutex);
        // A spurious wake-up finds mustEnd false and sleeps on for the remaining time.
        m_sleepers.wait_for(lock, length, mustEnd);
    }
    return !mustEnd();
}

bool CrawlFlags::pauseUnlessStopping(std::chrono::milliseconds length)
{
    // Leaves out the periodic flag, so a scan can pause while collection is off.
    const auto mustEnd = [this] { return m_stop.load(); };
    if (length.count() > 0) {
        std::unique_lock lock(m_sleepMutex);
        m_sleepers.wait_for(lock, length, mustEnd);
    }
    return !mustEnd();
}

} // namespace tarvic
