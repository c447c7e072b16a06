#include "healthreportmodel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

// The order of concern when the report is sorted by state.
int concern(HealthState state)
{
    switch (state) {
    case HealthState::Failing: return 0;
    case HealthState::NoLinks: return 1;
    case HealthState::Stalled: return 2;
    case HealthState::NeverRun: return 3;
    case HealthState::Normal: return 4;
    }
    return 5;
}

QColor stateColour(HealthState state)
{
    switch (state) {
    case HealthState::Failing: return QColor(0xc6, 0x28, 0x28);
    case HealthState::NoLinks: return QColor(0xd8, 0x5a, 0x00);
    case HealthState::Stalled: return QColor(0x9a, 0x7d, 0x00);
    case HealthState::NeverRun: return QColor(0x75, 0x75, 0x75);
    case HealthState::Normal: break;
    }
    return {};
}

} // namespace

void HealthReportModel::setRows(QList<HealthReportRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int HealthReportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HealthReportModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HealthReportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const HealthReportRow &row = m_rows.at(index.row());
    const SourceHealth &health = row.health;
    if (role == StateRole)
        return int(row.verdict.state);
    if (role == HistoryRole)
        return QVariant::fromValue(health.linkHistory);
    if (role == Qt::ForegroundRole && index.column() == State) {
        const QColor colour = stateColour(row.verdict.state);
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    if (role == Qt::ToolTipRole && (index.column() == Reason || index.column() == State))
        return row.verdict.reason.isEmpty() ? QVariant() : QVariant(row.verdict.reason);
    if (role == Qt::ToolTipRole && index.column() == Links)
        return linkHistoryText(health.linkHistory).replace(u',', u' ');
    if (role == Qt::DisplayRole || role == SortRole) {
        const bool sort = role == SortRole;
        switch (Column(index.column())) {
        case Name: return row.page.name;
        case State: return sort ? QVariant(concern(row.verdict.state)) : QVariant(healthStateText(row.verdict.state));
        case Reason: return row.verdict.reason;
        case LastSuccess:
            return sort ? QVariant(health.lastSuccess.isValid() ? health.lastSuccess.toSecsSinceEpoch() : qint64(0))
                        : QVariant(healthTimeText(health.lastSuccess));
        case Links: return health.hasRun() || sort ? QVariant(health.linksLast) : QVariant();
        case RowsNew: return health.hasRun() || sort ? QVariant(health.rowsNewLast) : QVariant();
        case Failures: return health.consecutiveFailures;
        case Address: return row.page.url;
        case ColumnCount: break;
        }
    }
    return {};
}

QVariant HealthReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList titles = {u"名称"_s, u"状态"_s, u"原因"_s, u"最近成功"_s, u"链接"_s,
                                       u"新记录"_s, u"连续失败"_s, u"地址"_s};
    return titles.value(section);
}

HealthFilterModel::HealthFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(HealthReportModel::SortRole);
    setSortLocaleAware(true);
}

void HealthFilterModel::showOnly(Filter filter, HealthState state)
{
    m_filter = filter;
    m_state = state;
    invalidateFilter();
}

bool HealthFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const auto state = HealthState(
        sourceModel()->index(sourceRow, 0, sourceParent).data(HealthReportModel::StateRole).toInt());
    switch (m_filter) {
    case Filter::All: return true;
    case Filter::Flagged: return isFlagged(state);
    case Filter::OneState: return state == m_state;
    }
    return true;
}

void SparklineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    const QString last = base.text;
    base.text.clear();
    QStyledItemDelegate::paint(painter, base, index); // the background and the selection

    const QList<int> history = index.data(HealthReportModel::HistoryRole).value<QList<int>>();
    const QRect cell = option.rect.adjusted(4, 3, -4, -3);
    const int textWidth = option.fontMetrics.horizontalAdvance(u"0000"_s);
    const QRect line(cell.left(), cell.top(), std::max(0, cell.width() - textWidth - 4), cell.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor ink = option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                             : option.palette.text().color();
    if (!history.isEmpty() && line.width() > 4) {
        const int most = std::max(1, *std::max_element(history.cbegin(), history.cend()));
        const double step = double(line.width()) / double(SourceHealth::kHistoryLength - 1);
        // The newest pass sits at the right edge; fewer passes start further right.
        const double start = line.right() - step * double(history.size() - 1);
        QPainterPath path;
        for (qsizetype i = 0; i < history.size(); ++i) {
            const QPointF point(start + step * double(i), line.bottom() - double(history[i]) / most * line.height());
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        painter->setPen(QPen(ink, 1.2));
        painter->drawPath(path);
        const QPointF newest = path.currentPosition();
        painter->setBrush(history.last() == 0 ? QColor(0xc6, 0x28, 0x28) : ink);
        painter->setPen(Qt::NoPen);
        painter->drawEllipse(newest, 2.0, 2.0);
    }
    painter->setPen(ink);
    painter->drawText(QRect(cell.right() - textWidth, cell.top(), textWidth, cell.height()),
                      Qt::AlignRight | Qt::AlignVCenter, last);
    painter->restore();
}

QSize SparklineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(std::max(size.width(), 110));
    return size;
}

} // namespace tarvic
