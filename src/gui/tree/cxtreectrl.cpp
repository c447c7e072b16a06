/*
 * Keeps the tree of monitored pages in step with one task file. rebuildTree() turns the file into
 * TaskItem objects that each carry a TaskNode record; labels are drawn from those records, and
 * toTaskTree() copies them back out for saveTaskTree(). Dragging is done by hand: a press
 * remembers an item, a long enough move starts the drag through beginDrag(), timers open and
 * scroll the tree meanwhile, and the release ends the drag before moveItem() runs. The handlers
 * share bare item pointers, so code that deletes items has to clear those pointers as well.
 */
#include "cxtreectrl.h"

#include "core/collection/crawljob.h"
#include "gui/common/guilog.h"
#include "gui/common/stationicons.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QMouseEvent>
#include <QScrollBar>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

QTreeWidgetItem *TaskItem::clone() const
{
    auto *copy = new TaskItem(m_node);
    // The constructor has set the bare name; this replaces it with the label as shown, counts
    // included.
    copy->setText(0, text(0));
    copy->setIcon(0, icon(0));
    copy->setToolTip(0, toolTip(0));
    copy->setFlags(flags());
    for (int i = 0; i < childCount(); ++i)
        copy->addChild(child(i)->clone());
    return copy;
}

// The first match wins. The result points into entries, so it lasts only as long as that list
// stays unchanged; the import subtracts constData() from it to get the child's index.
const ChildEntry *findByNameAndAddress(const ChildEntries &entries, const QString &name, const QString &address)
{
    for (const ChildEntry &entry : entries) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0
            && entry.address.compare(address, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

const ChildEntry *findByName(const ChildEntries &entries, const QString &name)
{
    for (const ChildEntry &entry : entries) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

CXTreeCtrl::CXTreeCtrl(QString taskFile, QWidget *parent)
    : QTreeWidget(parent)
    , m_taskFile(std::move(taskFile))
    , m_rootIcon(icons::treeRoot())
    , m_categoryIcon(icons::treeCategory())
    , m_pageIcon(icons::treePage())
{
    setObjectName(u"1002"_s);
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    // This stops the user from opening or closing items; the code still opens them with
    // setExpanded().
    setItemsExpandable(false);
    setIndentation(16);
    setFrameShape(QFrame::StyledPanel);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setToolTip(u"监控页面列表"_s);
    // beginDrag() reads elapsed(), which has no meaning on a timer that was never started.
    m_lastPress.start();

    // Every mouse move restarts this timer, so it fires once, after the mouse has rested for
    // kHoverMs.
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(kHoverMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CXTreeCtrl::hoverTimeout);
    m_scrollTimer.setInterval(kScrollMs);
    connect(&m_scrollTimer, &QTimer::timeout, this, &CXTreeCtrl::scrollTimeout);
}

// The type check is what makes the downcast valid. The result is the item's own record, not a
// copy: writing through it changes the item, and it dies with the item.
TaskNode *CXTreeCtrl::nodeOf(QTreeWidgetItem *item)
{
    if (!item || item->type() != TaskItem::kType)
        return nullptr;
    return &static_cast<TaskItem *>(item)->node();
}

void CXTreeCtrl::rebuildTree()
{
    // Has to come before clear(), because it resets the background of the drop target, which must
    // still exist then. Afterwards every item pointer taken earlier is dangling, the old root
    // included.
    endDrag();
    setUpdatesEnabled(false);
    clear();
    m_pressItem = nullptr;
    TaskNode rootNode;
    rootNode.name = kRootLabel.toString();
    auto *root = new TaskItem(rootNode);
    root->setIcon(0, m_rootIcon);
    addTopLevelItem(root);
    m_root = root;
    insertItems(root, loadTaskTree(m_taskFile), true);
    expandAllBelow(root);
    setUpdatesEnabled(true);
}

// Items directly under the root get the category icon even when they are pages. The recursion
// passes false, so deeper items get their icon by kind; addChild() and moveItem() keep the same
// rule.
void CXTreeCtrl::insertItems(QTreeWidgetItem *parent, const TaskTree &items, bool underRoot)
{
    for (const TaskTreeItem &entry : items) {
        auto *item = new TaskItem(entry.node);
        item->setIcon(0, underRoot || entry.node.isCategory() ? m_categoryIcon : m_pageIcon);
        parent->addChild(item);
        insertItems(item, entry.children, false);
    }
}

void CXTreeCtrl::expandAllBelow(QTreeWidgetItem *item)
{
    if (!item)
        return;
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        expandAllBelow(item->child(i));
}

// Copies the records depth first, so the result no longer depends on the tree. An item of another
// type yields a default record but keeps its place and its children.
TaskTreeItem CXTreeCtrl::branchOf(const QTreeWidgetItem *item)
{
    TaskTreeItem entry;
    if (item->type() == TaskItem::kType)
        entry.node = static_cast<const TaskItem *>(item)->node();
    for (int i = 0; i < item->childCount(); ++i)
        entry.children.push_back(branchOf(item->child(i)));
    return entry;
}

// The root is only a label of the tree, so its children are returned without it. Before the first
// rebuildTree() there is no root and the result is empty.
TaskTree CXTreeCtrl::toTaskTree() const
{
    return m_root ? branchOf(m_root).children : TaskTree{};
}

bool CXTreeCtrl::saveTaskTree() const
{
    return tarvic::saveTaskTree(m_taskFile, toTaskTree());
}

// No child is skipped, so an entry's index equals the child's index, which the import relies on.
// Names and addresses are copies, but the item pointers go stale when a child is deleted.
ChildEntries CXTreeCtrl::collectChildEntries(const QTreeWidgetItem *item) const
{
    ChildEntries entries;
    if (!item)
        return entries;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        const TaskNode *node = nodeOf(child);
        entries.append({node ? node->name : child->text(0), node ? node->value : QString(), child});
    }
    return entries;
}

// Changes only the tree in memory: the caller saves it and emits treeChanged(), which lets an
// import add many items with one write.
TaskItem *CXTreeCtrl::addChild(QTreeWidgetItem *parent, const TaskNode &node)
{
    auto *item = new TaskItem(node);
    item->setIcon(0, node.isPage() && parent != m_root ? m_pageIcon : m_categoryIcon);
    parent->addChild(item);
    parent->setExpanded(true);
    return item;
}

QStringList CXTreeCtrl::subtreeNames(QTreeWidgetItem *item) const
{
    QStringList names;
    // A std::function, because the lambda has to call itself by name. A category A with the pages
    // b and c gives b, c, A.
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *at) {
        for (int i = 0; i < at->childCount(); ++i)
            walk(at->child(i));
        const TaskNode *node = nodeOf(at);
        names.append(node ? node->name : at->text(0));
    };
    if (item)
        walk(item);
    return names;
}

bool CXTreeCtrl::deleteSubtree(QTreeWidgetItem *item)
{
    if (!item || item == m_root)
        return false;
    // The remembered items may lie inside the branch, so the drag is dropped before the delete,
    // whichever item it concerns.
    if (m_dragged || m_pressItem) {
        endDrag();
        m_pressItem = nullptr;
    }
    // The destructor of QTreeWidgetItem takes the item out of the tree and deletes its children.
    // Writing the task file is left to the caller.
    delete item;
    return true;
}

namespace {

// The counts an item shows, kept beside its label; absent until a job has counted its page.
constexpr int kUnreadRole = Qt::UserRole + 20;
// Set and cleared together with the unread role, since showLabel() tests only that one.
constexpr int kTotalRole = Qt::UserRole + 21;

} // namespace

void CXTreeCtrl::setPageCounts(const QString &name, int unread, int total)
{
    // By the stored name, never by the label's text: a page may be named like another page's
    // label ("news(a)" beside "news").
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const TaskNode *node = nodeOf(*it);
        if (!node || node->name != name)
            continue;
        (*it)->setData(0, kUnreadRole, unread);
        (*it)->setData(0, kTotalRole, total);
        // Only the item's data and label change here; the counts in its record stay as they were,
        // unlike in setItemCounts().
        showLabel(*it);
    }
}

