/*
 * Builds the main window, connects its parts and takes it through start-up and exit. The
 * constructor creates the station and the widgets and connects the controls; initDialog then runs
 * the start-up steps in a fixed order and starts the workers near its end. News from the station
 * arrives by two ways, the receivers given to m_observer and the signals connected in
 * connectStation, and both end in the status area, the tree or the result pages. Each way of
 * leaving treats the watchdog and the question to the operator differently, while shutdown does
 * the final stopping once.
 */
#include "cvorndlg.h"

#include "gui/appearance/appearancecommands.h"
#include "core/config/appsettings.h"
#include "core/store/articleservice.h"
#include "gui/results/browseropener.h"
#include "clientlayout.h"
#include "companionlauncher.h"
#include "gui/results/csearchlistdlg.h"
#include "gui/results/cviewlistdlg.h"
#include "gui/tree/cxtreectrl.h"
#include "gui/common/guilog.h"
#include "legacycontrols.h"
#include "mainmenu.h"
#include "gui/tree/monitortransfercommands.h"
#include "gui/tree/monitortreecommands.h"
#include "gui/tree/monitortreepanel.h"
#include "onautotipsdlg.h"
#include "runcontrols.h"
#include "gui/articles/onekeyreposter.h"
#include "gui/results/resultpanel.h"
#include "gui/results/resulttabs.h"
#include "gui/results/stationalerts.h"
#include "searchcontrols.h"
#include "gui/settings/settingscommands.h"
#include "gui/health/sourcehealthmonitor.h"
#include "startupchecks.h"
#include "gui/documents/stationdocumentdialogs.h"
#include "gui/common/stationicons.h"
#include "stationtray.h"
#include "statusarea.h"
#include "toolbuttonrow.h"
#include "userprompts.h"
#include "gui/articles/zhengwenframe.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// Ten minutes in milliseconds.
constexpr int kPreviewClearMs = 600000;

} // namespace

