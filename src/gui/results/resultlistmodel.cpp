/*
 * Keeps one result list twice: m_listed holds the rows as they were loaded or added, m_rows the
 * rows the view sees, and row numbers given to the methods count in m_rows. rebuild derives the
 * second from the first, either one to one or with one row per story, and expandStory and
 * collapseStory then add and remove rows in m_rows alone. Ticks are set in m_rows, so keepTicks
 * must copy them back before a rebuild, while setRead writes to both lists. Alerts are matched
 * when rows come in and stored with them, so painting only looks them up.
 */
#include "resultlistmodel.h"

#include <QHash>
#include <QSet>

#include <algorithm>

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
    // A count of 0 means not known, and the cell stays blank rather than showing 0.
    case Reprints: return r.storyRows > 0 ? QString::number(r.storyRows) : QString();
    case ColumnCount: break;
    }
    return {};
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AlertMatch &alert = m_rows.at(index.row()).alert;
    // Tested before the other tooltip branches, so an alert row shows its keywords in each column,
    // and the Reprints tooltip below appears only on rows without an alert.
    if (role == Qt::ToolTipRole && alert.isAlert()) {
        const QString found = alertToolTip(alert);
        return index.column() == Title ? text(index.row(), Title) + u'\n' + found : found;
    }
    const Entry &entry = m_rows.at(index.row());
    if (role == Qt::DisplayRole && index.column() == Reprints)
        return reprintsText(entry);
    // The mark for an opened row is added for display only; text() and the tooltip keep the plain
    // title.
    if (role == Qt::DisplayRole && index.column() == Title && entry.place == StoryPlace::Member)
        return QString(u"　↳ "_s + entry.row.title);
    if (role == Qt::ToolTipRole && index.column() == Reprints && entry.row.storyRows > 0)
        return u"本条所属事件共 %1 条（含转载）"_s.arg(entry.row.storyRows);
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
    case StoryRole: return r.story;
    case StoryRowsRole: return r.storyRows;
    case StoryPlaceRole: return int(entry.place);
    default: return {};
    }
}

bool ResultListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != Title)
        return false;
    // Anything but Checked, a partial check included, unticks the row.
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
    case Reprints: return u"转载"_s;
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
    names.insert(StoryRole, "story");
    names.insert(StoryRowsRole, "storyRows");
    names.insert(StoryPlaceRole, "storyPlace");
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

QString ResultListModel::reprintsText(const Entry &entry) const
{
    const QString count = entry.row.storyRows > 0 ? QString::number(entry.row.storyRows) : QString();
    // The arrow needs a second row to open onto: a head with 5 rows reads "5 ▸" closed and "5 ▾"
    // open, a head with 1 row reads just "1".
    if (entry.place != StoryPlace::Head || entry.row.storyRows < 2)
        return count;
    return count + (entry.expanded ? u" ▾"_s : u" ▸"_s);
}

// Adds the row to m_listed in either case, then shows it in one of two ways: as a plain insertion
// at row 0, or, when its story is already on screen in a merged list, by a full rebuild. The
// rebuild resets the model and closes the stories that were open.
void ResultListModel::insertAtTop(const ArticleRow &row)
{
    const KeywordMatcher matcher = m_alertMatcher ? m_alertMatcher() : KeywordMatcher();
    const Entry entry{row, false, matcher.match(row.title)};
    m_listed.prepend(entry);
    // A row of a story already shown merged joins that row rather than standing apart.
    if (m_merge && row.story > 0) {
        for (const Entry &shown : std::as_const(m_rows)) {
            if (shown.row.story == row.story) {
                // rebuild copies from m_listed, so ticks not saved first would be lost.
                keepTicks();
                rebuild();
                return;
            }
        }
    }
    beginInsertRows({}, 0, 0);
    m_rows.prepend(entry);
    endInsertRows();
}

void ResultListModel::refreshAlerts()
{
    const KeywordMatcher matcher = m_alertMatcher ? m_alertMatcher() : KeywordMatcher();
    // m_listed is updated too, or the next rebuild would bring the old alerts back.
    for (Entry &entry : m_listed)
        entry.alert = matcher.match(entry.row.title);
    int first = -1;
    int last = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        AlertMatch alert = matcher.match(m_rows.at(i).row.title);
        if (alert.weight == m_rows.at(i).alert.weight && alert.keywords == m_rows.at(i).alert.keywords)
            continue;
        m_rows[i].alert = std::move(alert);
        first = first < 0 ? i : first;
        last = i;
    }
    // One signal spans the first to the last changed row: changes in rows 2 and 7 redraw 2 to 7.
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole, Qt::ToolTipRole, AlertWeightRole, AlertKeywordsRole});
}

void ResultListModel::setRows(const ArticleRows &rows)
{
    // One matcher serves the whole load, so m_alertMatcher is called once however many rows there
    // are.
    const KeywordMatcher matcher = m_alertMatcher ? m_alertMatcher() : KeywordMatcher();
    m_listed.clear();
    m_listed.reserve(rows.size());
    for (const ArticleRow &row : rows)
        m_listed.append(Entry{row, false, matcher.match(row.title)});
    // The merge setting outlives the old rows and is applied to the new ones here.
    rebuild();
}

void ResultListModel::clear()
{
    beginResetModel();
    m_listed.clear();
    m_rows.clear();
    endResetModel();
}

void ResultListModel::setMergeReprints(bool merge)
{
    if (merge == m_merge)
        return;
    keepTicks();
    m_merge = merge;
    rebuild();
}

