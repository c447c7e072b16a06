#include "cvorndlg.h"

#include "alertnotifier.h"
#include "appearancecommands.h"
#include "appsettings.h"
#include "articleservice.h"
#include "backup.h"
#include "browseropener.h"
#include "csearchlistdlg.h"
#include "cviewlistdlg.h"
#include "cxtreectrl.h"
#include "guilog.h"
#include "keywordlistwatch.h"
#include "monitortransfercommands.h"
#include "monitortreecommands.h"
#include "onautotipsdlg.h"
#include "onekeyreposter.h"
#include "processcontrol.h"
#include "resultpanel.h"
#include "resultrowcommands.h"
#include "settingscommands.h"
#include "settingsfile.h"
#include "sourcehealthmonitor.h"
#include "stationdocumentdialogs.h"
#include "stationicons.h"
#include "startupchecks.h"
#include "taskfile.h"
#include "userprompts.h"
#include "zhengwenframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

constexpr int kPreviewClearMs = 600000;

// The fixed places of the window's parts; the bottom band and the panels' sizes follow the
// window (layoutClient).
constexpr int kLeftX = 6;
constexpr int kLeftWidth = 240;
constexpr int kPanelTop = 72;
constexpr int kTabLeft = 252;
constexpr int kToolWidth = 57;
constexpr int kSearchLeft = kLeftX + 9 * (kToolWidth + 1) + 6;

QLineEdit *statusField(QWidget *parent, const QString &id)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(id);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    return field;
}

QLabel *label(QWidget *parent, const QString &id, const QString &text)
{
    auto *l = new QLabel(text, parent);
    if (!id.isEmpty())
        l->setObjectName(id);
    return l;
}

void setLeftTop(QWidget *w, int x, int y, int width, int height)
{
    w->setGeometry(x, y, width, height);
}

} // namespace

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

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);
    m_client = new QWidget(this);
    m_client->setObjectName(u"client"_s);
    m_client->installEventFilter(this);
    layout->addWidget(m_client);

    m_settingsCommands = new SettingsCommands(m_services, this);
    // The tick checks again once the operator's settings tested good, and the next check puts the
    // status fields right.
    connect(m_settingsCommands, &SettingsCommands::databaseReady, m_station.get(), &Station::markDatabaseReady);
    buildToolButtons();
    buildSearchControls();
    buildTreePanel();
    buildResultPanel();
    buildRunAndStatus();
    buildHiddenControls();
    m_health = new SourceHealthMonitor({m_services.configDir, m_services.protector, engine(), m_tree, m_services.files,
                                        m_services.prompts},
                                       this);
    m_health->statusButton(m_client);
    m_appearance = new AppearanceCommands(m_services.configDir, *m_services.prompts, m_services.productTitle, this);
    m_appearance->addAboutMenu(m_client);
    buildMenus();

    // One keyword list for the alert colours, the alert search and the tray's notices; it follows
    // keyword.xml without a restart.
    auto alertKeywords = std::make_shared<KeywordListWatch>(m_services.configDir.keywordFile());
    const auto alertMatcher = [alertKeywords] { return alertKeywords->current(); };
    m_previewPage->model().setAlertMatcher(alertMatcher);
    m_searchPage->model().setAlertMatcher(alertMatcher);
    m_resultPanel->alertMatcher = alertMatcher;
    m_alertNotifier = new AlertNotifier(alertMatcher, [this](const QString &caption, const QString &text) {
        qCInfo(lcGui).noquote() << caption << text;
        if (m_tray)
            m_tray->showMessage(caption, text, QSystemTrayIcon::Warning);
    }, AlertNotifier::kGapMs, this);

    m_observer.setReceivers({
        [this](const QString &text) { m_lastRun->setText(text); },
        [this] { stepProgress(); },
        [this](std::unique_ptr<ArticleRow> row) { m_previewPage->addPreviewRow(std::move(row)); },
        [this](const QString &name, int unread, int total) { m_tree->setPageCounts(name, unread, total); },
        [this](const QString &reason) { showDatabaseFailure(reason); },
        [this](const QStringList &titles) { m_alertNotifier->rowsStored(titles); },
    });

    resize(1060, 720);
}

CvornDlg::~CvornDlg()
{
    shutdown();
}

