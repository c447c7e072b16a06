#pragma once

#include "gui/results/articlecommands.h"
#include "guicrawlobserver.h"
#include "gui/common/stationservices.h"
#include "core/store/storeupkeep.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QMenuBar;
class QSystemTrayIcon;

namespace tarvic {

struct DatabaseStatus;
class CSearchListDlg;
class StationAlerts;
class AppearanceCommands;
class CViewListDlg;
class CXTreeCtrl;
class CompanionLauncher;
class LegacyControls;
class MonitorTransferCommands;
class MonitorTreeCommands;
class MonitorTreePanel;
class OneKeyReposter;
class ResultListPage;
class ResultPanel;
class ResultTabs;
class RunControls;
class SettingsCommands;
class SearchControls;
class SourceHealthMonitor;
class StationDocumentDialogs;
class StationTray;
class StatusArea;
class ToolButtonRow;
class zhengwenframe;

// The main window of the desktop program: the monitor tree on the left, the result panel on
// the right, the tool buttons and search controls above, the run buttons and status fields
// below. It hosts the collection engine for the life of the program.
class CvornDlg : public QDialog {
    Q_OBJECT

public:
    explicit CvornDlg(StationServices services, QWidget *parent = nullptr);
    ~CvornDlg() override;

    // The start-up sequence; once, before the window is shown.
    void initDialog();

    void startPeriodicRun();
    void stopPeriodicRun();
    void scanCurrentPage();
    void statusTick();
    void previewClearTick();

    // The ways out besides the window's close button and Esc.
    void exitFromMenu();
    void exitFromTray();
    void quitButton();

    // The database dialog beside the window, without waiting: after a failed connection check and
    // before a listing while the database is not ready.
    void showDatabaseSetupBeside();
    SettingsCommands *settingsCommands() const { return m_settingsCommands; }

    // Stops reports from the crawl jobs and the engine's work; the window no longer answers them.
    void shutdown();

    Station &station() { return *m_station; }
    StationState &state() { return m_state; }
    CXTreeCtrl *tree() const { return m_tree; }
    MonitorTreeCommands *treeCommands() const { return m_treeCommands; }
    MonitorTransferCommands *transferCommands() const { return m_transferCommands; }
    SourceHealthMonitor *healthMonitor() const { return m_health; }
    AppearanceCommands *appearance() const { return m_appearance; }
    CViewListDlg *previewPage() const { return m_previewPage; }
    CSearchListDlg *searchPage() const { return m_searchPage; }
    ResultPanel *resultPanel() const { return m_resultPanel; }
    zhengwenframe *textFrame() const { return m_textFrame; }
    // The article features the result pages and the tool buttons reach; a missing one leaves its
    // commands disabled.
    void setArticleCommands(const ArticleCommands &commands);
    const ArticleCommands &articleCommands() const { return m_articleCommands; }
    QWidget *client() const { return m_client; }
    QSystemTrayIcon *trayIcon() const;
    QTimer &previewClearTimer() { return m_previewClearTimer; }
    GuiCrawlObserver &observer() { return m_observer; }
    StationDocumentDialogs *documentDialogs() const { return m_documents.get(); }

    static constexpr int kMinimumWidth = 770;

signals:
    // After each database check: whether the database opened.
    void databaseChecked(bool ok);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildTreePanel();
    void buildResultPanel();
    // The tool buttons, the search controls and the run buttons.
    void connectControls();
    void connectMenu();
    void connectStation();

    void showDatabaseState(bool ok, const QString &reason, int unreadTotal);
    // The title index, stories and alert weights of the rows stored before, beside the work.
    void startStoreUpkeep();
    void runAutoStart();
    void openHelp();
    ResultListPage *activeListPage() const;
    void markAllRead();

    StationServices m_services;
    std::unique_ptr<StoreUpkeep> m_storeUpkeep;
    bool m_startUpCheckPending = false;
    StationState m_state;
    GuiCrawlObserver m_observer;
    std::unique_ptr<Station> m_station;
    std::unique_ptr<StationDocumentDialogs> m_documents;
    std::unique_ptr<CompanionLauncher> m_companions;
    StationAlerts *m_alerts = nullptr;
    bool m_shutDown = false;

    QMenuBar *m_menuBar = nullptr;
    QWidget *m_client = nullptr;
    ToolButtonRow *m_tools = nullptr;
    RunControls *m_runControls = nullptr;
    SearchControls *m_search = nullptr;
    StatusArea *m_status = nullptr;
    StationTray *m_tray = nullptr;

    MonitorTreePanel *m_treePanel = nullptr;
    CXTreeCtrl *m_tree = nullptr; // 1002
    MonitorTreeCommands *m_treeCommands = nullptr;
    SettingsCommands *m_settingsCommands = nullptr;
    MonitorTransferCommands *m_transferCommands = nullptr;
    SourceHealthMonitor *m_health = nullptr;
    AppearanceCommands *m_appearance = nullptr;

    ResultTabs *m_resultTabs = nullptr;
    CViewListDlg *m_previewPage = nullptr;
    CSearchListDlg *m_searchPage = nullptr;
    ResultPanel *m_resultPanel = nullptr;
    zhengwenframe *m_textFrame = nullptr;
    std::unique_ptr<OneKeyReposter> m_reposter;
    ArticleCommands m_articleCommands;

    std::unique_ptr<LegacyControls> m_legacy;

    QTimer m_previewClearTimer; // 130
};

} // namespace tarvic