// The order of the steps follows what each part needs. The station takes the observer, the result
// panel takes widgets of the search controls and the tree panel, the health monitor takes the
// station and the tree, and the controls and the menu are connected once the parts they call
// exist. Moving a step up would hand a null pointer on.
CvornDlg::CvornDlg(StationServices services, QWidget *parent)
    : QDialog(parent), m_services(std::move(services)), m_observer(this)
{
    setObjectName(u"CvornDlg"_s);
    setWindowTitle(m_services.productTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setMinimumWidth(kMinimumWidth);

    m_documents = std::make_unique<StationDocumentDialogs>(
        DocumentDialogServices{m_services.configDir, m_services.prompts, m_services.processes, m_services.files});
    // The queue, its lock and the workers exist with the window; the workers start at the end
    // of the start-up sequence.
    m_station = std::make_unique<Station>(Station::Parts{m_services.configDir, m_services.protector, m_observer,
                                                         m_services.processes, m_services.articles,
                                                         m_services.engineOptions});
    m_reposter = std::make_unique<OneKeyReposter>(m_services.configDir.programDir(), *m_services.processes,
                                                  *m_services.prompts);
    m_companions = std::make_unique<CompanionLauncher>(*m_services.processes, *m_services.prompts, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);
    m_client = new QWidget(this);
    m_client->setObjectName(u"client"_s);
    layout->addWidget(m_client);

    m_settingsCommands = new SettingsCommands(m_services, this);
    // The tick checks again once the operator's settings tested good, and the next check puts the
    // status fields right.
    connect(m_settingsCommands, &SettingsCommands::databaseReady, m_station.get(), &Station::markDatabaseReady);
    m_tools = new ToolButtonRow(m_client);
    m_search = new SearchControls(m_client, ToolButtonRow::kRight + 6);
    buildTreePanel();
    // Comes after the tree panel because it dereferences m_tree and asks m_treePanel for its list
    // filter.
    buildResultPanel();
    m_status = new StatusArea(m_client);
    m_legacy = std::make_unique<LegacyControls>(m_client);
    m_health = new SourceHealthMonitor({m_services.configDir, m_services.protector, *m_station, m_tree, m_services.files,
                                        m_services.prompts},
                                       this);
    m_health->statusButton(m_client);
    m_appearance = new AppearanceCommands(m_services.configDir, *m_services.prompts, m_services.productTitle, this);
    m_appearance->addAboutMenu(m_client);
    connectControls();
    // The menu is given the pointers as they stand at this moment, so m_health and m_appearance
    // must already be set.
    connectMenu();
    m_tray = new StationTray(this);
    connect(m_tray, &StationTray::quitRequested, this, &CvornDlg::exitFromTray);

    m_alerts = new StationAlerts(m_services.configDir.keywordFile(), [this](const QString &caption, const QString &text) {
        qCInfo(lcGui).noquote() << caption << text;
        m_tray->notify(caption, text);
    }, this);
    m_alerts->follow(m_previewPage->model());
    m_alerts->follow(m_searchPage->model());
    m_resultPanel->alertMatcher = m_alerts->matcher();

    // Matched by position: the first and the fifth receiver both take a single string, so the
    // compiler would not notice if they changed places. They are set only now because they use the
    // status area, the preview page, the tree and the alerts.
    m_observer.setReceivers({
        [this](const QString &text) { m_status->showLastRun(text); },
        [this] { m_status->stepProgress(); },
        [this](std::unique_ptr<ArticleRow> row) { m_previewPage->addPreviewRow(std::move(row)); },
        [this](const QString &name, int unread, int total) { m_tree->setPageCounts(name, unread, total); },
        [this](const QString &reason) { m_status->showRowsLost(reason); },
        [this](const QStringList &titles) { m_alerts->rowsStored(titles); },
    });

    // Owned by the client widget as its child, so no pointer is kept. It has to exist before the
    // client's first resize, because parts are placed only from that event.
    new ClientLayout(m_client, {m_treePanel, m_legacy.get(), m_status, m_health->statusButton(m_client),
                                m_resultTabs->widget(), m_search});
    resize(1060, 720);
}

CvornDlg::~CvornDlg()
{
    // Called in the destructor's body, where the members and child objects that shutdown uses are
    // still alive.
    shutdown();
}

// To be called once, after the constructor: a second call would connect the station's signals and
// the clearing timer again, and each slot would then run twice.
void CvornDlg::initDialog()
{
    setWindowIcon(icons::application());
    runStartUpChecks(m_services, this);
    m_tree->rebuildTree();

    m_tray->show(windowIcon());

    // Connected before the tick and the first database check start, so that their first signals
    // find a receiver.
    connectStation();
    m_station->startStatusTick();
    m_previewClearTimer.setInterval(kPreviewClearMs);
    connect(&m_previewClearTimer, &QTimer::timeout, this, &CvornDlg::previewClearTick);
    m_previewClearTimer.start();

    m_status->start();

    // Set before the check is asked for, because showDatabaseState uses the flag up with the first
    // answer it gets.
    m_startUpCheckPending = true;
    m_station->checkDatabase();
    startStoreUpkeep();
    m_station->refreshSwitchesAndPageCount();

    m_resultTabs->select(ResultTabs::Tab::Preview);
    // The tree built above still shows the file: nothing has written it since.
    m_station->reloadPageTable();

    m_appearance->applySavedSkin();
    runAutoStart();
    // Logged only: a box here would hold the start-up, and with it the collection, until answered.
    if (readMiniPageAutoStart(m_services.configDir.miniSkinFile()))
        m_companions->start(u"mini"_s, CompanionLauncher::Failure::Log);

    // runAutoStart comes earlier and may show a modal dialog, so the workers do not start until
    // that is answered.
    m_station->startWorkers();
    // runAutoStart starts the periodic run on the station directly, not through the run controls,
    // so their display is brought into line here.
    m_runControls->showRunning(m_station->isPeriodicRunActive());
    m_health->start();
}

// ---- building and connecting the rooms ------------------------------------------------------

void CvornDlg::connectControls()
{
    m_runControls = new RunControls(*m_station, *m_tools, *m_status, this);
    connect(m_tools->setting, &QToolButton::clicked, m_settingsCommands, &SettingsCommands::openGlobalSettings);
    connect(m_tools->help, &QToolButton::clicked, this, &CvornDlg::openHelp);
    connect(m_tools->quit, &QToolButton::clicked, this, &CvornDlg::quitButton);
    connect(m_tools->addTemplate, &QToolButton::clicked, this, [this] { m_documents->addTemplate(this); });
    connect(m_tools->templateList, &QToolButton::clicked, this, [this] { m_documents->showTemplateList(this); });
    connect(m_tools->exportSelected, &QToolButton::clicked, m_resultPanel, &ResultPanel::exportSelected);
    connect(m_tools->repost, &QToolButton::clicked, m_resultPanel, &ResultPanel::repostSelected);
    // The page is looked up at the click, so the command goes to whichever list is in front at
    // that time.
    connect(m_search, &SearchControls::markReadRequested, this, [this] { activeListPage()->markSelectedRead(); });
    connect(m_search, &SearchControls::markAllReadRequested, this, &CvornDlg::markAllRead);
    connect(m_search->searchButton, &QPushButton::clicked, m_resultPanel, &ResultPanel::search);
}

void CvornDlg::connectMenu()
{
    auto *menu = new MainMenu(*m_menuBar,
                              {this, m_settingsCommands, m_transferCommands, m_treeCommands, m_health, m_appearance,
                               m_documents.get(), m_resultPanel, m_services.browser,
                               m_services.configDir.globalFile()},
                              this);
    connect(menu, &MainMenu::exitRequested, this, &CvornDlg::exitFromMenu);
    connect(menu, &MainMenu::scanRequested, this, &CvornDlg::scanCurrentPage);
    connect(menu, &MainMenu::periodicRunRequested, this, &CvornDlg::startPeriodicRun);
    connect(menu, &MainMenu::helpRequested, this, &CvornDlg::openHelp);
    // Uses the default Failure::Tell, since the operator asked for the program; the automatic
    // start in initDialog passes Log.
    connect(menu, &MainMenu::companionRequested, this, [this](const QString &name) { m_companions->start(name); });
}

void CvornDlg::connectStation()
{
    connect(m_station.get(), &Station::statusTicked, m_status, &StatusArea::stepHeartbeat);
    connect(m_station.get(), &Station::switchesChanged, m_status, &StatusArea::showSwitches);
    connect(m_station.get(), &Station::pageCountChanged, m_status, &StatusArea::showPageCount);
    connect(m_station.get(), &Station::databaseChecked, this, &CvornDlg::showDatabaseState);
}

QSystemTrayIcon *CvornDlg::trayIcon() const
{
    return m_tray->icon();
}

// The tree, its commands and the transfer commands are borrowed from the panel and kept for the
// other parts. m_state is the record the tree panel shares with the tabs and the result panel;
// scanCurrentPage takes the task name from it.
void CvornDlg::buildTreePanel()
{
    m_treePanel = new MonitorTreePanel(m_client, m_services, m_state, this);
    m_tree = m_treePanel->tree();
    m_treeCommands = m_treePanel->commands();
    m_transferCommands = m_treePanel->transferCommands();
    connect(m_treeCommands, &MonitorTreeCommands::scanRequested, this, &CvornDlg::scanCurrentPage);
    connect(m_treeCommands, &MonitorTreeCommands::markAllReadRequested, this, &CvornDlg::markAllRead);
    connect(m_tree, &CXTreeCtrl::treeChanged, this, [this] { m_station->refreshPageCount(); });
}

void CvornDlg::buildResultPanel()
{
    // The viewer is null at first because the text frame is itself made by the tabs under
    // construction. setArticleCommands, at the end of this method, hands over the full set.
    m_resultTabs = new ResultTabs(
        m_client, m_services, m_state,
        {nullptr, m_reposter.get(),
         m_services.articleCommands.documents ? m_services.articleCommands.documents : m_documents.get()});
    m_previewPage = m_resultTabs->previewPage();
    m_searchPage = m_resultTabs->searchPage();
    m_textFrame = m_resultTabs->textFrame();

    m_resultPanel = new ResultPanel(*m_services.articles, *m_services.prompts, m_state,
                                    {m_search->mode, m_search->keyword, m_search->period, m_treePanel->listFilter(),
                                     m_search->resultCounter},
                                    *m_previewPage, *m_searchPage, *m_tree, this);
    m_resultPanel->showSearchPage = [this] { m_resultTabs->select(ResultTabs::Tab::SearchResults); };
    // Does nothing once the database is ready, so the panel may call it without checking first.
    m_resultPanel->configureDatabase = [this] {
        if (!m_station->isDatabaseReady())
            m_settingsCommands->openDatabaseSetup();
    };
    connect(m_tree, &QTreeWidget::itemDoubleClicked, m_resultPanel,
            [this](QTreeWidgetItem *item) { m_resultPanel->listItem(item); });
    // The window's own text frame and one-key repost, unless the program hands it others.
    ArticleCommands commands = m_services.articleCommands;
    // Each command falls back on its own: a program that supplies only a viewer still gets the
    // window's reposter and documents.
    if (!commands.viewer)
        commands.viewer = m_textFrame;
    if (!commands.reposter)
        commands.reposter = m_reposter.get();
    if (!commands.documents)
        commands.documents = m_documents.get();
    setArticleCommands(commands);
}

// The window, the result panel and the tabs each hold the commands, so a change has to go through
// here to reach all three.
void CvornDlg::setArticleCommands(const ArticleCommands &commands)
{
    m_articleCommands = commands;
    m_resultPanel->commands = commands;
    m_resultTabs->setCommands(commands);
    // A feature that is not there leaves its buttons disabled rather than doing nothing.
    m_tools->exportSelected->setEnabled(commands.documents != nullptr);
    m_tools->repost->setEnabled(commands.reposter != nullptr);
}

// ---- layout ---------------------------------------------------------------------------------

void CvornDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // resize() leads to another resizeEvent, but that one arrives with the width at kMinimumWidth
    // and fails the test, so this does not go on.
    if (width() < kMinimumWidth)
        resize(kMinimumWidth, height());
}

