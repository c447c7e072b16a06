#pragma once

#include "configdir.h"
#include "passwordprotector.h"
#include "titleindex.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvic {

// Indexes, beside the station's work, the rows that were in the database before the title index
// was added: a step at a time on a thread and a connection of its own, pausing between steps so
// the crawl's writers are served. Searches scan the titles until it is complete. A failed step
// (the database away, another builder at work) is tried again after a pause.
class TitleIndexBuilder {
public:
    // Called on the builder's thread after every step that changed something, last with
    // complete set.
    using ProgressReport = std::function<void(const TitleIndexProgress &)>;

    TitleIndexBuilder(ConfigDir configDir, PasswordProtector protector, ProgressReport report);
    // Stops after the running step.
    ~TitleIndexBuilder();
    TitleIndexBuilder(const TitleIndexBuilder &) = delete;
    TitleIndexBuilder &operator=(const TitleIndexBuilder &) = delete;

    void start();
    void stop();

    // The pause between two steps and after a failed one.
    void setPauses(std::chrono::milliseconds betweenSteps, std::chrono::milliseconds afterFailure);

private:
    void run();
    // False when stop() came during the pause.
    bool pause(std::chrono::milliseconds length);

    ConfigDir m_configDir;
    PasswordProtector m_protector;
    ProgressReport m_report;
    std::chrono::milliseconds m_betweenSteps{20};
    std::chrono::milliseconds m_afterFailure{10000};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tarvic
