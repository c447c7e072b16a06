#include "station.h"

#include "articleservice.h"
#include "backup.h"
#include "oledate.h"
#include "processcontrol.h"
#include "stationlog.h"
#include "taskfile.h"

#include <QEventLoop>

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
}

Station::~Station()
{
    shutdown();
}

void Station::startStatusTick()
{
    m_statusTimer.start();
}

void Station::statusTick()
{
    const BackupOutcome backup = m_engine->statusTick(oledate::now());
    emit switchesChanged(m_engine->switches());
    refreshPageCount();
    if (backup == BackupOutcome::CopyFailed)
        qCWarning(lcStation) << "timed backup of the task file failed; tried again at the next interval";
    emit runStateChanged(m_engine->isPeriodicRunActive());
    // Never connected: nothing to check again until a program asks.
    if (m_databaseReady)
        checkDatabase();
    emit statusTicked();
}

void Station::refreshSwitchesAndPageCount()
{
    emit switchesChanged(m_engine->refreshSwitches());
    refreshPageCount();
}

void Station::refreshPageCount()
{
    emit pageCountChanged(countPages(m_parts.configDir.taskFile()));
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
    emit runStateChanged(true);
}

void Station::stopPeriodicRun()
{
    m_engine->stopPeriodicRun();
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
    // so the job can end. Running jobs get a moment to finish their current row, then are left
    // to the process.
    if (m_engine->runningJobs() > 0) {
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        connect(m_engine.get(), &CollectionEngine::becameIdle, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace tarvic
