#include "collectionengine.h"

#include "core/store/contentstore.h"

#include "crawljob.h"
#include "jobqueue.h"
#include "core/config/oledate.h"
#include "core/crawl/prowebcode.h"
#include "core/config/xmldocument.h"
#include "scheduler.h"
#include "core/store/storewriter.h"

#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

namespace tarvic {

namespace {

// Scans by name are the operator's, a few at a time: more wait for a free thread.
constexpr int kScanThreads = 4;

} // namespace

struct CollectionEngine::Private {
    Private(CollectionEngine *owner, ConfigDir dir, PasswordProtector passwords,
            CrawlObserver &crawlObserver, EngineOptions engineOptions)
        : q(owner), configDir(std::move(dir)), protector(std::move(passwords)),
          observer(crawlObserver), options(engineOptions),
          writer(std::make_unique<StoreWriter>(configDir, protector))
    {
        workers.setObjectName(QStringLiteral("crawl-workers"));
        // Each worker is one long task that takes job after job off the queue, so the pool never
        // lets an idle thread expire while the engine runs.
        workers.setMaxThreadCount(options.workerCount);
        workers.setExpiryTimeout(-1);
        scans.setObjectName(QStringLiteral("page-scans"));
        scans.setMaxThreadCount(kScanThreads);
    }

    CrawlContext context(std::chrono::milliseconds pause)
    {
        return CrawlContext{.configDir = configDir,
                            .protector = protector,
                            .observer = observer,
                            .flags = flags,
                            .linkPause = pause,
                            .writer = writer.get()};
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
    QThreadPool workers;
    bool workersStarted = false;

    PageTable pageTable;
    QTimer schedulerTimer;

    QThreadPool scans;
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
    d->workers.waitForDone();
    d->scans.waitForDone();
    d->writer.reset();
}

void CollectionEngine::startWorkers()
{
    if (d->workersStarted || d->flags.stopping())
        return;
    d->workersStarted = true;
    for (int i = 0; i < d->options.workerCount; ++i)
        d->workers.start([this] { d->workerLoop(); });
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
    d->schedulerTimer.stop();
    // The waiting jobs go first: the flag wakes a job in its pause between links, and its worker
    // would otherwise take the next waiting page before the queue is emptied.
    d->dropped(d->queue.clear());
    d->flags.setPeriodicRunActive(false);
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
    d->scans.start([this, page] {
        CrawlReport report;
        report.pageName = page.name;
        try {
            report = scanPageJob(page, d->context(std::chrono::milliseconds(0)));
        } catch (...) {
            // A scan that fails in any way still reports, with what it had.
        }
        QMetaObject::invokeMethod(
            this, [this, report] { emit scanFinished(report.pageName, report); }, Qt::QueuedConnection);
    });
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
