#pragma once

#include "core/config/appsettings.h"
#include "core/config/backup.h"
#include "core/config/configdir.h"
#include "crawlobserver.h"
#include "pageshard.h"
#include "core/config/passwordprotector.h"
#include "core/config/taskfile.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <memory>

namespace tarvic {

struct EngineOptions {
    std::chrono::milliseconds linkPause{800}; // pause before each link of a periodic job
    std::chrono::milliseconds schedulerInterval{15000};
    int workerCount = 20;
    // The pages this engine collects periodically and in a single pass; a scan by name ignores it.
    PageShard shard;
};

// Periodic collection: the page table, the job queue, the pool of workers and the scheduler.
// Lives on the user-interface (main) thread; the workers reach the screen only through the
// observer. Nothing here waits for a running job except the destructor, which first tells
// every job to end at its next step.
class CollectionEngine : public QObject {
    Q_OBJECT

public:
    CollectionEngine(ConfigDir configDir, PasswordProtector protector, CrawlObserver &observer,
                     EngineOptions options = {}, QObject *parent = nullptr);
    ~CollectionEngine() override;

    void startWorkers();
    // Workers take no further job; jobs in progress end at their next step.
    void stopWorkers();

    // On (again): flag on, page table reloaded from the task file, scheduler timer started, queue
    // emptied. The caller restarts the watchdog.
    void startPeriodicRun();
    // Off: flag off (jobs stop before their next link), scheduler stopped, queue emptied.
    void stopPeriodicRun();
    bool isPeriodicRunActive() const;

    // show_result and usekeyword from global.xml; the status tick calls this every 5 s.
    CrawlSwitches refreshSwitches();
    CrawlSwitches switches() const;
    // The engine's share of the 5-second status tick: the switches refreshed, then the timed
    // backup of the task file when it is due.
    BackupOutcome statusTick(const QDateTime &now);

    // Queues every page whose whole minutes since its lasttime exceed its cycle.
    void schedulerTick(const QDateTime &now);
    // Queues every page of the table at once (the collector's single pass).
    void queueAllPages();
    // The collector's single pass: collection on without the scheduler, the page table reloaded
    // from the task file, every page queued; becameIdle() follows when the last job has ended.
    void runSinglePass();

    // Collects the page of that name now, beside the periodic workers (on a small pool of its own,
    // so a scan waits only for other scans), without pauses, previewing every link. False when
    // the task file has no such page.
    bool scanPage(const QString &pageName);

    PageTable &pageTable();
    int queuedJobs() const;
    int runningJobs() const;

signals:
    // Emitted (queued, on the engine's thread) when the queue is empty and no job runs.
    void becameIdle();
    // Emitted (queued, on the engine's thread) when the scan of that page has ended.
    void scanFinished(const QString &pageName, const tarvic::CrawlReport &report);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tarvic