// ---- collection -----------------------------------------------------------------------------

void CvornDlg::startPeriodicRun()
{
    m_station->startPeriodicRun();
}

void CvornDlg::stopPeriodicRun()
{
    m_station->stopPeriodicRun();
}

void CvornDlg::scanCurrentPage()
{
    // The preview is brought to the front first, as that is where the observer's rows are added.
    m_resultTabs->select(ResultTabs::Tab::Preview);
    m_station->scanPage(m_state.currentTaskName);
}

void CvornDlg::statusTick()
{
    m_station->statusTick();
}

// The timer runs whatever the switch says. The switch is looked at in each round, so turning it
// off keeps the rows from the next round on.
void CvornDlg::previewClearTick()
{
    if (m_station->switches().showResult)
        m_previewPage->clearPreview();
}

// ---- database -------------------------------------------------------------------------------

void CvornDlg::showDatabaseState(bool ok, const QString &reason, int unreadTotal)
{
    // The status field follows each check. A failure after the database has once been ready goes
    // no further than this field and the log; the setup is offered only while it has not been
    // ready.
    m_status->showDatabaseCheck(ok, reason);
    if (!ok)
        qCWarning(lcGui) << "database check failed:" << reason;
    // A check never runs beside another, so the first answer is the start-up check's.
    const bool startUpCheck = std::exchange(m_startUpCheckPending, false);
    // The flag is spent by the first answer, good or bad: if the first check fails and the second
    // succeeds, the second already shows the unread count.
    if (ok) {
        // The start-up check leaves "正在读取.." in place; the count comes with the first tick.
        if (!startUpCheck)
            m_search->showUnreadTotal(unreadTotal);
    } else if (!m_station->isDatabaseReady()) {
        // Never connected: the tick does not check until the operator's settings test good.
        showDatabaseSetupBeside();
    }
    emit databaseChecked(ok);
}

