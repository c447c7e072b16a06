#include "monitortransfercommands.h"

#include "cxtreectrl.h"
#include "gui/common/filechooser.h"
#include "gui/common/guilog.h"
#include "gui/mainwindow/userprompts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

FileRequest branchFileRequest()
{
    return {u"data"_s, u"xml"_s, u"XML(*.xml);;*.*"_s, {}};
}

FileRequest opmlFileRequest()
{
    return {u"monitor"_s, u"opml"_s, u"OPML(*.opml *.xml);;*.*"_s, {}};
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The program directory's backup folder; the task file lies in its config folder.
QString backupFolderOf(const QString &taskFile)
{
    return QDir::cleanPath(QFileInfo(taskFile).absolutePath() + u"/../backup"_s);
}

} // namespace

MonitorTransferCommands::MonitorTransferCommands(CXTreeCtrl &tree, UserPrompts &prompts, FileChooser &files,
                                                 QWidget *window)
    : QObject(window), m_tree(tree), m_prompts(prompts), m_files(files), m_window(window)
{
}

bool MonitorTransferCommands::treeBusy() const
{
    // The tree is disabled while a delete waits for its database rows; the item it will remove
    // must still be where it was.
    return !m_tree.isEnabled();
}

void MonitorTransferCommands::exportBranch()
{
    QTreeWidgetItem *item = m_tree.currentItem();
    if (treeBusy() || !item)
        return;
    if (item == m_tree.rootItem()) {
        m_prompts.information(m_window, u"不能导出总类！"_s);
        return;
    }
    const QString path = m_files.saveFileName(m_window, branchFileRequest());
    if (path.isEmpty())
        return;
    if (saveTaskBranch(path, CXTreeCtrl::branchOf(item))) {
        m_prompts.information(m_window, u"保存成功!\r\n保存地址为:"_s + shownPath(path));
    } else {
        qCWarning(lcGui) << "branch export: cannot write" << path;
        m_prompts.information(m_window, u"保存失败!\r\n保存地址为:"_s + shownPath(path));
    }
}

void MonitorTransferCommands::importBranch()
{
    QTreeWidgetItem *target = m_tree.currentItem();
    if (treeBusy())
        return;
    const TaskNode *node = CXTreeCtrl::nodeOf(target);
    if (!target || !(target == m_tree.rootItem() || (node && node->isCategory()))) {
        m_prompts.information(m_window, u"不能在此栏目导入监控页！"_s);
        return;
    }
    const QString path = m_files.openFileName(m_window, branchFileRequest());
    if (path.isEmpty())
        return;
    const std::optional<TaskTree> elements = loadBranchFile(path);
    if (!elements || elements->empty()) {
        qCInfo(lcGui) << "branch import: nothing to import from" << path;
        return;
    }
    m_tree.setUpdatesEnabled(false);
    mergeInto(target, *elements);
    target->setExpanded(true);
    m_tree.setUpdatesEnabled(true);
    if (!m_tree.saveTaskTree()) {
        qCWarning(lcGui) << "branch import: the task file could not be written";
        return;
    }
    emit m_tree.treeChanged();
    m_prompts.information(m_window, u"导入数据成功！"_s);
}

TaskMergeCount MonitorTransferCommands::mergeInto(QTreeWidgetItem *parent, const TaskTree &elements)
{
    TaskMergeCount added;
    // Collected once, before anything is added: two equal elements of one file are both added.
    const ChildEntries existing = m_tree.collectChildEntries(parent);
    for (const TaskTreeItem &element : elements) {
        QTreeWidgetItem *mergePoint = nullptr;
        if (const ChildEntry *found = findByNameAndAddress(existing, element.node.name, element.node.value)) {
            // The entries are in child order, and new items only go after them.
            mergePoint = parent->child(int(found - existing.constData()));
        } else {
            mergePoint = m_tree.addChild(parent, element.node);
            added.categories += element.node.isCategory();
            added.pages += element.node.isPage();
        }
        if (!element.children.empty()) {
            const TaskMergeCount below = mergeInto(mergePoint, element.children);
            added.categories += below.categories;
            added.pages += below.pages;
        }
        mergePoint->setExpanded(true);
    }
    return added;
}

