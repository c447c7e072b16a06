#include "healthtreemarks.h"

#include "gui/tree/cxtreectrl.h"

#include <QPainter>
#include <QPixmap>
#include <QTreeWidgetItemIterator>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

// The item's own icon while a mark is shown, and the mark itself.
constexpr int kPlainIconRole = Qt::UserRole + 40;
constexpr int kMarkRole = Qt::UserRole + 41;
constexpr int kPlainTipRole = Qt::UserRole + 42;

QIcon withBadge(const QIcon &plain, const QString &text, const QColor &colour)
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    plain.paint(&painter, QRect(0, 0, 32, 32));
    const QRectF badge(text.size() > 1 ? 8 : 14, 14, text.size() > 1 ? 24 : 18, 18);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(colour);
    painter.drawRoundedRect(badge, 9, 9);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
    painter.end();
    return QIcon(picture);
}

void setMark(QTreeWidgetItem *item, const QString &mark, const QString &badge, const QColor &colour,
             const QString &tip)
{
    if (item->data(0, kMarkRole).toString().isEmpty()) {
        item->setData(0, kPlainIconRole, item->icon(0));
        item->setData(0, kPlainTipRole, item->toolTip(0));
    }
    const QIcon plain = item->data(0, kPlainIconRole).value<QIcon>();
    item->setData(0, kMarkRole, mark);
    item->setIcon(0, withBadge(plain, badge, colour));
    item->setToolTip(0, tip);
}

void clearMark(QTreeWidgetItem *item)
{
    if (item->data(0, kMarkRole).toString().isEmpty())
        return;
    item->setIcon(0, item->data(0, kPlainIconRole).value<QIcon>());
    item->setToolTip(0, item->data(0, kPlainTipRole).toString());
    item->setData(0, kMarkRole, QVariant());
    item->setData(0, kPlainIconRole, QVariant());
    item->setData(0, kPlainTipRole, QVariant());
}

// Names of the flagged pages below the item (the item itself included when it is a page).
QStringList flaggedBelow(QTreeWidgetItem *item, const QHash<QString, const HealthReportRow *> &flagged)
{
    QStringList names;
    const TaskNode *node = CXTreeCtrl::nodeOf(item);
    if (node && node->isPage() && flagged.contains(node->name))
        names.append(node->name);
    for (int i = 0; i < item->childCount(); ++i)
        names += flaggedBelow(item->child(i), flagged);
    return names;
}

} // namespace

void markTreeHealth(CXTreeCtrl &tree, const QList<HealthReportRow> &rows)
{
    QHash<QString, const HealthReportRow *> flagged;
    for (const HealthReportRow &row : rows) {
        if (isFlagged(row.verdict.state))
            flagged.insert(row.page.name, &row);
    }
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const TaskNode *node = CXTreeCtrl::nodeOf(item);
        if (node && node->isPage()) {
            const HealthReportRow *row = flagged.value(node->name);
            // A page in the tree at another address than the report's is not the reported one.
            if (row && row->page.url == node->value) {
                const QString word = healthStateText(row->verdict.state);
                const QColor colour = row->verdict.state == HealthState::Stalled ? QColor(0x9a, 0x7d, 0x00)
                                                                                  : QColor(0xc6, 0x28, 0x28);
                setMark(item, word, u"!"_s, colour, word + u"："_s + row->verdict.reason);
            } else {
                clearMark(item);
            }
            continue;
        }
        const QStringList names = flaggedBelow(item, flagged);
        if (names.isEmpty()) {
            clearMark(item);
            continue;
        }
        const QString count = QString::number(names.size());
        setMark(item, count, names.size() > 99 ? u"99"_s : count, QColor(0xc6, 0x28, 0x28),
                u"%1个监控页异常：%2"_s.arg(names.size()).arg(names.join(u"、"_s)));
    }
}

QString treeHealthMark(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kMarkRole).toString() : QString();
}

} // namespace tarvic