void CXTreeCtrl::setItemCounts(QTreeWidgetItem *item, int unread, int total)
{
    TaskNode *node = nodeOf(item);
    if (!node)
        return;
    node->unreadCount = unread;
    node->totalCount = total;
    item->setData(0, kUnreadRole, unread);
    item->setData(0, kTotalRole, total);
    showLabel(item);
}

// An invalid QVariant stands for "no counts", which makes showLabel() fall back to the name.
void CXTreeCtrl::showName(QTreeWidgetItem *item)
{
    item->setData(0, kUnreadRole, QVariant());
    item->setData(0, kTotalRole, QVariant());
    showLabel(item);
}

void CXTreeCtrl::showLabel(QTreeWidgetItem *item)
{
    const TaskNode *node = nodeOf(item);
    if (!node)
        return;
    // Validity is tested, not the value: a count of 0 is still a count and is shown.
    const QVariant unread = item->data(0, kUnreadRole);
    item->setText(0, unread.isValid() ? pageLabel(node->name, unread.toInt(), item->data(0, kTotalRole).toInt())
                                      : node->name);
}

// The comparison respects letter case, and the root takes part under its own label. The const_cast
// is there because the iterator wants a non-const tree; the walk changes nothing.
QTreeWidgetItem *CXTreeCtrl::firstItemNamed(const QString &name) const
{
    for (QTreeWidgetItemIterator it(const_cast<CXTreeCtrl *>(this)); *it; ++it) {
        const TaskNode *node = nodeOf(*it);
        if (node && node->name == name)
            return *it;
    }
    return nullptr;
}

