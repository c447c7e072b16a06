#pragma once

#include "collectionengine.h"
#include "configdir.h"
#include "crawlflags.h"
#include "passwordprotector.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace tarvic {

class ArticleService;
class ProcessControl;
struct DatabaseStatus;

inline constexpr QStringView kWatchdogProgram = u"vorncontrol";

// What both programs of the station run: the collection engine, the 5-second status tick with
// the timed backup, the periodic-run switch and the watchdog policy. Its state is told by
// signals, emitted on its own (the main) thread; a program only connects to them.
class Station : public QObject {
    Q_OBJECT

public:
    struct Parts {
        ConfigDir configDir;
        PasswordProtector protector;
        CrawlObserver &observer;
        // Restarted with each start of periodic collection, ended with its end and on the ways
        // out of the desktop program. Null: no watchdog (the collector).
        ProcessControl *watchdog = nullptr;
        // The tick checks the database through it once a check has succeeded. Null: no checks.
        ArticleService *articles = nullptr;
        EngineOptions engineOptions;
    };

    explicit Station(Parts parts, QObject *parent = nullptr);
    ~Station() override;

    CollectionEngine &engine() { return *m_engine; }
    QTimer &statusTimer() { return m_statusTimer; }

    // The status tick every 5 s from now on, or once at once.
    void startStatusTick();
    void statusTick();

    // Periodic collection on: the watchdog started afresh, the engine on.
    void startPeriodicRun();
    // Periodic collection off, and the watchdog ended.
    void stopPeriodicRun();
    bool isPeriodicRunActive() const;
    void endWatchdog();

    // A check of the database beside the caller; databaseChecked follows. A check still
    // running makes this do nothing.
    void checkDatabase();
    // Set by the first check that succeeds, or by the program once the operator's database
    // settings were tested good; from then on the tick checks the database, whatever the answers.
    bool isDatabaseReady() const { return m_databaseReady; }
    void markDatabaseReady();

    // The switches of global.xml and the page count of the task file, told now.
    void refreshSwitchesAndPageCount();
    void refreshPageCount();

    // The engine stops: no report of a job reaches the program after this.
    void shutdown();

signals:
    void runStateChanged(bool running);
    void switchesChanged(const tarvic::CrawlSwitches &switches);
    void pageCountChanged(int pages);
    void databaseChecked(bool ok, const QString &reason, int unreadTotal);
    void statusTicked();

private:
    void databaseCheckDone(const DatabaseStatus &status);

    Parts m_parts;
    std::unique_ptr<CollectionEngine> m_engine;
    QTimer m_statusTimer;
    bool m_checkPending = false;
    bool m_databaseReady = false;
    bool m_shutDown = false;
};

} // namespace tarvic
