#pragma once

#include "crawlobserver.h"

#include <QAbstractTableModel>
#include <QList>

namespace tarvic {

// The rows of one result list: the six texts of each article and its tick. New rows go to
// the top, so the newest article is row 0.
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Title = 0, ReadMark = 1, SourceOrTime = 2, TaskName = 3, Url = 4, Editor = 5, ColumnCount = 6 };

    explicit ResultListModel(QString thirdCaption, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void insertAtTop(const ResultRow &row);
    void clear();

    const ResultRow &row(int index) const { return m_rows.at(index).row; }
    QString text(int row, Column column) const;
    bool isTicked(int row) const { return m_rows.at(row).ticked; }
    void setTicked(int row, bool ticked);
    void tickAll();
    void invertTicks();
    void setReadMark(int row, const QString &mark);

private:
    struct Entry {
        ResultRow row;
        bool ticked = false;
    };
    QList<Entry> m_rows;
    QString m_thirdCaption;
};

} // namespace tarvic
