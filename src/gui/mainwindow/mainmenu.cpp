/*
 * Fills a menu bar with entries whose actions carry a command id as object name. Each build
 * function adds its menus through add(), which connects the action to a closure. A closure either
 * calls one of the objects in m_rooms or emits a signal of MainMenu for its owner to handle. The
 * objects in m_rooms are borrowed, so they have to stay alive for as long as the menu can be used.
 */
#include "mainmenu.h"

#include "gui/appearance/appearancecommands.h"
#include "core/config/appsettings.h"
#include "gui/results/browseropener.h"
#include "gui/tree/monitortransfercommands.h"
#include "gui/tree/monitortreecommands.h"
#include "gui/results/resultpanel.h"
#include "gui/settings/settingscommands.h"
#include "gui/health/sourcehealthmonitor.h"
#include "gui/documents/stationdocumentdialogs.h"

#include <QMenuBar>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// The rooms are stored before any menu is built, because the build functions read them. The order
// of the four calls is the order of the menus on the bar.
MainMenu::MainMenu(QMenuBar &bar, Rooms rooms, QObject *parent) : QObject(parent), m_rooms(std::move(rooms))
{
    buildFileMenu(bar);
    buildTaskMenu(bar);
    buildSettingsMenus(bar);
    buildHelpMenu(bar);
}

// The menu owns the action, while this object is the context of the connection: once MainMenu is
// destroyed the entry may still be visible, but its closure, which may hold this, no longer runs.
// The action is returned so that the caller can go on to adjust it, as the file menu does with
// setEnabled.
QAction *MainMenu::add(QMenu *menu, const QString &text, const char *id, std::function<void()> slot)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(id));
    connect(action, &QAction::triggered, this, std::move(slot));
    return action;
}

void MainMenu::buildFileMenu(QMenuBar &bar)
{
    QMenu *file = bar.addMenu(u"文件(&F)"_s);
    file->setObjectName(u"menuFile"_s);
    add(file, u"配置数据库(&D)"_s, "32895", [this] { m_rooms.settings->openDatabaseSetup(); });
    MonitorTransferCommands *transfer = m_rooms.transfer;
    // A disabled action does not emit triggered, so with a null transfer the four closures below
    // never reach the pointer they hold. Enabling one of them later would remove that protection.
    // The other command objects are called without a null check and must be set.
    const bool canTransfer = transfer != nullptr;
    add(file, u"监控文件导入(&I)"_s, "32820", [transfer] { transfer->importTaskFile(); })->setEnabled(canTransfer);
    add(file, u"监控文件导出(&O)"_s, "32821", [transfer] { transfer->exportTaskFile(); })->setEnabled(canTransfer);
    add(file, u"导入 OPML(&M)"_s, "importOpml", [transfer] { transfer->importOpml(); })->setEnabled(canTransfer);
    add(file, u"导出 OPML(&P)"_s, "exportOpml", [transfer] { transfer->exportOpml(); })->setEnabled(canTransfer);
    file->addSeparator();
    add(file, u"监控定时保存(&T)"_s, "32815", [this] { m_rooms.settings->openTimedBackup(); });
    file->addSeparator();
    add(file, u"退        出(&Q)"_s, "32819", [this] { emit exitRequested(); });
}

