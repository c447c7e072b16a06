#include "resultlistmodel.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

QString readMarkText()
{
    return u"√已读"_s;
}

ResultListModel::ResultListModel(QString thirdCaption, Third third, QObject *parent)
    : QAbstractTableModel(parent), m_thirdCaption(std::move(thirdCaption)), m_third(third)
{
}

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ResultListModel::text(int row, Column column) const
{
    const ArticleRow &r = m_rows.at(row).row;
    switch (column) {
    case Title: return r.title;
    case ReadMark: return r.read ? readMarkText() : QString();
    case SourceOrTime: return m_third == Third::Source ? r.source : r.time;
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
    const AlertMatch &alert = m_rows.at(index.row()).alert;
    if (role == Qt::ToolTipRole && alert.isAlert()) {
        const QString found = alertToolTip(alert);
        return index.column() == Title ? text(index.row(), Title) + u'\n' + found : found;
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (role == Qt::ToolTipRole && index.column() != Title)
            return {};
        return text(index.row(), Column(index.column()));
    }
    if (role == Qt::BackgroundRole)
        return alert.isAlert() ? QVariant(alertColour(alert.weight)) : QVariant();
    if (role == Qt::CheckStateRole && index.column() == Title)
        return m_rows.at(index.row()).ticked ? Qt::Checked : Qt::Unchecked;
    const ArticleRow &r = m_rows.at(index.row()).row;
    switch (role) {
    case IdRole: return r.id;
    case UrlRole: return r.url;
    case ReadRole: return r.read;
    case EditorRole: return r.editor;
    case AlertWeightRole: return alert.weight;
    case AlertKeywordsRole: return alert.keywords;
    default: return {};
    }
}

bool ResultListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != Title)
        return false;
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

QHash<int, QByteArray> ResultListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(UrlRole, "url");
    names.insert(ReadRole, "read");
    names.insert(EditorRole, "editor");
    names.insert(AlertWeightRole, "alertWeight");
    names.insert(AlertKeywordsRole, "alertKeywords");
    return names;
}

QColor ResultListModel::alertColour(int weight)
{
    return weight >= kStrongAlertWeight ? QColor(255, 196, 196) : QColor(255, 236, 176);
}

QString ResultListModel::alertToolTip(const AlertMatch &alert)
{
    return u"预警关键词："_s + alert.keywords.join(u'、') + u"（权重 %1）"_s.arg(alert.weight);
}

void ResultListModel::insertAtTop(const ArticleRow &row)
{
    const KeywordMatcher matcher = m_alertMatcher ? m_alertMatcher() : KeywordMatcher();
    beginInsertRows({}, 0, 0);
    m_rows.prepend(Entry{row, false, matcher.match(row.title)});
    endInsertRows();
}

void ResultListModel::setRows(const ArticleRows &rows)
{
    const KeywordMatcher matcher = m_alertMatcher ? m_alertMatcher() : KeywordMatcher();
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (const ArticleRow &row : rows)
        m_rows.append(Entry{row, false, matcher.match(row.title)});
    endResetModel();
}

void ResultListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ResultListModel::setTicked(int row, bool ticked)
{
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

void ResultListModel::setRead(int row)
{
    if (m_rows[row].row.read)
        return;
    m_rows[row].row.read = true;
    emit dataChanged(index(row, Title), index(row, ReadMark), {Qt::DisplayRole, ReadRole});
}

} // namespace tarvic