void CvornDlg::initDialog()
{
    setWindowIcon(icons::application());
    runStartUpChecks(m_services, this);
    m_tree->rebuildTree();

    buildTray();

    connect(m_station.get(), &Station::statusTicked, this, &CvornDlg::stepHeartbeat);
    connect(m_station.get(), &Station::runStateChanged, this, &CvornDlg::setRunButtons);
    connect(m_station.get(), &Station::switchesChanged, this,
            [this](const CrawlSwitches &switches) { m_live->setText(switches.showResult ? u"是"_s : u"否"_s); });
    connect(m_station.get(), &Station::pageCountChanged, this,
            [this](int pages) { m_pageCount->setText(QString::number(pages)); });
    connect(m_station.get(), &Station::databaseChecked, this, &CvornDlg::showDatabaseState);
    m_station->startStatusTick();
    m_previewClearTimer.setInterval(kPreviewClearMs);
    connect(&m_previewClearTimer, &QTimer::timeout, this, &CvornDlg::previewClearTick);
    m_previewClearTimer.start();

    m_crawlProgress->setRange(0, 100);
    m_crawlProgress->setValue(0);
    m_heartbeat->setRange(0, 30);
    m_heartbeat->setValue(0);

    m_startUpCheckPending = true;
    m_station->checkDatabase();
    startTitleIndexBuilder();
    m_station->refreshSwitchesAndPageCount();

    selectResultTab(0);
    // The tree built above still shows the file: nothing has written it since.
    loadPageTable(m_services.configDir.taskFile(), engine().pageTable());

    applySavedSkin();
    runAutoStart();
    // Logged only: a box here would hold the start-up, and with it the collection, until answered.
    if (readMiniPageAutoStart(m_services.configDir.miniSkinFile()))
        startCompanion(u"mini"_s, CompanionFailure::Log);

    engine().startWorkers();
    setRunButtons(engine().isPeriodicRunActive());
    m_health->start();
}

// ---- building -------------------------------------------------------------------------------

void CvornDlg::buildToolButtons()
{
    struct ToolButtonEntry {
        QToolButton **member;
        const char16_t *id;
        const char16_t *caption;
        const char16_t *tip;
        icons::Tool icon;
    };
    const ToolButtonEntry toolButtons[] = {
        {&m_startTool, u"1035", u"START", u"开始周期运行", icons::Tool::Start},
        {&m_endTool, u"1036", u"END", u"结束周期运行", icons::Tool::End},
        {&m_settingTool, u"1037", u"SETTING", u"打开设置窗口", icons::Tool::Setting},
        {&m_addTemplateTool, u"1038", u"ADD TEMP", u"添加模板", icons::Tool::AddTemplate},
        {&m_templateListTool, u"1039", u"TEMP LIST", u"打开模板列表", icons::Tool::TemplateList},
        {&m_exportTool, u"1042", u"OUTPORT", u"导出doc文件", icons::Tool::Export},
        {&m_repostTool, u"1043", u"ZHUANZHAI", u"转载选中的记录", icons::Tool::Repost},
        {&m_helpTool, u"1040", u"HELP", u"打开帮助文件", icons::Tool::Help},
        {&m_quitTool, u"1041", u"QUIT", u"退出程序", icons::Tool::Quit},
    };
    int x = kLeftX;
    for (const ToolButtonEntry &entry : toolButtons) {
        auto *button = new QToolButton(m_client);
        button->setObjectName(QString::fromUtf16(entry.id));
        button->setText(QString::fromUtf16(entry.caption));
        button->setToolTip(QString::fromUtf16(entry.tip));
        button->setIcon(icons::tool(entry.icon));
        button->setIconSize(QSize(28, 28));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        QFont font = button->font();
        font.setPointSizeF(font.pointSizeF() * 0.8);
        button->setFont(font);
        button->setGeometry(x, 4, kToolWidth, 60);
        x += kToolWidth + 1;
        *entry.member = button;
    }
    connect(m_startTool, &QToolButton::clicked, this, [this] {
        startPeriodicRun();
        m_startTool->setEnabled(false);
    });
    connect(m_endTool, &QToolButton::clicked, this, [this] {
        stopPeriodicRun();
        m_endTool->setEnabled(false);
    });
    connect(m_settingTool, &QToolButton::clicked, m_settingsCommands, &SettingsCommands::openGlobalSettings);
    connect(m_helpTool, &QToolButton::clicked, this, &CvornDlg::openHelp);
    connect(m_quitTool, &QToolButton::clicked, this, &CvornDlg::quitButton);
    connect(m_addTemplateTool, &QToolButton::clicked, this, [this] { m_documents->addTemplate(this); });
    connect(m_templateListTool, &QToolButton::clicked, this, [this] { m_documents->showTemplateList(this); });
}

