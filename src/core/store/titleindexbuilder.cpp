/*
 * Feeds each index step the progress of the last good one, in two nested loops: the inner keeps
 * one store while steps succeed, the outer opens another after a failure. Every wait goes through
 * m_run, and a false pause() ends the run, so a stop takes effect between steps.
 */
#include "titleindexbuilder.h"

#include "contentstore.h"
#include "storelog.h"

namespace tarvic {

TitleIndexBuilder::TitleIndexBuilder(ConfigDir configDir, PasswordProtector protector, ProgressReport report)
    : m_configDir(std::move(configDir))
    , m_protector(std::move(protector))
    , m_report(std::move(report))
    , m_run(QStringLiteral("title-index-builder"))
{
}

TitleIndexBuilder::~TitleIndexBuilder()
{
    stop();
}

// Call before start(): run() reads these values on its thread without a lock.
void TitleIndexBuilder::setPauses(std::chrono::milliseconds betweenSteps, std::chrono::milliseconds whenIdle,
                                  std::chrono::milliseconds afterFailure)
{
    m_betweenSteps = betweenSteps;
    m_whenIdle = whenIdle;
    m_afterFailure = afterFailure;
}

void TitleIndexBuilder::start()
{
    m_run.start([this] { run(); });
}

void TitleIndexBuilder::stop()
{
    m_run.stop();
}

void TitleIndexBuilder::run()
{
    // Outlives each store, so a reopened one continues from the last good step; failed results
    // never reach it.
    TitleIndexProgress progress;
    bool reported = false;
    while (true) {
        {
            ContentStore store(m_configDir, m_protector);
            if (store.open()) {
                // One store for a run of steps; a failure opens a fresh one after the pause.
                while (true) {
                    const TitleIndexProgress next = store.buildTitleIndexStep(progress);
                    if (next.failed)
                        break;
                    // If done stays at 500 and complete is unchanged, nothing is reported.
                    const bool changed = !reported || next.done != progress.done || next.complete != progress.complete;
                    progress = next;
                    if (changed && m_report) {
                        reported = true;
                        m_report(progress);
                    }
                    if (!m_run.pause(progress.idle ? m_whenIdle : m_betweenSteps))
                        return;
                }
                qCInfo(lcStore) << "a title index step failed; it is tried again later";
            } else {
                qCInfo(lcStore) << "the title index builder cannot open the database; it tries again later";
            }
        }
        // The store is already destroyed here, so it is not held through this wait.
        if (!m_run.pause(m_afterFailure))
            return;
    }
}

} // namespace tarvic
