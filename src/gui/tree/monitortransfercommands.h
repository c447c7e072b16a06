#pragma once

#include "core/config/opml.h"
#include "core/config/taskfile.h"

#include <QObject>

class QTreeWidgetItem;
class QWidget;

namespace tarvic {

class CXTreeCtrl;
class FileChooser;
class UserPrompts;

// Moving monitored pages between stations: one branch of the tree to a file and back (merged
// into the selected category), the whole tree as OPML and back, and the whole task file copied
// out or in.
class MonitorTransferCommands : public QObject {
    Q_OBJECT

public:
    MonitorTransferCommands(CXTreeCtrl &tree, UserPrompts &prompts, FileChooser &files, QWidget *window);

    void exportBranch();
    // Into the root or a category only: the task file holds pages in categories, and nothing
    // below a page.
    void importBranch();
    // The whole tree as OPML, for feed readers and other stations.
    void exportOpml();
    // Merged into the selected category, or below the root when none is selected; says what
    // was added, or why the file was refused.
    void importOpml();
    void exportTaskFile();
    // Replaces the task file with a chosen task file, keeping the replaced one in backup/, and
    // says how many pages came in or why nothing did. The tree is rebuilt from the task file
    // afterwards, also when no file was chosen.
    void importTaskFile();

private:
    // Each element joins the child of the same name and address (letter case ignored) or becomes
    // a new last child; its own elements are merged below that item the same way.
    TaskMergeCount mergeInto(QTreeWidgetItem *parent, const TaskTree &elements);
    bool treeBusy() const;
    // What the operator is told: the pages imported and where the old file went, or why the task
    // file was left as it was.
    QString replaceTaskFile(const QString &path);

    CXTreeCtrl &m_tree;
    UserPrompts &m_prompts;
    FileChooser &m_files;
    QWidget *m_window;
};

} // namespace tarvic