void CvornDlg::buildSearchControls()
{
    m_searchMode = new QComboBox(m_client);
    m_searchMode->setObjectName(u"1054"_s);
    m_searchMode->addItems({u"按关键词"_s, u"按时间"_s, u"按未读"_s, u"按预警"_s});
    m_searchMode->setCurrentIndex(-1);
    m_searchMode->setPlaceholderText(u"检索模式"_s);
    m_keyword = new QLineEdit(u"请输入关键词"_s, m_client);
    m_keyword->setObjectName(u"1053"_s);
    m_keyword->installEventFilter(this);
    m_period = new QComboBox(m_client);
    m_period->setObjectName(u"1092"_s);
    m_period->setEditable(true);
    for (int day = 1; day <= 31; ++day)
        m_period->addItem(QString::number(day));
    m_period->setCurrentText(u"1"_s);
    m_period->hide();
    m_searchButton = new QPushButton(u"搜索"_s, m_client);
    m_searchButton->setObjectName(u"1052"_s);
    m_searchButton->setDefault(true);
    m_markRead = new QCheckBox(u"标记已读"_s, m_client);
    m_markRead->setObjectName(u"1048"_s);
    m_markAllRead = new QCheckBox(u"全部已读"_s, m_client);
    m_markAllRead->setObjectName(u"1050"_s);
    m_resultCounter = label(m_client, u"1055"_s, u"(0/0)"_s);
    m_resultCounter->setToolTip(u"(未读条数/全部条数)"_s);
    m_newestLabel = label(m_client, {}, u"最新："_s);
    m_newest = label(m_client, u"1072"_s, u"正在读取.."_s);

    connect(m_searchMode, &QComboBox::currentTextChanged, this, [this](const QString &mode) {
        if (mode == u"按关键词") {
            m_keyword->setEnabled(true);
            m_keyword->show();
            m_period->hide();
        } else if (mode == u"按时间") {
            m_keyword->hide();
            m_period->setEnabled(true);
            m_period->show();
        } else {
            m_keyword->setEnabled(false);
            m_period->setEnabled(false);
        }
    });
    connect(m_markRead, &QCheckBox::clicked, this, [this] {
        activeListPage()->markSelectedRead();
        m_markRead->setChecked(false);
    });
    connect(m_markAllRead, &QCheckBox::clicked, this, &CvornDlg::markAllRead);
}

void CvornDlg::buildTreePanel()
{
    m_treeGroup = new QGroupBox(u"监控页面"_s, m_client);
    m_treeGroup->setObjectName(u"1058"_s);
    m_listFilterLabel = label(m_client, {}, u"检索方式"_s);
    m_listFilter = new QComboBox(m_client);
    m_listFilter->setObjectName(u"1073"_s);
    m_listFilter->addItems({u"仅未读"_s, u"仅已读"_s, u"全部"_s});
    m_listFilter->setCurrentText(u"全部"_s);
    m_tree = new CXTreeCtrl(m_services.configDir.taskFile(), m_client);
    m_treeCommands = new MonitorTreeCommands(*m_tree, m_services, m_state, this);
    if (m_services.files) {
        m_transferCommands = new MonitorTransferCommands(*m_tree, *m_services.prompts, *m_services.files, this);
        m_treeCommands->setTransferCommands(m_transferCommands);
    }

    setLeftTop(m_listFilterLabel, kLeftX + 8, kPanelTop + 24, 54, 24);
    setLeftTop(m_listFilter, kLeftX + 62, kPanelTop + 22, 74, 26);
    setLeftTop(m_newestLabel, kLeftX + 142, kPanelTop + 24, 36, 24);
    setLeftTop(m_newest, kLeftX + 176, kPanelTop + 24, 62, 24);

    connect(m_tree, &QWidget::customContextMenuRequested, m_treeCommands, &MonitorTreeCommands::showContextMenu);
    connect(m_treeCommands, &MonitorTreeCommands::scanRequested, this, &CvornDlg::scanCurrentPage);
    connect(m_treeCommands, &MonitorTreeCommands::markAllReadRequested, this, &CvornDlg::markAllRead);
    connect(m_tree, &CXTreeCtrl::treeChanged, this, [this] { m_station->refreshPageCount(); });
}

