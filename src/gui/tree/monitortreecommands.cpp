/*
 * Turns commands on the monitor tree into changes of its items and of the task file. A changing
 * command checks the current item, asks through the prompts, alters the tree, and ends in
 * saveTree() and treeChanged(). The commands share m_deleting: while database rows are being
 * deleted in the background it makes them return at once, until the callback in deleteItem()
 * clears it.
 */
#include "monitortreecommands.h"

#include "core/store/articleservice.h"
#include "caddclassdialog.h"
#include "caddpagedialog.h"
#include "cxtreectrl.h"
#include "gui/common/guilog.h"
#include "monitortransfercommands.h"
#include "gui/common/stationicons.h"
#include "gui/common/storefailuremessages.h"
#include "gui/mainwindow/userprompts.h"
#include "core/config/wordlists.h"

#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

MonitorTreeCommands::MonitorTreeCommands(CXTreeCtrl &tree, const StationServices &services, StationState &state,
                                         QWidget *window)
    : QObject(window), m_tree(tree), m_services(services), m_state(state), m_window(window)
{
}

QTreeWidgetItem *MonitorTreeCommands::selected() const
{
    return m_tree.currentItem();
}

// False for a null item, so callers that need a selection test for one separately.
bool MonitorTreeCommands::isRoot(QTreeWidgetItem *item) const
{
    return item && item == m_tree.rootItem();
}

void MonitorTreeCommands::takeSelectedName()
{
    if (const TaskNode *node = CXTreeCtrl::nodeOf(selected()))
        m_state.currentTaskName = node->name;
}

void MonitorTreeCommands::addCategory()
{
    if (m_deleting)
        return;
    QTreeWidgetItem *parent = selected();
    const TaskNode *node = CXTreeCtrl::nodeOf(parent);
    // The root is tested apart from isCategory(), so it is accepted whatever its node says. A
    // page, or no selection at all, gets the message.
    if (!parent || !(isRoot(parent) || (node && node->isCategory()))) {
        m_services.prompts->information(m_window, u"不能在此栏目添加分类！"_s);
        return;
    }
    CAddClassDialog dialog(m_tree.collectChildEntries(parent), *m_services.prompts, m_window);
    if (m_services.prompts->runModal(dialog) != QDialog::Accepted)
        return;
    TaskNode category;
    category.name = dialog.categoryName();
    category.data = u"no"_s;
    m_tree.addChild(parent, category);
    // Saving comes before treeChanged(), so that a listener which reads the task file can find the
    // new category there.
    saveTree();
    emit m_tree.treeChanged();
}

void MonitorTreeCommands::addPage()
{
    if (m_deleting)
        return;
    QTreeWidgetItem *parent = selected();
    const TaskNode *node = CXTreeCtrl::nodeOf(parent);
    if (!parent || isRoot(parent) || !node || !node->isCategory()) {
        m_services.prompts->information(m_window, u"不能在此栏目添加监控页面！"_s);
        return;
    }
    // Set before the dialog runs, so the root's label stays the current task name even when the
    // dialog is cancelled.
    m_state.currentTaskName = kRootLabel.toString();
    // Nothing is being edited yet, hence the empty node and the null item. The editors are read
    // from their file at each opening.
    CAddPageDialog dialog(CAddPageDialog::Mode::Add, TaskNode{}, m_tree.collectChildEntries(parent), nullptr,
                          readEditors(m_services.configDir.editorFile()), *m_services.prompts, m_window);
    if (m_services.prompts->runModal(dialog) != QDialog::Accepted)
        return;
    m_tree.addChild(parent, dialog.page());
    saveTree();
    emit m_tree.treeChanged();
}

QTreeWidgetItem *MonitorTreeCommands::selectedBelowRoot(const QString &refusalAtRoot) const
{
    if (m_deleting)
        return nullptr;
    QTreeWidgetItem *item = selected();
    // Only the root gets a message. With no selection, or while a delete runs, the command ends
    // silently, since callers just return on null.
    if (item && isRoot(item)) {
        m_services.prompts->information(m_window, refusalAtRoot);
        return nullptr;
    }
    return item;
}

