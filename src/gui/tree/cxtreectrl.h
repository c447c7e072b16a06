#pragma once

#include "core/config/taskfile.h"

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QTimer>
#include <QTreeWidget>

class QLabel;

namespace tarvic {

// One item of the monitor tree with the record of its task-file element.
class TaskItem : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;
    explicit TaskItem(const TaskNode &node) : QTreeWidgetItem(kType), m_node(node) { setText(0, node.name); }
    QTreeWidgetItem *clone() const override;

    TaskNode &node() { return m_node; }
    const TaskNode &node() const { return m_node; }

private:
    TaskNode m_node;
};

// One child of an item, for the dialogs' duplicate checks.
struct ChildEntry {
    QString name;
    QString address;
    const QTreeWidgetItem *item = nullptr;
};
using ChildEntries = QList<ChildEntry>;
// Letter case is ignored in both lookups.
const ChildEntry *findByNameAndAddress(const ChildEntries &entries, const QString &name, const QString &address);
const ChildEntry *findByName(const ChildEntries &entries, const QString &name);

// The monitor tree: the root "所有监控页面", categories and monitored pages, edited by the
// operator and written back to the task file after every change. Items are moved with the
// mouse: press, drag onto a category (the tree scrolls near its edges and opens an item the
// mouse rests on) and release.
class CXTreeCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CXTreeCtrl(QString taskFile, QWidget *parent = nullptr);

    const QString &taskFile() const { return m_taskFile; }
    QTreeWidgetItem *rootItem() const { return m_root; }
    static TaskNode *nodeOf(QTreeWidgetItem *item);

    void rebuildTree();
    void expandAllBelow(QTreeWidgetItem *item);
    [[nodiscard]] bool saveTaskTree() const;
    // The tree below the root as the task file holds it.
    TaskTree toTaskTree() const;
    // One item with everything below it, as the task file holds it.
    static TaskTreeItem branchOf(const QTreeWidgetItem *item);

    ChildEntries collectChildEntries(const QTreeWidgetItem *item) const;
    // Adds an item with the record as the last child of parent.
    TaskItem *addChild(QTreeWidgetItem *parent, const TaskNode &node);
    // The names of the item and everything below it, each item's after its children's: the order
    // in which their rows leave the database.
    QStringList subtreeNames(QTreeWidgetItem *item) const;
    // Removes the item with everything below it; false for the root.
    bool deleteSubtree(QTreeWidgetItem *item);
    // An item's place that outlives changes elsewhere in the tree; itemOf() answers null once the
    // item is gone.
    QPersistentModelIndex persistentIndexOf(QTreeWidgetItem *item) const { return indexFromItem(item); }
    QTreeWidgetItem *itemOf(const QPersistentModelIndex &index) const { return itemFromIndex(index); }
    // The first item in tree order whose stored name (not its label) is name; null when none.
    QTreeWidgetItem *firstItemNamed(const QString &name) const;
    // A listed item keeps its counts and shows them after its name: "name(unread/total)".
    void setItemCounts(QTreeWidgetItem *item, int unread, int total);
    // Every item of that stored name keeps the counts and shows them: "name(unread/total)".
    void setPageCounts(const QString &name, int unread, int total);
    // The item's label from its stored name and its counts, once it has any.
    static void showLabel(QTreeWidgetItem *item);
    // The stored name alone: the counts of a renamed item were another name's.
    static void showName(QTreeWidgetItem *item);

    // The drop rules: a page or an empty category moves into a category or under the root,
    // as its last child; the move is recorded in the task file. True when moved.
    bool moveItem(QTreeWidgetItem *dragged, QTreeWidgetItem *target);

    // A press followed this soon by a drag is a click, not a drag.
    static constexpr int kClickMs = 60;
    static constexpr int kHoverMs = 800;
    static constexpr int kScrollMs = 40;
    bool isDragging() const { return m_dragged != nullptr; }
    QTreeWidgetItem *dropTarget() const { return m_dropTarget; }
    // Starts a drag of the item when the last press is at least kClickMs old.
    bool beginDrag(QTreeWidgetItem *item);
    // Lines to scroll on this scroll tick: -1 up, 1 down, 0 none (cursor y in viewport coordinates).
    static int scrollStep(int y, int viewportHeight, int tick);
    // The last item whose whole row the view shows (the drop target after scrolling down).
    QTreeWidgetItem *lastVisibleItem() const;

signals:
    // After every change the tree wrote to the task file.
    void treeChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // No expand buttons and no connecting lines: the tree is always fully open.
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}

private:
    void insertItems(QTreeWidgetItem *parent, const TaskTree &items, bool underRoot);
    void setDropTarget(QTreeWidgetItem *item);
    void moveDragImage(const QPoint &viewportPos);
    void endDrag();
    void hoverTimeout();
    void scrollTimeout();
    bool isOnIconOrLabel(QTreeWidgetItem *item, const QPoint &viewportPos) const;
    int countNamed(const QString &name) const;

    QString m_taskFile;
    QTreeWidgetItem *m_root = nullptr;
    // Painted once: every item shares them instead of painting its own.
    const QIcon m_rootIcon;
    const QIcon m_categoryIcon;
    const QIcon m_pageIcon;

    QElapsedTimer m_lastPress;
    QPoint m_pressPos;
    QTreeWidgetItem *m_pressItem = nullptr;
    QTreeWidgetItem *m_dragged = nullptr; // set while dragging
    QTreeWidgetItem *m_dropTarget = nullptr;
    QTimer m_hoverTimer;
    QPoint m_hoverPos;
    QTimer m_scrollTimer;
    int m_scrollTicks = 0;
    QLabel *m_dragImage = nullptr; // the dragged item's picture under the cursor
};

} // namespace tarvic