void CvornDlg::buildResultPanel()
{
    m_tabs = new QTabWidget(m_client);
    m_tabs->setObjectName(u"1074"_s);
    m_tabs->setDocumentMode(false);
    m_previewPage = new CViewListDlg(*m_services.browser, *m_services.articles);
    m_searchPage = new CSearchListDlg(*m_services.browser, *m_services.articles);
    m_textFrame = new zhengwenframe(m_services, m_reposter.get(),
                                    m_services.articleCommands.documents ? m_services.articleCommands.documents
                                                                         : m_documents.get());
    m_tabs->addTab(m_previewPage, u"实时预览"_s);
    m_tabs->addTab(m_searchPage, u"检索结果"_s);
    m_tabs->addTab(m_textFrame, u"正文查看"_s);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CvornDlg::tabShown);

    m_resultPanel = new ResultPanel(*m_services.articles, *m_services.prompts, m_state,
                                    {m_searchMode, m_keyword, m_period, m_listFilter, m_resultCounter}, *m_previewPage,
                                    *m_searchPage, *m_tree, this);
    m_resultPanel->showSearchPage = [this] { selectResultTab(1); };
    m_resultPanel->configureDatabase = [this] {
        if (!m_station->isDatabaseReady())
            m_settingsCommands->openDatabaseSetup();
    };
    m_previewCommands = new ResultRowCommands(*m_previewPage, {}, *m_services.prompts, u"32865"_s, this);
    m_searchCommands = new ResultRowCommands(*m_searchPage, {}, *m_services.prompts, u"32867"_s, this);
    for (ResultRowCommands *commands : {m_previewCommands, m_searchCommands})
        connect(commands, &ResultRowCommands::articleOpened, this, &CvornDlg::bringTextPageForward);
    m_previewPage->setRowCommands(m_previewCommands);
    m_searchPage->setRowCommands(m_searchCommands);
    connect(m_searchButton, &QPushButton::clicked, m_resultPanel, &ResultPanel::search);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, m_resultPanel,
            [this](QTreeWidgetItem *item) { m_resultPanel->listItem(item); });
    connect(m_exportTool, &QToolButton::clicked, m_resultPanel, &ResultPanel::exportSelected);
    connect(m_repostTool, &QToolButton::clicked, m_resultPanel, &ResultPanel::repostSelected);
    connect(m_textFrame, &zhengwenframe::broughtForward, this, &CvornDlg::bringTextPageForward);
    connect(m_textFrame, &zhengwenframe::lastPageClosed, this, [this] { selectResultTab(1); });
    // The window's own text frame and one-key repost, unless the program hands it others.
    ArticleCommands commands = m_services.articleCommands;
    if (!commands.viewer)
        commands.viewer = m_textFrame;
    if (!commands.reposter)
        commands.reposter = m_reposter.get();
    if (!commands.documents)
        commands.documents = m_documents.get();
    setArticleCommands(commands);
}

void CvornDlg::setArticleCommands(const ArticleCommands &commands)
{
    m_articleCommands = commands;
    m_resultPanel->commands = commands;
    m_previewCommands->setCommands(commands);
    m_searchCommands->setCommands(commands);
    // A feature that is not there leaves its buttons disabled rather than doing nothing.
    m_exportTool->setEnabled(commands.documents != nullptr);
    m_repostTool->setEnabled(commands.reposter != nullptr);
}

void CvornDlg::bringTextPageForward()
{
    selectResultTab(2);
    m_state.activeResultPage = ResultPage::ArticleText;
}

void CvornDlg::buildRunAndStatus()
{
    m_runGroup = new QGroupBox(u"快速操作"_s, m_client);
    m_runGroup->setObjectName(u"1057"_s);
    m_startButton = new QPushButton(u"开始周期运行"_s, m_client);
    m_startButton->setObjectName(u"1003"_s);
    m_startButton->setAutoDefault(false);
    m_stopButton = new QPushButton(u"结束周期运行"_s, m_client);
    m_stopButton->setObjectName(u"1001"_s);
    m_stopButton->setAutoDefault(false);
    connect(m_startButton, &QPushButton::clicked, this, &CvornDlg::startPeriodicRun);
    connect(m_stopButton, &QPushButton::clicked, this, &CvornDlg::stopPeriodicRun);

    m_statusGroup = new QGroupBox(u"状态"_s, m_client);
    m_statusGroup->setObjectName(u"1056"_s);
    m_pageCountLabel = label(m_client, u"1064"_s, u"监控总数："_s);
    m_pageCount = statusField(m_client, u"1030"_s);
    m_liveLabel = label(m_client, u"1065"_s, u"立即显示："_s);
    m_live = statusField(m_client, u"1029"_s);
    m_lastRunLabel = label(m_client, u"1066"_s, u"最近运行："_s);
    m_lastRun = statusField(m_client, u"1028"_s);
    m_lastRun->setText(u"初始化运行.."_s);
    m_databaseLabel = label(m_client, u"1067"_s, u"数据库："_s);
    m_databaseState = statusField(m_client, u"1008"_s);
    m_crawlProgress = new QProgressBar(m_client);
    m_crawlProgress->setObjectName(u"1009"_s);
    m_crawlProgress->setTextVisible(false);
    m_heartbeat = new QProgressBar(m_client);
    m_heartbeat->setObjectName(u"1010"_s);
    m_heartbeat->setTextVisible(false);
    m_heartbeat->hide();
}