void MonitorTransferCommands::exportOpml()
{
    if (treeBusy())
        return;
    const QString path = m_files.saveFileName(m_window, opmlFileRequest());
    if (path.isEmpty())
        return;
    QString error;
    if (saveOpml(path, m_tree.toTaskTree(), &error)) {
        m_prompts.information(m_window, u"保存成功!\r\n保存地址为:"_s + shownPath(path));
    } else {
        qCWarning(lcGui).noquote() << "OPML export:" << error;
        m_prompts.information(m_window, u"保存失败!\r\n保存地址为:"_s + shownPath(path) + u"\r\n"_s + error);
    }
}

void MonitorTransferCommands::importOpml()
{
    if (treeBusy())
        return;
    QTreeWidgetItem *target = m_tree.currentItem();
    const TaskNode *node = CXTreeCtrl::nodeOf(target);
    // The task file holds nothing below a page: from a page (or no selection) the file goes below the root.
    if (!target || !(node && node->isCategory()))
        target = m_tree.rootItem();
    const QString path = m_files.openFileName(m_window, opmlFileRequest());
    if (path.isEmpty())
        return;
    const OpmlImport opml = loadOpml(path);
    if (!opml.isRead()) {
        qCInfo(lcGui) << "OPML import refused:" << path << opml.reason;
        m_prompts.information(m_window, u"未导入 %1\n%2"_s.arg(shownPath(path), opml.reason));
        return;
    }
    m_tree.setUpdatesEnabled(false);
    const TaskMergeCount added = mergeInto(target, opml.items);
    target->setExpanded(true);
    m_tree.setUpdatesEnabled(true);
    if (!m_tree.saveTaskTree()) {
        qCWarning(lcGui) << "OPML import: the task file could not be written";
        // The tree must not show pages the task file does not hold.
        m_tree.rebuildTree();
        m_tree.expandAllBelow(m_tree.rootItem());
        m_prompts.information(m_window, u"监控文件无法写入，未导入：%1"_s.arg(shownPath(m_tree.taskFile())));
        return;
    }
    emit m_tree.treeChanged();
    m_prompts.information(m_window, describeOpmlImport(added, opml.skipped));
}

void MonitorTransferCommands::exportTaskFile()
{
    const QString path = m_files.saveFileName(m_window, {});
    // Not reported either way; the copy logs its failure.
    if (!path.isEmpty())
        replaceFileWithCopy(m_tree.taskFile(), path);
}

void MonitorTransferCommands::importTaskFile()
{
    if (treeBusy())
        return;
    const QString path = m_files.openFileName(m_window, {});
    const QString outcome = path.isEmpty() ? QString() : replaceTaskFile(path);
    // Also without a file or after a refusal: the labels lose their counters and show the file as it is.
    m_tree.rebuildTree();
    m_tree.expandAllBelow(m_tree.rootItem());
    emit m_tree.treeChanged();
    if (!outcome.isEmpty())
        m_prompts.information(m_window, outcome);
}

QString MonitorTransferCommands::replaceTaskFile(const QString &path)
{
    // A wrong file would leave an empty tree and the operator's pages gone: the file is read
    // first, and the file it replaces is kept.
    const TaskFileCheck check = checkTaskFile(path);
    if (!check.isTaskFile()) {
        qCInfo(lcGui) << "task file import refused:" << path << check.reason;
        return u"所选文件不是监控文件，未导入：%1\n%2"_s.arg(shownPath(path), check.reason);
    }
    const QString taskFile = m_tree.taskFile();
    QString kept;
    if (QFileInfo::exists(taskFile)) {
        const QString folder = backupFolderOf(taskFile);
        kept = keepTaskFileCopy(taskFile, folder, QDateTime::currentDateTime());
        if (kept.isEmpty())
            return u"无法把原监控文件备份到 %1，未导入。"_s.arg(QDir::toNativeSeparators(folder));
    }
    if (!replaceFileWithCopy(path, taskFile))
        return u"监控文件无法写入，未导入：%1"_s.arg(shownPath(taskFile));
    QString done = u"导入监控文件成功！共导入 %1 个监控页。"_s.arg(check.pages);
    if (!kept.isEmpty())
        done += u"\n原监控文件已备份为：" + shownPath(kept);
    return done;
}

} // namespace tarvic
