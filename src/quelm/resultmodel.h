#pragma once

#include "core/store/articlesearch.h"

#include <QAbstractTableModel>

namespace tarvic {

class SearchBackend;

// The rows of one search, read in pages as the view scrolls; sorting reads the search again in
// the new order.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, SiteColumn, TimeColumn, PageColumn, StateColumn, ColumnCount };

    ResultModel(SearchBackend &backend, QObject *parent = nullptr);

    void setSearch(const ArticleSearch &search);
    const ArticleSearch &search() const { return m_search; }
    const ArticleRow &row(int index) const { return m_rows.at(index); }
    // The rows shown as read once the table has them so.
    void markRead(const QList<int> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    void counted(qint64 total); // -1 when the database did not answer
    void failed(const QString &reason);
    void pageLoaded();

private:
    void requestPage();

    SearchBackend &m_backend;
    ArticleSearch m_search;
    bool m_searching = false;
    ArticleRows m_rows;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_exhausted = true;
};

} // namespace tarvic