void CvornDlg::buildHiddenControls()
{
    // Lists and switches of an earlier layout: kept, never shown or filled.
    auto hiddenList = [this](const QString &id, const QString &third, const QString &tip) {
        auto *list = new QTreeWidget(m_client);
        list->setObjectName(id);
        list->setHeaderLabels({u"url"_s, u"信息标题"_s, u"是否已读"_s, third, u"来源任务"_s, u"责任编辑"_s});
        const int widths[] = {0, 400, 100, 150, 100, 100};
        for (int i = 0; i < 6; ++i)
            list->setColumnWidth(i, widths[i]);
        list->setToolTip(tip);
        list->hide();
        return list;
    };
    m_hiddenPreviewList = hiddenList(u"1004"_s, u"来源"_s, u"预览列表"_s);
    m_hiddenSearchList = hiddenList(u"1005"_s, u"时间"_s, u"检索列表"_s);
    auto hiddenBox = [this](const QString &id, const QString &text, const QString &tip) {
        auto *box = new QCheckBox(text, m_client);
        box->setObjectName(id);
        box->setToolTip(tip);
        box->hide();
        return box;
    };
    m_expandBox = hiddenBox(u"1021"_s, u"展开列表"_s, {});
    m_collapseBox = hiddenBox(u"1022"_s, u"收缩列表"_s, {});
    m_previewBox = hiddenBox(u"1046"_s, u"预览列表"_s, u"查看预览列表"_s);
    m_searchBox = hiddenBox(u"1047"_s, u"检索列表"_s, u"查看检索列表"_s);
}

void CvornDlg::buildMenus()
{
    auto add = [this](QMenu *menu, const QString &text, const char *id, auto slot) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(id));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QMenu *file = m_menuBar->addMenu(u"文件(&F)"_s);
    file->setObjectName(u"menuFile"_s);
    add(file, u"配置数据库(&D)"_s, "32895", [this] { m_settingsCommands->openDatabaseSetup(); });
    add(file, u"监控文件导入(&I)"_s, "32820", [this] { m_transferCommands->importTaskFile(); })
        ->setEnabled(m_transferCommands != nullptr);
    add(file, u"监控文件导出(&O)"_s, "32821", [this] { m_transferCommands->exportTaskFile(); })
        ->setEnabled(m_transferCommands != nullptr);
    add(file, u"导入 OPML(&M)"_s, "importOpml", [this] { m_transferCommands->importOpml(); })
        ->setEnabled(m_transferCommands != nullptr);
    add(file, u"导出 OPML(&P)"_s, "exportOpml", [this] { m_transferCommands->exportOpml(); })
        ->setEnabled(m_transferCommands != nullptr);
    file->addSeparator();
    add(file, u"监控定时保存(&T)"_s, "32815", [this] { m_settingsCommands->openTimedBackup(); });
    file->addSeparator();
    add(file, u"退        出(&Q)"_s, "32819", [this] { exitFromMenu(); });

    QMenu *task = m_menuBar->addMenu(u"任务相关(&T)"_s);
    task->setObjectName(u"menuTask"_s);
    add(task, u"添加新分类(&A)"_s, "32804", [this] {
        m_treeCommands->takeSelectedName();
        m_treeCommands->addCategory();
    });
    add(task, u"添加监控页面(&M)"_s, "32803", [this] {
        m_treeCommands->takeSelectedName();
        m_treeCommands->addPage();
    });
    task->addSeparator();
    add(task, u"预览当前(&P)"_s, "32798", [this] {
        m_treeCommands->takeSelectedName();
        scanCurrentPage();
    });
    add(task, u"开始周期运行(&S)"_s, "32822", [this] {
        m_treeCommands->takeSelectedName();
        startPeriodicRun();
    });
    task->addSeparator();
    add(task, u"删除当前任务(&D)"_s, "32823", [this] {
        m_treeCommands->takeSelectedName();
        m_treeCommands->deleteItem();
    });
    add(task, u"修改任务属性(&E)"_s, "32806", [this] {
        m_treeCommands->takeSelectedName();
        m_treeCommands->modifyItem();
    });
    task->addSeparator();
    add(task, u"源健康(&H)"_s, "sourceHealth", [this] { m_health->openReport(); });
    task->addSeparator();
    add(task, u"内容检索(&S)"_s, "32825", [this] { startCompanion(u"Quelm"_s); });
    add(task, u"邮件通讯录管理(&U)"_s, "32836", [this] { startCompanion(u"UsermaiList"_s); });
    add(task, u"邮件实时PUSH(&P)"_s, "32838", [this] { startCompanion(u"SendMail"_s); });

    QMenu *global = m_menuBar->addMenu(u"全局设置(&G)"_s);
    global->setObjectName(u"menuGlobal"_s);
    add(global, u"全局设置(&G)"_s, "32773", [this] { m_settingsCommands->openGlobalSettings(); });
    add(global, u"皮肤设置(&S)"_s, "32849", [this] { m_appearance->openSkinDialog(); });
    add(global, u"关键词设置(&K)"_s, "32859", [this] { m_settingsCommands->openKeywords(); });
    add(global, u"自动扫描设置(A)"_s, "32896", [this] { m_settingsCommands->openAutoRunPrompt(); });
    add(global, u"过滤字符设置(&R)"_s, "32897", [this] { m_settingsCommands->openReplaceRules(); });
    add(global, u"编辑人员管理(&E)"_s, "32899", [this] { m_settingsCommands->openEditors(); });

    QMenu *templates = m_menuBar->addMenu(u"模板设置(&T)"_s);
    templates->setObjectName(u"menuTemplates"_s);
    add(templates, u"添加模板(A)"_s, "32810", [this] { m_documents->addTemplate(this); });
    add(templates, u"模板列表(L)"_s, "32812", [this] { m_documents->showTemplateList(this); });

    QMenu *dataMenu = m_menuBar->addMenu(u"数据管理(&M)"_s);
    dataMenu->setObjectName(u"menuData"_s);
    add(dataMenu, u"一键删除已读数据(&Y)"_s, "32907", [this] { m_resultPanel->deleteArticles(ArticleDeletion::Read); });
    add(dataMenu, u"一键删除未读数据(&W)"_s, "32908", [this] { m_resultPanel->deleteArticles(ArticleDeletion::Unread); });
    add(dataMenu, u"一键删除所有数据(&D)"_s, "32906", [this] { m_resultPanel->deleteArticles(ArticleDeletion::All); });

    QMenu *help = m_menuBar->addMenu(u"帮助(H)"_s);
    help->setObjectName(u"menuHelp"_s);
    add(help, u"使用帮助(&H)"_s, "57670", [this] { openHelp(); });
    help->addSeparator();
    add(help, u"迷你新闻页(&M)"_s, "32910", [this] { startCompanion(u"mini"_s); });
    add(help, u"在线升级(&U)"_s, "32841", [this] { startCompanion(u"AutoSoftUpdate/AutoUpdate"_s); });
    // A deployment that names no feedback page has no such entry rather than one that does nothing.
    if (const QString feedback = readFeedbackAddress(m_services.configDir.globalFile()); !feedback.isEmpty())
        add(help, u"反馈问题"_s, "32891", [this, feedback] { m_services.browser->open(feedback); });
    help->addSeparator();
    add(help, u"关于About(&A)"_s, "32826", [this] { m_appearance->openAbout(); });
}