void CvornDlg::showDatabaseSetupBeside()
{
    m_settingsCommands->showDatabaseSetupBeside();
}

void CvornDlg::startStoreUpkeep()
{
    // With the option off m_storeUpkeep stays null, which the reset in shutdown allows for.
    if (!m_services.buildTitleIndex)
        return;
    m_storeUpkeep = std::make_unique<StoreUpkeep>(m_services.configDir, m_services.protector,
                                                  m_status->titleIndexReports());
    m_storeUpkeep->start();
}

// ---- start-up steps -------------------------------------------------------------------------

void CvornDlg::runAutoStart()
{
    const AutoRunSettings autoRun = readAutoRun(m_services.configDir.autoRunFile());
    // The two settings are independent. The run is started before the dialog is shown, so it is
    // not held back by an unanswered prompt.
    if (autoRun.autoRun)
        startPeriodicRun();
    if (autoRun.prompt) {
        onautotips dialog(m_services.configDir.autoRunFile(), this);
        m_services.prompts->runModal(dialog);
    }
}

void CvornDlg::openHelp()
{
    // The name is appended as it is, so programDir() has to end with a separator.
    m_services.browser->openLocalFile(m_services.configDir.programDir() + u"help.html"_s);
}

// ---- result panel ---------------------------------------------------------------------------

