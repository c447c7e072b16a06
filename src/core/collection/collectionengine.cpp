#include "collectionengine.h"

#include "contentstore.h"

#include "crawljob.h"
#include "jobqueue.h"
#include "oledate.h"
#include "prowebcode.h"
#include "xmldocument.h"
#include "scheduler.h"
#include "storewriter.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvic {

namespace {

// A scan thread with the mark it sets when done, so finished ones can be joined and dropped.
struct ScanThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

} // namespace

struct CollectionEngine::Private {
    Private(CollectionEngine *owner, ConfigDir dir, PasswordProtector passwords,
            CrawlObserver &crawlObserver, EngineOptions engineOptions)
        : q(owner), configDir(std::move(dir)), protector(std::move(passwords)),
          observer(crawlObserver), options(engineOptions),
          writer(std::make_unique<StoreWriter>(configDir, protector))
    {
    }

    CrawlContext context(std::chrono::milliseconds pause)
    {
        return CrawlContext{configDir, protector, observer, flags, pause, writer.get()};
    }

    void push(const CrawlJob &job)
    {
        // Counted before it is visible to a worker, so the count never drops below the truth.
        ++outstanding;
        if (!queue.push(job))
            dropped(1);
    }

    // Jobs taken off the queue unrun leave the count like ended ones.
    void dropped(int jobs)
    {
        if ((outstanding -= jobs) == 0)
            checkIdle();
    }

    void workerLoop();
    void jobEnded();
    void emptyWriteAheadLog();
    void checkIdle();
    void joinFinishedScans();

    CollectionEngine *q;
    ConfigDir configDir;
    PasswordProtector protector;
    CrawlObserver &observer;
    EngineOptions options;

    // Every job of this engine writes through it; it outlives the threads that use it.
    std::unique_ptr<StoreWriter> writer;

    CrawlFlags flags;
    JobQueue queue;
    // Jobs queued or running; the engine is idle when it reaches 0.
    std::atomic<int> outstanding{0};
    std::vector<std::thread> workers;

    PageTable pageTable;
    QTimer schedulerTimer;

    std::mutex scanMutex;
    std::list<ScanThread> scans;
};

void CollectionEngine::Private::workerLoop()
{
    while (!flags.stopping()) {
        std::optional<CrawlJob> job = queue.pop();
        if (!job)
            break;
        try {
            runCrawlJob(*job, context(options.linkPause));
        } catch (...) {
            // A job that fails in any way ends quietly; the worker takes the next one.
        }
        jobEnded();
    }
}

void CollectionEngine::Private::jobEnded()
{
    // Also while stopping: whoever ends the program waits for this to let the last jobs finish.
    if (--outstanding == 0) {
        emptyWriteAheadLog();
        checkIdle();
    }
}

void CollectionEngine::Private::emptyWriteAheadLog()
{
    // On the worker that ended the last job: the checkpoint may wait for another program's writer.
    writer->run([](ContentStore &store) {
        if (store.isOpen() || store.open())
            store.checkpoint();
    });
}

void CollectionEngine::Private::checkIdle()
{
    // The check is repeated on the engine's own thread: a job may have been queued meanwhile.
    QMetaObject::invokeMethod(
        q,
        [engine = QPointer<CollectionEngine>(q)] {
            if (engine && engine->d->outstanding.load() == 0)
                emit engine->becameIdle();
        },
        Qt::QueuedConnection);
}

void CollectionEngine::Private::joinFinishedScans()
{
    std::lock_guard lock(scanMutex);
    for (auto it = scans.begin(); it != scans.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = scans.erase(it);
        } else {
            ++it;
        }
    }
}

CollectionEngine::CollectionEngine(ConfigDir configDir, PasswordProtector protector,
                                   CrawlObserver &observer, EngineOptions options, QObject *parent)
    : QObject(parent),
      d(std::make_unique<Private>(this, std::move(configDir), std::move(protector), observer, options))
{
    // Both libraries want their global set-up on the main thread before any job runs.
    initialiseXmlLibrary();
    initialiseNetworkLibrary();
    d->schedulerTimer.setInterval(int(d->options.schedulerInterval.count()));
    connect(&d->schedulerTimer, &QTimer::timeout, this, [this] { schedulerTick(oledate::now()); });
    // A job that starts before the first status tick sees the settings of the file, not "off".
    refreshSwitches();
}