void MonitorTreeCommands::modifyItem()
{
    QTreeWidgetItem *item = selectedBelowRoot(u"不能修改根结点！"_s);
    if (!item)
        return;
    // nodeOf() gives a pointer into the item's own data: writing through it changes what
    // saveTree() stores, and showName() then brings the visible text in line.
    TaskNode *node = CXTreeCtrl::nodeOf(item);
    if (!node)
        return;
    m_state.currentTaskName = node->name;
    if (node->isPage()) {
        CAddPageDialog dialog(CAddPageDialog::Mode::Modify, *node, m_tree.collectChildEntries(item->parent()), item,
                              readEditors(m_services.configDir.editorFile()), *m_services.prompts, m_window);
        if (m_services.prompts->runModal(dialog) != QDialog::Accepted)
            return;
        *node = dialog.page();
        CXTreeCtrl::showName(item);
    } else {
        CRe_ClassDlg dialog(m_state.currentTaskName, *m_services.prompts, m_window);
        if (m_services.prompts->runModal(dialog) != QDialog::Accepted)
            return;
        node->name = dialog.categoryName();
        CXTreeCtrl::showName(item);
    }
    saveTree();
    emit m_tree.treeChanged();
}

void MonitorTreeCommands::deleteItem()
{
    QTreeWidgetItem *item = selectedBelowRoot(u"不能删除根结点，请选择下级类别或监控页！"_s);
    if (!item)
        return;
    const TaskNode *node = CXTreeCtrl::nodeOf(item);
    m_state.currentTaskName = node ? node->name : item->text(0);
    // Two questions in a row: No to the first cancels the command, No to the second still removes
    // the items but leaves the database rows.
    if (!m_services.prompts->question(m_window, u"是否删除\""_s + m_state.currentTaskName + u"\" ?"_s))
        return;
    const bool withDatabase = m_services.prompts->question(m_window, u"是否删除数据库中的关联信息?"_s);
    if (!withDatabase || !m_services.articles) {
        removeSubtree(item);
        return;
    }
    // The rows leave on a thread of their own: a large table, or a server that does not answer,
    // would hold the window for seconds. Meanwhile the tree takes no command, so the item is
    // still there when they are gone. Without a database connection nothing is deleted, rows
    // or items.
    m_deleting = true;
    // m_deleting alone would not stop clicks and keys in the tree, and disabling the tree alone
    // would not stop calls from the main menu, so both are set.
    m_tree.setEnabled(false);
    // A persistent index follows its row when others are inserted or removed and turns invalid
    // when the row goes, where a plain item pointer could be left dangling during the wait.
    const QPersistentModelIndex place = m_tree.persistentIndexOf(item);
    m_services.articles->deleteRowsOf(m_tree.subtreeNames(item), this, [this, place](const StoreStatus &deleted) {
        m_deleting = false;
        m_tree.setEnabled(true);
        if (!deleted.ok()) {
            // The item stays, so that the delete can be asked for again; rows deleted before
            // the failure stay deleted.
            qCWarning(lcGui) << "tree item kept: its rows were not deleted:" << deleted.reason();
            m_services.prompts->information(m_window, deleteFailedMessage(deleted.reason()));
            return;
        }
        removeSubtree(m_tree.itemOf(place));
    });
}

void MonitorTreeCommands::saveTree()
{
    // The tree keeps the change either way; the reason is logged by the writer.
    if (!m_tree.saveTaskTree())
        qCWarning(lcGui) << "tree change not recorded in the task file";
}

void MonitorTreeCommands::removeSubtree(QTreeWidgetItem *item)
{
    m_tree.setUpdatesEnabled(false);
    m_tree.deleteSubtree(item);
    m_tree.setUpdatesEnabled(true);
    saveTree();
    emit m_tree.treeChanged();
}

void MonitorTreeCommands::refreshTree()
{
    if (m_deleting)
        return;
    m_tree.rebuildTree();
    emit m_tree.treeChanged();
}