void MainMenu::buildTaskMenu(QMenuBar &bar)
{
    QMenu *task = bar.addMenu(u"任务相关(&T)"_s);
    task->setObjectName(u"menuTask"_s);
    // Each tree command acts on the item selected when the menu was used.
    MonitorTreeCommands *tree = m_rooms.tree;
    // Wraps a command so that takeSelectedName() runs first and the command then works on the
    // current selection. Both closures capture by value because they outlive this function. For
    // 32804, a click runs takeSelectedName() and then addCategory().
    const auto onSelected = [tree](auto command) {
        return [tree, command] {
            tree->takeSelectedName();
            command();
        };
    };
    add(task, u"添加新分类(&A)"_s, "32804", onSelected([tree] { tree->addCategory(); }));
    add(task, u"添加监控页面(&M)"_s, "32803", onSelected([tree] { tree->addPage(); }));
    task->addSeparator();
    // The signal goes out after the selection was taken, so a directly connected receiver already
    // finds the chosen item in the tree commands.
    add(task, u"预览当前(&P)"_s, "32798", onSelected([this] { emit scanRequested(); }));
    add(task, u"开始周期运行(&S)"_s, "32822", onSelected([this] { emit periodicRunRequested(); }));
    task->addSeparator();
    add(task, u"删除当前任务(&D)"_s, "32823", onSelected([tree] { tree->deleteItem(); }));
    add(task, u"修改任务属性(&E)"_s, "32806", onSelected([tree] { tree->modifyItem(); }));
    task->addSeparator();
    // From here on the entries do not depend on the tree's selection and skip the wrapper.
    add(task, u"源健康(&H)"_s, "sourceHealth", [this] { m_rooms.health->openReport(); });
    task->addSeparator();
    // The companion entries differ only in the name they send; starting the program is left to
    // whoever receives the signal.
    add(task, u"内容检索(&S)"_s, "32825", [this] { emit companionRequested(u"Quelm"_s); });
    add(task, u"邮件通讯录管理(&U)"_s, "32836", [this] { emit companionRequested(u"UsermaiList"_s); });
    add(task, u"邮件实时PUSH(&P)"_s, "32838", [this] { emit companionRequested(u"SendMail"_s); });
}

void MainMenu::buildSettingsMenus(QMenuBar &bar)
{
    SettingsCommands *settings = m_rooms.settings;
    QMenu *global = bar.addMenu(u"全局设置(&G)"_s);
    global->setObjectName(u"menuGlobal"_s);
    add(global, u"全局设置(&G)"_s, "32773", [settings] { settings->openGlobalSettings(); });
    add(global, u"皮肤设置(&S)"_s, "32849", [this] { m_rooms.appearance->openSkinDialog(); });
    add(global, u"关键词设置(&K)"_s, "32859", [settings] { settings->openKeywords(); });
    add(global, u"自动扫描设置(A)"_s, "32896", [settings] { settings->openAutoRunPrompt(); });
    add(global, u"过滤字符设置(&R)"_s, "32897", [settings] { settings->openReplaceRules(); });
    add(global, u"编辑人员管理(&E)"_s, "32899", [settings] { settings->openEditors(); });

    QMenu *templates = bar.addMenu(u"模板设置(&T)"_s);
    templates->setObjectName(u"menuTemplates"_s);
    add(templates, u"添加模板(A)"_s, "32810", [this] { m_rooms.documents->addTemplate(m_rooms.window); });
    add(templates, u"模板列表(L)"_s, "32812", [this] { m_rooms.documents->showTemplateList(m_rooms.window); });

    QMenu *data = bar.addMenu(u"数据管理(&M)"_s);
    data->setObjectName(u"menuData"_s);
    // The three deletions share one call and differ only in the ArticleDeletion value, so a mix-up
    // here would delete the wrong set of articles.
    ResultPanel *results = m_rooms.results;
    add(data, u"一键删除已读数据(&Y)"_s, "32907", [results] { results->deleteArticles(ArticleDeletion::Read); });
    add(data, u"一键删除未读数据(&W)"_s, "32908", [results] { results->deleteArticles(ArticleDeletion::Unread); });
    add(data, u"一键删除所有数据(&D)"_s, "32906", [results] { results->deleteArticles(ArticleDeletion::All); });
}

void MainMenu::buildHelpMenu(QMenuBar &bar)
{
    QMenu *help = bar.addMenu(u"帮助(H)"_s);
    help->setObjectName(u"menuHelp"_s);
    add(help, u"使用帮助(&H)"_s, "57670", [this] { emit helpRequested(); });
    help->addSeparator();
    add(help, u"迷你新闻页(&M)"_s, "32910", [this] { emit companionRequested(u"mini"_s); });
    add(help, u"在线升级(&U)"_s, "32841", [this] { emit companionRequested(u"AutoSoftUpdate/AutoUpdate"_s); });
    // The address is read once, while the menu is built, and the closure keeps its own copy. A
    // later change in the settings file shows only after the menu is built again.
    if (const QString feedback = readFeedbackAddress(m_rooms.globalFile); !feedback.isEmpty())
        add(help, u"反馈问题"_s, "32891", [this, feedback] { m_rooms.browser->open(feedback); });
    help->addSeparator();
    add(help, u"关于About(&A)"_s, "32826", [this] { m_rooms.appearance->openAbout(); });
}

} // namespace tarvic