void CvornDlg::buildTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_trayMenu = new QMenu(this);
    QAction *show = m_trayMenu->addAction(u"显示(&R)"_s, this, [this] { showNormal(); activateWindow(); });
    show->setObjectName(u"32784"_s);
    QAction *hide = m_trayMenu->addAction(u"隐藏(&H)"_s, this, [this] { this->hide(); });
    hide->setObjectName(u"32785"_s);
    m_trayMenu->addSeparator();
    QAction *quit = m_trayMenu->addAction(u"退出(Q)"_s, this, [this] { exitFromTray(); });
    quit->setObjectName(u"32786"_s);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            showNormal();
            activateWindow();
        }
    });
    m_tray->show();
    m_tray->showMessage(QString(), u"TipInfo"_s, QSystemTrayIcon::Information);
}

// ---- layout ---------------------------------------------------------------------------------

void CvornDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (width() < kMinimumWidth)
        resize(kMinimumWidth, height());
}

bool CvornDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        layoutClient(m_client->rect());
    if (watched == m_keyword && event->type() == QEvent::FocusIn && m_keyword->text() == u"请输入关键词")
        m_keyword->clear();
    return QDialog::eventFilter(watched, event);
}

void CvornDlg::layoutClient(const QRect &rect)
{
    const int W = rect.width();
    const int B = rect.height();
    const int T = 0;

    m_treeGroup->setGeometry(kLeftX, kPanelTop, kLeftWidth, (B - 76) - kPanelTop);
    m_tree->setGeometry(kLeftX + 8, kPanelTop + 54, kLeftWidth - 16, (B - 86) - (kPanelTop + 54));
    m_expandBox->setGeometry(kLeftX + 8, B - 96, 80, 20);
    m_collapseBox->setGeometry(kLeftX + 96, B - 96, 80, 20);

    m_runGroup->setGeometry(kLeftX, B - 68, kLeftWidth, 62);
    m_startButton->setGeometry(kLeftX + 10, B - 50, 106, 32);
    m_stopButton->setGeometry(kLeftX + 124, B - 50, 106, 32);

    m_statusGroup->setGeometry(250, B - 68, W - 255, 62);
    m_pageCountLabel->setGeometry(262, B - 54, 68, 20);
    m_pageCount->setGeometry(330, B - 54, 56, 20);
    m_lastRunLabel->setGeometry(398, B - 54, 68, 20);
    m_lastRun->setGeometry(466, B - 54, 170, 20);
    m_liveLabel->setGeometry(262, B - 32, 68, 20);
    m_live->setGeometry(330, B - 32, 56, 20);
    m_databaseLabel->setGeometry(398, B - 32, 68, 20);
    m_databaseState->setGeometry(466, B - 32, 170, 20);
    m_heartbeat->setGeometry(648, B - 52, 110, 14);
    m_crawlProgress->setGeometry(648, B - 46, 110, 22);
    if (m_health)
        m_health->statusButton(m_client)->setGeometry(644, B - 24, 118, 18);

    m_tabs->setGeometry(kTabLeft, kPanelTop, W - 254, B - T - 143);

    // The search controls: the keyword box takes what room there is, within reason.
    const int keywordWidth = std::clamp(W - kSearchLeft - 86 - 64 - 6, 90, 220);
    m_searchMode->setGeometry(kSearchLeft, 8, 80, 26);
    m_keyword->setGeometry(kSearchLeft + 86, 8, keywordWidth, 26);
    m_period->setGeometry(kSearchLeft + 86, 8, keywordWidth, 26);
    m_searchButton->setGeometry(kSearchLeft + 92 + keywordWidth, 7, 58, 28);
    m_markRead->setGeometry(kSearchLeft, 40, 80, 24);
    m_markAllRead->setGeometry(kSearchLeft + 84, 40, 80, 24);
    m_resultCounter->setGeometry(kSearchLeft + 168, 40, 60, 24);
    m_hiddenPreviewList->setGeometry(kTabLeft, kPanelTop, 10, 10);
    m_hiddenSearchList->setGeometry(kTabLeft, kPanelTop, 10, 10);
}