int CXTreeCtrl::countNamed(const QString &name) const
{
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<CXTreeCtrl *>(this)); *it; ++it) {
        const TaskNode *node = nodeOf(*it);
        if (node && node->name == name)
            ++count;
    }
    return count;
}

// A refusal returns false with nothing changed. On success the dragged item has been deleted and
// replaced by a copy, so the caller's pointer is dead; the copy is the current item.
bool CXTreeCtrl::moveItem(QTreeWidgetItem *dragged, QTreeWidgetItem *target)
{
    if (!dragged || !target || dragged == target || dragged == m_root)
        return false;
    // Only an item without children moves, which also keeps an item out of its own branch.
    if (dragged->childCount() > 0)
        return false;
    const TaskNode *targetNode = nodeOf(target);
    // A page cannot hold items in the task file.
    if (target != m_root && (!targetNode || !targetNode->isCategory()))
        return false;
    target->setExpanded(true);
    // Copied by value, because the name is still needed after the delete below has destroyed the
    // record.
    const TaskNode movedNode = *nodeOf(dragged);
    QTreeWidgetItem *copy = dragged->clone();
    // The icon depends on the new parent: a page dragged from the root into a category changes
    // from the category icon to the page icon.
    copy->setIcon(0, movedNode.isPage() && target != m_root ? m_pageIcon : m_categoryIcon);
    target->addChild(copy);
    if (m_pressItem == dragged)
        m_pressItem = nullptr;
    // Must precede the countNamed() calls: while original and copy both exist, the name would
    // count twice and look ambiguous.
    delete dragged;
    setCurrentItem(copy);

    // The file's move finds elements by name alone and cannot place one under the root; when
    // either name is ambiguous or the move is refused, the whole tree is written as shown.
    const bool unambiguous = countNamed(movedNode.name) == 1 && (target == m_root || countNamed(targetNode->name) == 1);
    if ((!unambiguous || target == m_root || !moveTaskNode(m_taskFile, movedNode.name, targetNode->name))
        && !saveTaskTree())
        qCWarning(lcGui) << "the move is shown but not recorded in" << m_taskFile;
    emit treeChanged();
    return true;
}

bool CXTreeCtrl::beginDrag(QTreeWidgetItem *item)
{
    if (!item || isDragging() || m_lastPress.elapsed() < kClickMs)
        return false;
    m_dragged = item;
    m_dropTarget = nullptr;
    m_scrollTicks = 0;
    m_scrollTimer.start();
    viewport()->setCursor(Qt::DragMoveCursor);

    const QRect itemRect = visualItemRect(item);
    // An item without a visible row has an empty rectangle, and a painter cannot work on a null
    // pixmap.
    QPixmap picture(qMax(1, itemRect.width()), qMax(1, itemRect.height()));
    picture.fill(Qt::transparent);
    {
        // The inner scope ends the painting before the picture is handed to the label.
        QPainter painter(&picture);
        painter.setOpacity(0.7);
        item->icon(0).paint(&painter, QRect(2, (picture.height() - 16) / 2, 16, 16));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(picture.rect().adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item->text(0));
    }
    if (!m_dragImage) {
        // Made at the first drag and reused; the viewport owns it.
        m_dragImage = new QLabel(viewport());
        // The label lies under the pointer, so it lets mouse events through to the viewport.
        m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_dragImage->setPixmap(picture);
    m_dragImage->resize(picture.size());
    moveDragImage(viewport()->mapFromGlobal(QCursor::pos()));
    m_dragImage->show();
    return true;
}

int CXTreeCtrl::scrollStep(int y, int viewportHeight, int tick)
{
    // The further the pointer is from the scroll border, the more often a tick scrolls. At y = 5
    // the distance is 5, d is 0 and every 6th tick counts (240 ms); at y = -50 it is 60, d is 3
    // and every 3rd counts; from 100 on each tick does. The period never falls below 1, which
    // would make the modulo divide by zero.
    auto due = [tick](int distance) {
        const int d = distance / 20;
        const int period = d < 6 ? 6 - d : 1;
        return tick % period == 0;
    };
    if (y < 10)
        return due(10 - y) ? -1 : 0;
    if (y > viewportHeight - 10)
        return due(y - (viewportHeight - 10)) ? 1 : 0;
    return 0;
}

void CXTreeCtrl::moveDragImage(const QPoint &viewportPos)
{
    // The pointer holds the picture at (8, 8) from its corner.
    if (m_dragImage)
        m_dragImage->move(viewportPos - QPoint(8, 8));
}

void CXTreeCtrl::setDropTarget(QTreeWidgetItem *item)
{
    // Called on every move of a drag, so an unchanged target returns before any repaint.
    if (m_dropTarget == item)
        return;
    if (m_dropTarget)
        m_dropTarget->setData(0, Qt::BackgroundRole, QVariant());
    m_dropTarget = item;
    if (m_dropTarget)
        m_dropTarget->setBackground(0, palette().brush(QPalette::Highlight).color().lighter(160));
}

// Also called when nothing is dragged, as by rebuildTree(). isDragging() looks at m_dragged, so
// that is cleared last, or the cursor would keep its drag shape.
void CXTreeCtrl::endDrag()
{
    m_hoverTimer.stop();
    m_scrollTimer.stop();
    setDropTarget(nullptr);
    if (isDragging())
        viewport()->unsetCursor();
    if (m_dragImage)
        m_dragImage->hide();
    m_dragged = nullptr;
}

void CXTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_lastPress.restart();
        m_pressPos = event->position().toPoint();
        m_pressItem = itemAt(m_pressPos);
    } else if (event->button() == Qt::RightButton) {
        // A right click selects the item whose icon or label is under it before the context menu
        // opens; the blank rest of a row selects nothing.
        const QPoint pos = event->position().toPoint();
        if (QTreeWidgetItem *item = itemAt(pos); item && isOnIconOrLabel(item, pos))
            setCurrentItem(item);
        // The base class is not called, as it would select the row even where its blank part was
        // clicked.
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CXTreeCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    m_hoverPos = pos;
    m_hoverTimer.start();
    if (!isDragging() && (event->buttons() & Qt::LeftButton) && m_pressItem
        && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // A drag refused as too early after the press stays refused for this press: it was a click.
        if (!beginDrag(m_pressItem))
            m_pressItem = nullptr;
    }
    if (!isDragging()) {
        // With the left button held but no drag running, the base class is left out, so it cannot
        // change the selection along the way.
        if (!(event->buttons() & Qt::LeftButton))
            QTreeWidget::mouseMoveEvent(event);
        return;
    }
    moveDragImage(pos);
    // The leftmost 20 pixels are no target, so releasing there drops nothing.
    setDropTarget(pos.x() < 20 ? nullptr : itemAt(pos));
}

void CXTreeCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (!isDragging())
        return;
    // Both pointers are saved because endDrag() clears them, and it runs first because moveItem()
    // deletes the dragged item.
    QTreeWidgetItem *dragged = m_dragged;
    QTreeWidgetItem *target = m_dropTarget;
    endDrag();
    if (target && target != dragged)
        moveItem(dragged, target);
}

void CXTreeCtrl::hoverTimeout()
{
    // Looked up anew, since the tree may have scrolled under the resting mouse. Without a drag
    // nothing happens.
    QTreeWidgetItem *item = itemAt(m_hoverPos);
    if (item && isDragging()) {
        setCurrentItem(item);
        item->setExpanded(true);
    }
}

void CXTreeCtrl::scrollTimeout()
{
    ++m_scrollTicks;
    // Asked from the cursor itself: a mouse held still sends no move events, yet scrolling has to
    // go on.
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    const int step = scrollStep(pos.y(), viewport()->height(), m_scrollTicks);
    if (step == 0)
        return;
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + step * bar->singleStep());
    // Scrolling shifts the rows and the pointer may be outside the view, so the row at that edge
    // becomes the target.
    setDropTarget(step < 0 ? itemAt(QPoint(20, 1)) : lastVisibleItem());
}

QTreeWidgetItem *CXTreeCtrl::lastVisibleItem() const
{
    // The last item whose row lies inside the view, not what happens to lie at its bottom pixel
    // (nothing, below a short tree).
    QTreeWidgetItem *last = nullptr;
    for (QTreeWidgetItem *item = itemAt(QPoint(20, 1)); item; item = itemBelow(item)) {
        // bottom() is the row's last pixel: in a view 100 high, a bottom of 99 still fits and 100
        // does not.
        if (visualItemRect(item).bottom() >= viewport()->height())
            break;
        last = item;
    }
    return last;
}

// Checks only x, as the caller found the item at this position. A 16 pixel icon and a 50 pixel
// text give 20 + 56 = 76 pixels from the row's left edge.
bool CXTreeCtrl::isOnIconOrLabel(QTreeWidgetItem *item, const QPoint &viewportPos) const
{
    const QRect row = visualItemRect(item);
    const int iconWidth = item->icon(0).isNull() ? 0 : iconSize().width() + 4;
    const int labelWidth = fontMetrics().horizontalAdvance(item->text(0)) + 6;
    return viewportPos.x() >= row.left() && viewportPos.x() < row.left() + iconWidth + labelWidth;
}

} // namespace tarvic