QMenu *MonitorTreeCommands::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(u"(*^__^*) 嘻嘻……"_s, parent);
    // The id becomes the object name, by which the greying below finds the action. The menu is the
    // connection's context, so the connections end with the menu.
    auto add = [menu](const QIcon &icon, const QString &text, const char *id, auto slot) {
        QAction *action = menu->addAction(icon, text);
        action->setObjectName(QString::fromLatin1(id));
        QObject::connect(action, &QAction::triggered, menu, slot);
        return action;
    };
    add(icons::menuScan(), u" 扫描当前监控页(&P)"_s, "32817", [this] { emit scanRequested(); });
    menu->addSeparator();
    add(icons::menuAdd(), u" 添加分类(&A)"_s, "32791", [this] { addCategory(); });
    // The category and page entries call the same command, which works on whatever item is
    // selected; their separate ids let the greying treat them differently.
    add(icons::menuEdit(), u" 修改分类(&E)"_s, "32794", [this] { modifyItem(); });
    add(icons::menuDelete(), u" 删除分类(&D)"_s, "32793", [this] { deleteItem(); });
    menu->addSeparator();
    add(icons::menuAdd(), u" 添加监控页(&A)"_s, "32792", [this] { addPage(); });
    add(QIcon(), u" 修改监控页(&E)"_s, "32880", [this] { modifyItem(); });
    add(QIcon(), u" 删除监控页(&D)"_s, "32879", [this] { deleteItem(); });
    menu->addSeparator();
    add(icons::menuRefresh(), u" 刷新列表(&R)"_s, "32797", [this] { refreshTree(); });
    add(QIcon(), u" 标记全部为已读(&B)"_s, "32882", [this] { emit markAllReadRequested(); });
    menu->addSeparator();
    QAction *importBranch = add(QIcon(), u" 导入监控页"_s, "32845", [this] { m_transfer->importBranch(); });
    QAction *exportBranch = add(QIcon(), u" 导出监控页"_s, "32844", [this] { m_transfer->exportBranch(); });
    QAction *importOpml = add(QIcon(), u" 导入 OPML"_s, "importOpml", [this] { m_transfer->importOpml(); });
    QAction *exportOpml = add(QIcon(), u" 导出 OPML"_s, "exportOpml", [this] { m_transfer->exportOpml(); });
    importBranch->setEnabled(m_transfer != nullptr);
    exportBranch->setEnabled(m_transfer != nullptr);
    importOpml->setEnabled(m_transfer != nullptr);
    exportOpml->setEnabled(m_transfer != nullptr);

    QTreeWidgetItem *item = selected();
    const TaskNode *node = CXTreeCtrl::nodeOf(item);
    QStringList greyed;
    // The root is tested first, as without a category node it would fall into the branch for
    // pages. On a page 32791, 32793 and 32794 go grey, while 32792 stays usable and addPage()
    // answers with its message. On a category, or with no selection, the list stays empty.
    if (isRoot(item))
        greyed = {u"32817"_s, u"32792"_s, u"32880"_s, u"32879"_s, u"32882"_s};
    else if (item && !(node && node->isCategory())) // anything but a category counts as a page here
        greyed = {u"32791"_s, u"32794"_s, u"32793"_s};
    for (QAction *action : menu->actions()) {
        // This loop only disables, so transfer entries already greyed for want of m_transfer stay
        // grey.
        if (greyed.contains(action->objectName()))
            action->setEnabled(false);
    }
    return menu;
}

void MonitorTreeCommands::showContextMenu(const QPoint &treePos)
{
    // The right click has selected the item under the cursor already.
    takeSelectedName();
    QMenu *menu = createContextMenu(m_window);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, so the menu has to outlive this call; WA_DeleteOnClose frees it
    // when it closes. The position arrives in viewport coordinates, hence the mapping through the
    // viewport.
    menu->popup(m_tree.viewport()->mapToGlobal(treePos));
}

} // namespace tarvic