CollectionEngine::~CollectionEngine()
{
    d->schedulerTimer.stop();
    stopWorkers();
    for (std::thread &worker : d->workers)
        worker.join();
    {
        std::lock_guard lock(d->scanMutex);
        for (ScanThread &scan : d->scans)
            scan.thread.join();
    }
    d->writer.reset();
}

void CollectionEngine::startWorkers()
{
    if (!d->workers.empty() || d->flags.stopping())
        return;
    d->workers.reserve(std::size_t(d->options.workerCount));
    for (int i = 0; i < d->options.workerCount; ++i)
        d->workers.emplace_back([this] { d->workerLoop(); });
}

void CollectionEngine::stopWorkers()
{
    d->flags.requestStop();
    d->dropped(d->queue.close());
}

void CollectionEngine::startPeriodicRun()
{
    d->flags.setPeriodicRunActive(true);
    loadPageTable(d->configDir.taskFile(), d->pageTable);
    d->schedulerTimer.start();
    d->dropped(d->queue.clear());
}

void CollectionEngine::stopPeriodicRun()
{
    d->flags.setPeriodicRunActive(false);
    d->schedulerTimer.stop();
    d->dropped(d->queue.clear());
}

bool CollectionEngine::isPeriodicRunActive() const
{
    return d->flags.periodicRunActive();
}

CrawlSwitches CollectionEngine::refreshSwitches()
{
    const CrawlSwitches switches = readCrawlSwitches(d->configDir.globalFile());
    d->flags.setShowResult(switches.showResult);
    d->flags.setUseKeyword(switches.useKeyword);
    return switches;
}

CrawlSwitches CollectionEngine::switches() const
{
    return CrawlSwitches{d->flags.showResult(), d->flags.useKeyword()};
}

BackupOutcome CollectionEngine::statusTick(const QDateTime &now)
{
    refreshSwitches();
    return backupTaskFileIfDue(d->configDir, now);
}

void CollectionEngine::schedulerTick(const QDateTime &now)
{
    const double nowOle = oledate::fromDateTime(now);
    d->pageTable.forEach([&](MonitorPage &page) {
        if (!d->options.shard.owns(page.name) || !isPageDue(page, nowOle))
            return;
        d->push(page);
        page.lasttime = nowOle;
    });
}

void CollectionEngine::queueAllPages()
{
    d->pageTable.forEach([&](const MonitorPage &page) {
        if (d->options.shard.owns(page.name))
            d->push(page);
    });
    if (d->outstanding.load() == 0)
        d->checkIdle();
}

void CollectionEngine::runSinglePass()
{
    d->flags.setPeriodicRunActive(true);
    loadPageTable(d->configDir.taskFile(), d->pageTable);
    queueAllPages();
}

bool CollectionEngine::scanPage(const QString &pageName)
{
    MonitorPage page;
    if (d->flags.stopping() || !findPageByName(d->configDir.taskFile(), pageName, page))
        return false;
    d->joinFinishedScans();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(d->scanMutex);
    d->scans.push_back(ScanThread{std::thread([this, page, done] {
                                      CrawlReport report;
                                      report.pageName = page.name;
                                      try {
                                          report = scanPageJob(page, d->context(std::chrono::milliseconds(0)));
                                      } catch (...) {
                                      }
                                      done->store(true);
                                      QMetaObject::invokeMethod(
                                          this,
                                          [this, report] { emit scanFinished(report.pageName, report); },
                                          Qt::QueuedConnection);
                                  }),
                                  done});
    return true;
}

PageTable &CollectionEngine::pageTable()
{
    return d->pageTable;
}

int CollectionEngine::queuedJobs() const
{
    return d->queue.size();
}

int CollectionEngine::runningJobs() const
{
    return std::max(0, d->outstanding.load() - d->queue.size());
}

} // namespace tarvic
