#pragma once

#include "gui/common/stationservices.h"

#include <QObject>

class QMenu;
class QTreeWidgetItem;
class QWidget;

namespace tarvic {

class CXTreeCtrl;
class MonitorTransferCommands;

// The commands on the monitor tree, from its context menu and from the main menu: add, change
// and delete categories and pages, each written back to the task file at once.
class MonitorTreeCommands : public QObject {
    Q_OBJECT

public:
    MonitorTreeCommands(CXTreeCtrl &tree, const StationServices &services, StationState &state, QWidget *window);

    void addCategory();
    void addPage();
    void modifyItem();
    // With the database's rows, these leave on a thread of their own; until they are gone (see
    // isDeleting) the tree is disabled and every command here does nothing.
    void deleteItem();
    void refreshTree();
    // The selected item's stored name becomes the current task name (main menu commands).
    void takeSelectedName();

    // The context menu for the selected item, greyed by the rules of the item's kind.
    QMenu *createContextMenu(QWidget *parent);
    void showContextMenu(const QPoint &treePos);

    bool isDeleting() const { return m_deleting; }
    // The branch import and export of the context menu; without them both are greyed.
    void setTransferCommands(MonitorTransferCommands *transfer) { m_transfer = transfer; }

signals:
    void scanRequested();
    void markAllReadRequested();

private:
    QTreeWidgetItem *selected() const;
    bool isRoot(QTreeWidgetItem *item) const;
    // The selected item for a command that refuses the root (with that message); null when
    // there is none, at the root, or while a delete runs.
    QTreeWidgetItem *selectedBelowRoot(const QString &refusalAtRoot) const;
    void saveTree();
    // Removes the item (none: nothing) and writes the tree back.
    void removeSubtree(QTreeWidgetItem *item);

    CXTreeCtrl &m_tree;
    const StationServices &m_services;
    StationState &m_state;
    QWidget *m_window;
    bool m_deleting = false;
    MonitorTransferCommands *m_transfer = nullptr;
};

} // namespace tarvic
