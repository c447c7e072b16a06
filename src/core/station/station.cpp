#include "station.h"

#include "core/store/articleservice.h"
#include "core/config/backup.h"
#include "core/config/oledate.h"
#include "core/platform/processcontrol.h"
#include "stationlog.h"
#include "core/config/taskfile.h"

#include <QEventLoop>
#include <QFileInfo>

namespace tarvic {
namespace {

constexpr int kStatusTickMs = 5000;

} // namespace

Station::Station(Parts parts, QObject *parent)
    : QObject(parent), m_parts(std::move(parts))
{
    m_engine = std::make_unique<CollectionEngine>(m_parts.configDir, m_parts.protector, m_parts.observer,
                                                  m_parts.engineOptions);
    m_statusTimer.setInterval(kStatusTickMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &Station::statusTick);
    connect(m_engine.get(), &CollectionEngine::becameIdle, this, &Station::collectionIdle);
    connect(m_engine.get(), &CollectionEngine::scanFinished, this, &Station::scanFinished);
    m_countPool.setMaxThreadCount(1);
}

Station::~Station()
{
    shutdown();
}

void Station::startStatusTick()
{
    m_statusTimer.start();
}

std::optional<std::chrono::milliseconds> Station::statusTickInterval() const
{
    if (!m_statusTimer.isActive())
        return std::nullopt;
    return m_statusTimer.intervalAsDuration();
}

void Station::startWorkers()
{
    m_engine->startWorkers();
}

void Station::stopWorkers()
{
    m_engine->stopWorkers();
}

void Station::queueDuePages()
{
    m_engine->schedulerTick(oledate::now());
}

void Station::runSinglePass()
{
    m_engine->runSinglePass();
}

bool Station::scanPage(const QString &pageName)
{
    return m_engine->scanPage(pageName);
}

void Station::reloadPageTable()
{
    loadPageTable(m_parts.configDir.taskFile(), m_engine->pageTable());
}

CrawlSwitches Station::switches() const
{
    return m_engine->switches();
}

void Station::statusTick()
{
    const BackupOutcome backup = m_engine->statusTick(oledate::now());
    tellSwitches(m_engine->switches());
    countPagesIfChanged();
    if (backup == BackupOutcome::CopyFailed)
        qCWarning(lcStation) << "timed backup of the task file failed; tried again at the next interval";
    tellRunState(m_engine->isPeriodicRunActive());
    // Never connected: nothing to check again until a program asks.
    if (m_databaseReady)
        checkDatabase();
    emit statusTicked();
}

void Station::refreshSwitchesAndPageCount()
{
    const CrawlSwitches switches = m_engine->refreshSwitches();
    m_toldSwitches = switches;
    emit switchesChanged(switches);
    refreshPageCount();
}

void Station::refreshPageCount()
{
    startPageCount();
}

void Station::tellSwitches(const CrawlSwitches &switches)
{
    if (m_toldSwitches && m_toldSwitches->showResult == switches.showResult
        && m_toldSwitches->useKeyword == switches.useKeyword)
        return;
    m_toldSwitches = switches;
    emit switchesChanged(switches);
}

void Station::tellRunState(bool running)
{
    if (m_toldRunState == running)
        return;
    m_toldRunState = running;
    emit runStateChanged(running);
}

Station::FileStamp Station::taskFileStamp() const
{
    const QFileInfo info(m_parts.configDir.taskFile());
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified(), info.fileTime(QFileDevice::FileMetadataChangeTime)};
}

void Station::countPagesIfChanged()
{
    // Counting means parsing the whole file; an unchanged file has the count told last. A file
    // that changed since the running count started is counted again as soon as it ends.
    const FileStamp stamp = taskFileStamp();
    if (m_counting) {
        if (stamp != m_countingStamp)
            m_countAgain = true;
        return;
    }
    if (m_countedStamp == stamp)
        return;
    startPageCount();
}

void Station::startPageCount()
{
    if (m_counting) {
        m_countAgain = true;
        return;
    }
    m_counting = true;
    // Taken before the read: a file that changes while it is read is counted again.
    const FileStamp stamp = taskFileStamp();
    m_countingStamp = stamp;
    const QString file = m_parts.configDir.taskFile();
    m_countPool.start([this, file, stamp] {
        const int pages = tarvic::countPages(file);
        QMetaObject::invokeMethod(this, [this, pages, stamp] { pagesCounted(pages, stamp); }, Qt::QueuedConnection);
    });
}

void Station::pagesCounted(int pages, const FileStamp &stamp)
{
    m_counting = false;
    m_countedStamp = stamp;
    if (m_toldPageCount != pages) {
        m_toldPageCount = pages;
        emit pageCountChanged(pages);
    }
    if (m_countAgain) {
        m_countAgain = false;
        startPageCount();
    }
}

void Station::startPeriodicRun()
{
    // The watchdog restarts the program on a timer while collection is on; a fresh one each time.
    if (m_parts.watchdog) {
        m_parts.watchdog->endProgram(kWatchdogProgram.toString());
        if (!m_parts.watchdog->startProgram(kWatchdogProgram.toString()))
            qCWarning(lcStation) << "the watchdog" << kWatchdogProgram << "did not start";
    }
    m_engine->startPeriodicRun();
    m_toldRunState = true;
    emit runStateChanged(true);
}

void Station::stopPeriodicRun()
{
    m_engine->stopPeriodicRun();
    m_toldRunState = false;
    emit runStateChanged(false);
    endWatchdog();
}

bool Station::isPeriodicRunActive() const
{
    return m_engine->isPeriodicRunActive();
}

void Station::endWatchdog()
{
    if (m_parts.watchdog)
        m_parts.watchdog->endProgram(kWatchdogProgram.toString());
}

void Station::checkDatabase()
{
    // Opening a store can take seconds; nobody waits for it.
    if (m_checkPending || !m_parts.articles)
        return;
    m_checkPending = true;
    m_parts.articles->status(this, [this](const DatabaseStatus &status) { databaseCheckDone(status); });
}

void Station::markDatabaseReady()
{
    m_databaseReady = true;
}

void Station::databaseCheckDone(const DatabaseStatus &status)
{
    m_checkPending = false;
    if (!status.ok)
        qCWarning(lcStation) << "database check failed:" << status.reason;
    // A failure after a good start leaves the flag set, so the tick tries again.
    if (status.ok)
        m_databaseReady = true;
    emit databaseChecked(status.ok, status.reason, status.unreadTotal);
}

void Station::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_statusTimer.stop();
    m_engine->stopPeriodicRun();
    m_engine->stopWorkers();
    // A job may be waiting for the program to take its last report: the event loop answers it
    // so the job can end. Whatever still runs after that moment is joined by the engine's
    // destructor, with the station's: told to stop, each job ends at its next step and a fetch in
    // progress is aborted.
    if (m_engine->runningJobs() > 0) {
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        connect(m_engine.get(), &CollectionEngine::becameIdle, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace tarvic
