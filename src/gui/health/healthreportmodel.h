#pragma once

#include "core/health/healthreport.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

namespace tarvic {

// The rows of the source health report, one per monitored page.
class HealthReportModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Name, State, Reason, LastSuccess, Links, RowsNew, Failures, Address, ColumnCount };
    // The value a column sorts by (numbers and times as such, states in the order of concern).
    static constexpr int SortRole = Qt::UserRole + 1;
    // The HealthState of the row, as an int.
    static constexpr int StateRole = Qt::UserRole + 2;
    // The links of the last successful passes (QList<int>), for the sparkline.
    static constexpr int HistoryRole = Qt::UserRole + 3;

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<HealthReportRow> rows);
    const QList<HealthReportRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<HealthReportRow> m_rows;
};

// Which states the report shows.
class HealthFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    enum class Filter { All, Flagged, OneState };

    explicit HealthFilterModel(QObject *parent = nullptr);
    void showOnly(Filter filter, HealthState state = HealthState::Normal);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    Filter m_filter = Filter::All;
    HealthState m_state = HealthState::Normal;
};

// The links column: a small line of the last passes' link counts and the last count beside it.
class SparklineDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tarvic
