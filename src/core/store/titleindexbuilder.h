#pragma once

#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"
#include "pausablerun.h"
#include "titleindex.h"


#include <functional>

namespace tarvic {

// Keeps the title index filled beside the station's work, on a thread and a connection of its
// own: first the rows that were in the database before the index was added (searches scan the
// titles until they are in), then, while it runs, the rows the crawl queues (searches look at
// the queued rows by LIKE). A step at a time, pausing between steps so the crawl's writers are
// served; a failed step (the database away, another builder at work) is tried again later.
class TitleIndexBuilder {
public:
    // Called on the builder's thread after the first step and after every step that indexed
    // older rows; once with complete set when they are all in.
    using ProgressReport = std::function<void(const TitleIndexProgress &)>;

    TitleIndexBuilder(ConfigDir configDir, PasswordProtector protector, ProgressReport report);
    // Stops after the running step.
    ~TitleIndexBuilder();
    TitleIndexBuilder(const TitleIndexBuilder &) = delete;
    TitleIndexBuilder &operator=(const TitleIndexBuilder &) = delete;

    void start();
    void stop();

    // The pause between two steps, after a step that found nothing to do, and after a failed one.
    void setPauses(std::chrono::milliseconds betweenSteps, std::chrono::milliseconds whenIdle,
                   std::chrono::milliseconds afterFailure);

private:
    void run();

    ConfigDir m_configDir;
    PasswordProtector m_protector;
    ProgressReport m_report;
    std::chrono::milliseconds m_betweenSteps{20};
    std::chrono::milliseconds m_whenIdle{1000};
    std::chrono::milliseconds m_afterFailure{10000};
    PausableRun m_run;
};

} // namespace tarvic