void ResultListModel::keepTicks()
{
    // A tick stays with its row when the row is shown again; a row not shown keeps its own.
    QHash<qint64, bool> ticks;
    for (const Entry &entry : std::as_const(m_rows)) {
        // An id shown twice counts as ticked if either row is. Rows without an id are skipped, as
        // 0 would match them all to each other.
        if (entry.row.id > 0)
            ticks[entry.row.id] = ticks.value(entry.row.id) || entry.ticked;
    }
    for (Entry &entry : m_listed) {
        const auto tick = ticks.constFind(entry.row.id);
        if (entry.row.id > 0 && tick != ticks.cend())
            entry.ticked = tick.value();
    }
}

// Makes m_rows anew inside a model reset, so row numbers and indexes held from before are no
// longer valid and every story starts closed.
void ResultListModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    if (!m_merge) {
        m_rows = m_listed;
        for (Entry &entry : m_rows) {
            entry.place = StoryPlace::Alone;
            entry.expanded = false;
        }
        endResetModel();
        return;
    }
    // The earliest listed row of each story stands for it (time, then id: the first stored).
    QHash<qint64, qsizetype> earliest; // story → its row in m_listed
    for (qsizetype i = 0; i < m_listed.size(); ++i) {
        const ArticleRow &row = m_listed.at(i).row;
        if (row.story <= 0)
            continue;
        const auto found = earliest.constFind(row.story);
        if (found == earliest.cend()) {
            earliest.insert(row.story, i);
            continue;
        }
        const ArticleRow &held = m_listed.at(found.value()).row;
        // Times are compared as text and the id breaks a tie: at equal times, id 9 stands before
        // id 12.
        if (std::pair(row.time, row.id) < std::pair(held.time, held.id))
            earliest[row.story] = i;
    }
    QSet<qint64> shown;
    // Walks the list in order, and the first row of a story decides the place while the earliest
    // supplies the content. With A (story 5, 10:00), B (no story) and C (story 5, 09:00) the
    // result is C, B.
    for (const Entry &entry : std::as_const(m_listed)) {
        if (entry.row.story <= 0) {
            m_rows.append(entry);
            m_rows.last().place = StoryPlace::Alone;
            continue;
        }
        if (shown.contains(entry.row.story))
            continue;
        shown.insert(entry.row.story);
        Entry head = m_listed.at(earliest.value(entry.row.story));
        head.place = StoryPlace::Head;
        head.expanded = false;
        m_rows.append(head);
    }
    endResetModel();
}

// Stays true while the story is open; the row must exist.
bool ResultListModel::canExpand(int row) const
{
    const Entry &entry = m_rows.at(row);
    return entry.place == StoryPlace::Head && entry.row.storyRows > 1;
}

void ResultListModel::expandStory(int row, const ArticleRows &storyRows)
{
    // The row may have changed since the caller asked for the story's rows, so anything but a
    // closed head is left alone.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).place != StoryPlace::Head || m_rows.at(row).expanded)
        return;
    // This reference points into m_rows and must not be used once rows are inserted below.
    const ArticleRow &head = m_rows.at(row).row;
    const KeywordMatcher matcher = m_alertMatcher ? m_alertMatcher() : KeywordMatcher();
    QList<Entry> members;
    for (const ArticleRow &member : storyRows) {
        // The head is already on screen and would otherwise appear twice.
        if (member.story != head.story || member.id == head.id)
            continue;
        Entry entry{member, false, matcher.match(member.title), StoryPlace::Member};
        // What the list shows of the row (a read mark given since the story was read) counts.
        for (const Entry &listed : std::as_const(m_listed)) {
            if (listed.row.id == member.id) {
                entry.row.read = entry.row.read || listed.row.read;
                break;
            }
        }
        members.append(entry);
    }
    // Set even when no members were found, so the arrow turns and the next click closes the story
    // instead of asking again.
    m_rows[row].expanded = true;
    emit dataChanged(index(row, Reprints), index(row, Reprints), {Qt::DisplayRole});
    if (members.isEmpty())
        return;
    beginInsertRows({}, row + 1, row + int(members.size()));
    // Keeps the order of storyRows: with the head in row 3, two members go to rows 4 and 5.
    for (qsizetype i = 0; i < members.size(); ++i)
        m_rows.insert(row + 1 + i, members.at(i));
    endInsertRows();
}

void ResultListModel::collapseStory(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_rows.at(row).expanded)
        return;
    int last = row;
    // Members stand directly under their head, so the run ends at the next Head or Alone row.
    while (last + 1 < m_rows.size() && m_rows.at(last + 1).place == StoryPlace::Member)
        ++last;
    m_rows[row].expanded = false;
    emit dataChanged(index(row, Reprints), index(row, Reprints), {Qt::DisplayRole});
    if (last == row)
        return;
    beginRemoveRows({}, row + 1, last);
    m_rows.remove(row + 1, last - row);
    endRemoveRows();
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
    // Works on the shown rows only; rows folded into a merged story are not ticked.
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
    // The listed row too, so that it stays read when the rows are shown another way.
    const ArticleRow &read = m_rows.at(row).row;
    for (Entry &listed : m_listed) {
        // Rows without an id are matched by address, as 0 would match every other such row.
        if (read.id > 0 ? listed.row.id == read.id : listed.row.url == read.url)
            listed.row.read = true;
    }
    emit dataChanged(index(row, Title), index(row, ReadMark), {Qt::DisplayRole, ReadRole});
}

} // namespace tarvic