// ---- collection -----------------------------------------------------------------------------

void CvornDlg::setRunButtons(bool running)
{
    m_startButton->setEnabled(!running);
    m_startTool->setEnabled(!running);
    m_stopButton->setEnabled(running);
    m_endTool->setEnabled(running);
}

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
    selectResultTab(0);
    engine().scanPage(m_state.currentTaskName);
}

void CvornDlg::stepProgress()
{
    const int next = m_crawlProgress->value() + 1;
    m_crawlProgress->setValue(next > m_crawlProgress->maximum() ? m_crawlProgress->minimum() : next);
}

void CvornDlg::statusTick()
{
    m_station->statusTick();
}

void CvornDlg::stepHeartbeat()
{
    const int beat = m_heartbeat->value() + 1;
    m_heartbeat->setValue(beat > m_heartbeat->maximum() ? m_heartbeat->minimum() : beat);
}

void CvornDlg::previewClearTick()
{
    if (engine().switches().showResult)
        m_previewPage->clearPreview();
}

// ---- database -------------------------------------------------------------------------------

void CvornDlg::showDatabaseFailure(const QString &reason)
{
    // Rows were lost: say so until a later check finds the database answering again.
    qCWarning(lcGui) << "a crawl job lost rows:" << reason;
    m_databaseState->setText(u"连接失败"_s);
    m_databaseState->setToolTip(u"数据库写入失败："_s + reason);
}

