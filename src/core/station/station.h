#pragma once

#include "core/collection/collectionengine.h"
#include "core/config/configdir.h"
#include "core/collection/crawlflags.h"
#include "core/config/passwordprotector.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvic {

class ArticleService;
class ProcessControl;
struct DatabaseStatus;

inline constexpr QStringView kWatchdogProgram = u"vorncontrol";

// What both programs of the station run: the collection engine, the 5-second status tick with
// the timed backup, the periodic-run switch and the watchdog policy. A program drives collection
// by the station's verbs only (the engine stays inside, so the run state the station tells is
// the engine's); the state is told by signals, emitted on its own (the main) thread. The tick
// tells a value only when it differs from the one told last.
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

    // The engine's workers take jobs from now on; a program starts them once, when it is ready for
    // their reports.
    void startWorkers();
    // Workers take no further job; jobs in progress end at their next step.
    void stopWorkers();

    // The status tick every 5 s from now on, or once at once.
    void startStatusTick();
    void statusTick();
    // The tick's interval while it runs; nothing before it was started and after shutdown.
    std::optional<std::chrono::milliseconds> statusTickInterval() const;

    // Periodic collection on: the watchdog started afresh, the engine on.
    void startPeriodicRun();
    // Periodic collection off, and the watchdog ended.
    void stopPeriodicRun();
    bool isPeriodicRunActive() const;
    void endWatchdog();
    // Every page due now queued at once instead of at the scheduler's next interval.
    void queueDuePages();
    // The collector's single pass: every page of the task file collected once; collectionIdle
    // follows when the last job has ended. The tick then tells the run state as on.
    void runSinglePass();
    // Collects the page of that name now, previewing every link; scanFinished follows. False when
    // the task file has no such page.
    bool scanPage(const QString &pageName);
    // The page table read from the task file again, without starting anything.
    void reloadPageTable();
    // show_result and usekeyword as the last tick or refresh read them.
    CrawlSwitches switches() const;

    // A check of the database beside the caller; databaseChecked follows. A check still
    // running makes this do nothing.
    void checkDatabase();
    // Set by the first check that succeeds, or by the program once the operator's database
    // settings were tested good; from then on the tick checks the database, whatever the answers.
    bool isDatabaseReady() const { return m_databaseReady; }
    void markDatabaseReady();

    // The switches of global.xml, told now, and the page count of the task file, counted afresh
    // beside the caller and told when it differs from the count told last.
    void refreshSwitchesAndPageCount();
    void refreshPageCount();

    // The tick and the engine stop: no report of a job reaches the program after this. The
    // engine's workers are joined when the station is destroyed.
    void shutdown();

signals:
    void runStateChanged(bool running);
    void switchesChanged(const tarvic::CrawlSwitches &switches);
    void pageCountChanged(int pages);
    void databaseChecked(bool ok, const QString &reason, int unreadTotal);
    void statusTicked();
    // The job queue is empty and no job runs.
    void collectionIdle();
    void scanFinished(const QString &pageName, const tarvic::CrawlReport &report);

private:
    // What tells a changed task file from an unchanged one without reading it.
    struct FileStamp {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        QDateTime metadataChanged;
        bool operator==(const FileStamp &) const = default;
    };
    FileStamp taskFileStamp() const;
    void countPagesIfChanged();
    void startPageCount();
    void pagesCounted(int pages, const FileStamp &stamp);
    void tellRunState(bool running);
    void tellSwitches(const CrawlSwitches &switches);

    void databaseCheckDone(const DatabaseStatus &status);

    Parts m_parts;
    std::unique_ptr<CollectionEngine> m_engine;
    QTimer m_statusTimer;
    bool m_checkPending = false;
    bool m_databaseReady = false;
    bool m_shutDown = false;

    std::optional<bool> m_toldRunState;
    std::optional<CrawlSwitches> m_toldSwitches;
    std::optional<int> m_toldPageCount;
    std::optional<FileStamp> m_countedStamp; // of the file as the last finished count found it
    bool m_counting = false;
    FileStamp m_countingStamp; // of the file as the running count started on it
    bool m_countAgain = false;
    // Reads the task file, which may hold hundreds of thousands of pages, off the caller's thread.
    // Declared last so that it waits for a running count while the rest of the station still
    // stands.
    QThreadPool m_countPool;
};

} // namespace tarvic
