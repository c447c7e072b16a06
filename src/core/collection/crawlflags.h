#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvic {

// The switches the user-interface thread sets and the crawl jobs read without a lock: periodic
// collection on or off, the engine stopping, and the two settings of global.xml. The pause before
// each link sleeps on a condition variable, so switching collection off or stopping the engine
// ends it at once instead of after the full pause.
class CrawlFlags {
public:
    bool periodicRunActive() const { return m_periodicRunActive.load(); }
    void setPeriodicRunActive(bool on);

    bool stopping() const { return m_stop.load(); }
    // Set once, at the end: every job ends at its next step, fetches in progress are aborted.
    void requestStop();
    // The flag a fetcher watches to abandon a transfer.
    const std::atomic<bool> &stopFlag() const { return m_stop; }

    bool showResult() const { return m_showResult.load(); }
    void setShowResult(bool on) { m_showResult.store(on); }
    bool useKeyword() const { return m_useKeyword.load(); }
    void setUseKeyword(bool on) { m_useKeyword.store(on); }

    // The pause of a periodic job before a link: true when it ran its full length with collection
    // still on; false as soon as collection is switched off or the engine stops.
    bool pauseWhileCollecting(std::chrono::milliseconds length);
    // The same pause, ended only by the engine stopping: false then.
    bool pauseUnlessStopping(std::chrono::milliseconds length);

private:
    void wakeSleepers();

    std::atomic<bool> m_periodicRunActive{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_showResult{false};
    std::atomic<bool> m_useKeyword{false};
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepers;
};

} // namespace tarvic