ResultListPage *CvornDlg::activeListPage() const
{
    return m_resultTabs->activeListPage();
}

void CvornDlg::markAllRead()
{
    activeListPage()->markAllRead();
}

void CvornDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // ActivationChange comes when the window gains the activation and when it loses it;
    // isActiveWindow() keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_resultTabs->reselectListInFront();
}

// ---- leaving --------------------------------------------------------------------------------

void CvornDlg::closeEvent(QCloseEvent *event)
{
    // Reached by closing the window itself. The other exits call done(), which sends no close
    // event, so this question is not asked there.
    if (!m_services.prompts->question(this, u"真的要退出吗？"_s)) {
        event->ignore();
        return;
    }
    // The watchdog stays: it starts the program again at its next round.
    m_station->stopWorkers();
    // The base class rejects the dialog, so its result is Rejected here, while the menu, the tray
    // and the quit button end with Accepted.
    QDialog::closeEvent(event);
}

// Leaves without a question, and ends the watchdog so that it does not start the program again.
void CvornDlg::exitFromMenu()
{
    m_station->endWatchdog();
    done(QDialog::Accepted);
}

void CvornDlg::exitFromTray()
{
    // done() would not ask, so the tray's exit puts the question itself; on a refusal the watchdog
    // and the window stay as they are.
    if (!m_services.prompts->question(this, u"真的要退出吗？"_s))
        return;
    m_station->endWatchdog();
    done(QDialog::Accepted);
}

void CvornDlg::quitButton()
{
    // The button refuses while a periodic run is active and does not stop the run itself; the
    // operator has to do that first.
    if (m_station->isPeriodicRunActive()) {
        m_services.prompts->information(this, u"程序正在运行中，请停止后关闭！"_s);
        return;
    }
    done(QDialog::Accepted);
    m_station->endWatchdog();
}

void CvornDlg::shutdown()
{
    if (m_shutDown)
        return;
    // Set before the steps, so that a further call, such as the destructor's after an earlier one,
    // returns at once.
    m_shutDown = true;
    m_tray->hide();
    m_previewClearTimer.stop();
    // Closed ahead of the station's own shutdown, because workers may still be reporting until
    // then and the receivers reach into widgets.
    m_observer.close();
    // The upkeep was given reports that lead to m_status, so it goes while that child widget still
    // exists.
    m_storeUpkeep.reset();
    m_station->shutdown();
}

} // namespace tarvic