void CvornDlg::showDatabaseState(bool ok, const QString &reason, int unreadTotal)
{
    m_databaseOk = ok;
    m_databaseChecked = true;
    showDatabaseText();
    // The last reason stays until a check without one.
    m_databaseState->setToolTip(reason);
    if (!ok)
        qCWarning(lcGui) << "database check failed:" << reason;
    // A check never runs beside another, so the first answer is the start-up check's.
    const bool startUpCheck = std::exchange(m_startUpCheckPending, false);
    if (ok) {
        // The start-up check leaves "正在读取.." in place; the count comes with the first tick.
        if (!startUpCheck)
            m_newest->setText(u"(%1条)"_s.arg(unreadTotal));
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

void CvornDlg::showDatabaseText()
{
    if (!m_databaseChecked)
        return;
    m_databaseState->setText((m_databaseOk ? u"连接正常"_s : u"连接失败"_s) + m_titleIndexNote);
}

void CvornDlg::startTitleIndexBuilder()
{
    if (!m_services.buildTitleIndex)
        return;
    // Reports come from the builder's thread; a report still queued when the window is gone is
    // dropped with it.
    m_titleIndexBuilder = std::make_unique<TitleIndexBuilder>(
        m_services.configDir, m_services.protector, [this](const TitleIndexProgress &progress) {
            QMetaObject::invokeMethod(this, [this, progress] { showTitleIndexProgress(progress); }, Qt::QueuedConnection);
        });
    m_titleIndexBuilder->start();
    // The rows stored before stories were recorded get theirs beside the work (logged by the store).
    m_storyFiller = std::make_unique<StoryFiller>(m_services.configDir, m_services.protector, nullptr);
    m_storyFiller->start();
    // Stored alert weights follow keyword.xml: rows stored before, and every row after a change
    // of the list, are marked again beside the work (logged by the store).
    m_alertMarker = std::make_unique<AlertMarker>(m_services.configDir, m_services.protector, nullptr);
    m_alertMarker->start();
}

void CvornDlg::showTitleIndexProgress(const TitleIndexProgress &progress)
{
    if (progress.complete) {
        m_titleIndexNote.clear();
        m_databaseState->setToolTip({});
    } else {
        const qint64 percent = progress.total > 0 ? progress.done * 100 / progress.total : 0;
        m_titleIndexNote = u" 索引%1%"_s.arg(percent);
        m_databaseState->setToolTip(
            u"正在为已有的 %1 条记录建立标题索引（已完成 %2 条）；完成前按关键词搜索逐条查找，结果相同，只是较慢。"_s
                .arg(progress.total)
                .arg(progress.done));
    }
    showDatabaseText();
}

// ---- start-up steps -------------------------------------------------------------------------

void CvornDlg::applySavedSkin()
{
    m_appearance->applySavedSkin();
}

void CvornDlg::runAutoStart()
{
    const AutoRunSettings autoRun = readAutoRun(m_services.configDir.autoRunFile());
    if (autoRun.autoRun)
        startPeriodicRun();
    if (autoRun.prompt) {
        onautotips dialog(m_services.configDir.autoRunFile(), this);
        m_services.prompts->runModal(dialog);
    }
}

void CvornDlg::openHelp()
{
    m_services.browser->openLocalFile(m_services.configDir.programDir() + u"help.html"_s);
}

void CvornDlg::startCompanion(const QString &name, CompanionFailure failure)
{
    ProcessControl &processes = *m_services.processes;
    if (processes.startProgram(name))
        return;
    const QString program = processes.findProgram(name);
    QString text;
    if (program.isEmpty()) {
        QStringList folders;
        for (const QString &folder : processes.searchFolders(name))
            folders.append(QDir::toNativeSeparators(folder));
        qCWarning(lcGui) << "companion program" << name << "not found; looked in" << folders;
        text = u"找不到程序 %1，已在以下位置查找：\n%2"_s.arg(name, folders.join(u'\n'));
    } else {
        qCWarning(lcGui) << "companion program" << name << "found as" << program << "but not started";
        text = u"程序 %1 无法启动：%2"_s.arg(name, QDir::toNativeSeparators(program));
    }
    if (failure == CompanionFailure::Tell)
        m_services.prompts->information(this, text);
}

// ---- result panel ---------------------------------------------------------------------------

void CvornDlg::selectResultTab(int index)
{
    m_tabs->setCurrentIndex(index);
    // The tab may be shown already, and then no change is signalled.
    tabShown(index);
}

void CvornDlg::tabShown(int index)
{
    // The text page by its tab leaves the read marks and the tool buttons on the list shown before.
    if (index == 0)
        m_state.activeResultPage = ResultPage::LivePreview;
    else if (index == 1)
        m_state.activeResultPage = ResultPage::SearchResults;
}

ResultListPage *CvornDlg::activeListPage() const
{
    if (m_state.activeResultPage == ResultPage::LivePreview)
        return m_previewPage;
    return m_searchPage;
}

void CvornDlg::markAllRead()
{
    m_markAllRead->setChecked(false);
    activeListPage()->markAllRead();
}

void CvornDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_tabs->currentIndex() < 2)
        selectResultTab(m_tabs->currentIndex());
}

// ---- leaving --------------------------------------------------------------------------------

void CvornDlg::closeEvent(QCloseEvent *event)
{
    if (!m_services.prompts->question(this, u"真的要退出吗？"_s)) {
        event->ignore();
        return;
    }
    // The watchdog stays: it starts the program again at its next round.
    engine().stopWorkers();
    QDialog::closeEvent(event);
}

void CvornDlg::exitFromMenu()
{
    m_station->endWatchdog();
    done(QDialog::Accepted);
}

void CvornDlg::exitFromTray()
{
    if (!m_services.prompts->question(this, u"真的要退出吗？"_s))
        return;
    m_station->endWatchdog();
    done(QDialog::Accepted);
}

void CvornDlg::quitButton()
{
    if (engine().isPeriodicRunActive()) {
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
    m_shutDown = true;
    if (m_tray)
        m_tray->hide();
    m_previewClearTimer.stop();
    m_observer.close();
    m_titleIndexBuilder.reset();
    m_storyFiller.reset();
    m_station->shutdown();
}

} // namespace tarvic
