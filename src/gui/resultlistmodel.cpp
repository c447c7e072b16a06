/*
 * Holds the rows of a result list and serves them to Qt's views as a table with a check box in the
 * title column. Views read through data() and tick through setData(), while other code uses the
 * row methods directly. Both ways change the same entries, and each change is announced by the
 * matching model signal, without which attached views would go on showing old content.
 */
#include "resultlistmodel.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

ResultListModel::ResultListModel(QString thirdCaption, QObject *parent)
    : QAbstractTableModel(parent), m_thirdCaption(std::move(thirdCaption))
{
}

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ResultListModel::text(int row, Column column) const
{
    const ResultRow &r = m_rows.at(row).row;
    switch (column) {
    case Title: return r.title;
    case ReadMark: return r.readMark;
    case SourceOrTime: return r.sourceOrTime;
    case TaskName: return r.taskName;
    case Url: return r.url;
    case Editor: return r.editor;
    case ColumnCount: break;
    }
    return {};
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // Only the title repeats its text as a tooltip; the other columns return nothing.
        if (role == Qt::ToolTipRole && index.column() != Title)
            return {};
        return text(index.row(), Column(index.column()));
    }
    if (role == Qt::CheckStateRole && index.column() == Title)
        return m_rows.at(index.row()).ticked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ResultListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != Title)
        return false;
    // Anything but a full check, a partial one included, counts as unticked.
    setTicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Title: return u"信息标题"_s;
    case ReadMark: return u"是否已读"_s;
    // The caption given to the constructor, so lists can name this column differently.
    case SourceOrTime: return m_thirdCaption;
    case TaskName: return u"来源任务"_s;
    case Url: return u"url"_s;
    case Editor: return u"责任编辑"_s;
    default: return {};
    }
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == Title)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void ResultListModel::insertAtTop(const ResultRow &row)
{
    // Views must hear of the insertion before the list changes. Row numbers held elsewhere go
    // stale here: the former row 0 becomes row 1. The new row starts unticked.
    beginInsertRows({}, 0, 0);
    m_rows.prepend(Entry{row, false});
    endInsertRows();
}

void ResultListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ResultListModel::setTicked(int row, bool ticked)
{
    // An unchanged tick sends no signal, which spares views a repaint. The row must exist, as it
    // is not checked here.
    if (m_rows[row].ticked == ticked)
        return;
    m_rows[row].ticked = ticked;
    const QModelIndex cell = index(row, Title);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void ResultListModel::tickAll()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i].ticked = true;
    // One signal covers the whole title column instead of one for each row. An empty list has no
    // last row to name, hence the test.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Title), index(rowCount() - 1, Title), {Qt::CheckStateRole});
}

void ResultListModel::invertTicks()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i].ticked = !m_rows[i].ticked;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Title), index(rowCount() - 1, Title), {Qt::CheckStateRole});
}

void ResultListModel::setReadMark(int row, const QString &mark)
{
    m_rows[row].row.readMark = mark;
    const QModelIndex cell = index(row, ReadMark);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

} // namespace tarvic
