#pragma once

#include "articlecommands.h"
#include "guicrawlobserver.h"
#include "stationservices.h"
#include "alertmarks.h"
#include "storyfiller.h"
#include "titleindexbuilder.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace tarvic {

struct DatabaseStatus;
class CSearchListDlg;
class AlertNotifier;
class AppearanceCommands;
class CViewListDlg;
class CXTreeCtrl;
class MonitorTransferCommands;
class MonitorTreeCommands;
class OneKeyReposter;
class ResultListPage;
class ResultPanel;
class ResultRowCommands;
class SettingsCommands;
class SourceHealthMonitor;
class StationDocumentDialogs;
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
    CollectionEngine &engine() { return m_station->engine(); }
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
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QTimer &statusTimer() { return m_station->statusTimer(); }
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildToolButtons();
    void buildSearchControls();
    void buildTreePanel();
    void buildResultPanel();
    void buildRunAndStatus();
    void buildHiddenControls();
    void buildTray();
    void layoutClient(const QRect &rect);

    void setRunButtons(bool running);
    // Status fields 1029 and 1030 from the files.
    void showSwitchesAndPageCount();
    void showPageCount();
    void showDatabaseFailure(const QString &reason);
    void showDatabaseState(bool ok, const QString &reason, int unreadTotal);
    void stepHeartbeat();
    void startTitleIndexBuilder();
    void showTitleIndexProgress(const TitleIndexProgress &progress);
    // 1008: the state of the last check and, while it is built, the title index's progress.
    void showDatabaseText();
    void applySavedSkin();
    void runAutoStart();
    void openHelp();
    // A companion that is not found or does not start is logged and, when asked for by the
    // operator, named in a message with where it was looked for.
    enum class CompanionFailure { Tell, Log };
    void startCompanion(const QString &name, CompanionFailure failure = CompanionFailure::Tell);
    void selectResultTab(int index);
    // After a list page's view command: the text page in front, export and repost idle.
    void bringTextPageForward();
    void tabShown(int index);
    ResultListPage *activeListPage() const;
    void markAllRead();
    void stepProgress();

    StationServices m_services;
    std::unique_ptr<TitleIndexBuilder> m_titleIndexBuilder;
    std::unique_ptr<StoryFiller> m_storyFiller;
    std::unique_ptr<AlertMarker> m_alertMarker;
    // Shown after the database state while the index of an older database is being built.
    QString m_titleIndexNote;
    bool m_databaseOk = false;
    bool m_databaseChecked = false;
    bool m_startUpCheckPending = false;
    StationState m_state;
    GuiCrawlObserver m_observer;
    std::unique_ptr<Station> m_station;
    std::unique_ptr<StationDocumentDialogs> m_documents;
    AlertNotifier *m_alertNotifier = nullptr;
    bool m_shutDown = false;

    QMenuBar *m_menuBar = nullptr;
    QWidget *m_client = nullptr;

    QToolButton *m_startTool = nullptr; // 1035
    QToolButton *m_endTool = nullptr; // 1036
    QToolButton *m_settingTool = nullptr; // 1037
    QToolButton *m_addTemplateTool = nullptr; // 1038
    QToolButton *m_templateListTool = nullptr; // 1039
    QToolButton *m_helpTool = nullptr; // 1040
    QToolButton *m_quitTool = nullptr; // 1041
    QToolButton *m_exportTool = nullptr; // 1042
    QToolButton *m_repostTool = nullptr; // 1043

    QComboBox *m_searchMode = nullptr; // 1054
    QLineEdit *m_keyword = nullptr; // 1053
    QComboBox *m_period = nullptr; // 1092
    QPushButton *m_searchButton = nullptr; // 1052
    QCheckBox *m_markRead = nullptr; // 1048
    QCheckBox *m_markAllRead = nullptr; // 1050
    QLabel *m_resultCounter = nullptr; // 1055
    QLabel *m_newestLabel = nullptr;
    QLabel *m_newest = nullptr; // 1072

    QGroupBox *m_treeGroup = nullptr; // 1058
    QLabel *m_listFilterLabel = nullptr;
    QComboBox *m_listFilter = nullptr; // 1073
    CXTreeCtrl *m_tree = nullptr; // 1002
    MonitorTreeCommands *m_treeCommands = nullptr;
    SettingsCommands *m_settingsCommands = nullptr;
    MonitorTransferCommands *m_transferCommands = nullptr;
    SourceHealthMonitor *m_health = nullptr;
    AppearanceCommands *m_appearance = nullptr;

    QTabWidget *m_tabs = nullptr; // 1074
    CViewListDlg *m_previewPage = nullptr;
    CSearchListDlg *m_searchPage = nullptr;
    ResultPanel *m_resultPanel = nullptr;
    ResultRowCommands *m_previewCommands = nullptr;
    ResultRowCommands *m_searchCommands = nullptr;
    zhengwenframe *m_textFrame = nullptr;
    std::unique_ptr<OneKeyReposter> m_reposter;
    ArticleCommands m_articleCommands;

    QGroupBox *m_runGroup = nullptr; // 1057
    QPushButton *m_startButton = nullptr; // 1003
    QPushButton *m_stopButton = nullptr; // 1001
    QGroupBox *m_statusGroup = nullptr; // 1056
    QLabel *m_pageCountLabel = nullptr; // 1064
    QLineEdit *m_pageCount = nullptr; // 1030
    QLabel *m_liveLabel = nullptr; // 1065
    QLineEdit *m_live = nullptr; // 1029
    QLabel *m_lastRunLabel = nullptr; // 1066
    QLineEdit *m_lastRun = nullptr; // 1028
    QLabel *m_databaseLabel = nullptr; // 1067
    QLineEdit *m_databaseState = nullptr; // 1008
    QProgressBar *m_crawlProgress = nullptr; // 1009
    QProgressBar *m_heartbeat = nullptr; // 1010

    QTreeWidget *m_hiddenPreviewList = nullptr; // 1004
    QTreeWidget *m_hiddenSearchList = nullptr; // 1005
    QCheckBox *m_expandBox = nullptr; // 1021
    QCheckBox *m_collapseBox = nullptr; // 1022
    QCheckBox *m_previewBox = nullptr; // 1046
    QCheckBox *m_searchBox = nullptr; // 1047

    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;

    QTimer m_previewClearTimer; // 130
};

} // namespace tarvic
