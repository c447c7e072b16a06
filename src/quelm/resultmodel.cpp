/*
 * Shows one search as a flat table that grows page by page. setSearch clears the rows and queues
 * two jobs on the backend, the first page and the total; fetchMore queues the next page when the
 * view asks for it. The jobs work on copies in the backend's thread and post their results back to
 * the model's thread, where the rows are changed. Each result carries the generation it was asked
 * under, and one from an earlier search is dropped.
 */
#include "resultmodel.h"

#include "searchbackend.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

ResultModel::ResultModel(SearchBackend &backend, QObject *parent)
    : QAbstractTableModel(parent)
    , m_backend(backend)
{
}

void ResultModel::setSearch(const ArticleSearch &search)
{
    beginResetModel();
    m_search = search;
    m_searching = true;
    m_rows.clear();
    ++m_generation;
    m_loading = false;
    m_exhausted = false;
    endResetModel();
    requestPage();

    const quint64 generation = m_generation;
    QPointer<ResultModel> self(this);
    // Queued after the first page, so the rows need not wait for the count.
    m_backend.run([self, search, generation](ContentStore *store, const QString &) {
        // -1 stands for a count that could not be read; the list says so by itself.
        const StoreResult<qint64> counted = store ? store->countSearch(search) : StoreResult<qint64>();
        const qint64 total = counted.ok() ? counted.value() : -1;
        QMetaObject::invokeMethod(self.data(), [self, generation, total] {
            if (self && self->m_generation == generation)
                emit self->counted(total);
        });
    });
}

void ResultModel::requestPage()
{
    m_loading = true;
    const quint64 generation = m_generation;
    // The rows already held give the offset, so pages must come one at a time; m_loading holds
    // back fetchMore() until the answer is in.
    const qint64 offset = m_rows.size();
    const ArticleSearch search = m_search;
    QPointer<ResultModel> self(this);
    m_backend.run([self, search, generation, offset](ContentStore *store, const QString &reason) {
        ArticleRows rows;
        const StoreStatus read = store ? store->searchPage(search, offset, search::kPageRows, rows)
                                       : StoreStatus::failure(reason);
        const bool ok = read.ok();
        const QString why = read.reason();
        QMetaObject::invokeMethod(self.data(), [self, generation, ok, why, rows = std::move(rows)] {
            if (!self || self->m_generation != generation)
                return;
            self->m_loading = false;
            if (!ok) {
                // Scrolling does not ask again: a new search does.
                self->m_exhausted = true;
                emit self->failed(why);
                return;
            }
            // With 200 rows held and 50 arriving, the inserted range is 200 to 249. An empty page
            // would give a last row before the first, which beginInsertRows does not accept.
            if (!rows.isEmpty()) {
                self->beginInsertRows({}, int(self->m_rows.size()), int(self->m_rows.size() + rows.size() - 1));
                self->m_rows += rows;
                self->endInsertRows();
            }
            // A short page is the last one. When the total is an exact multiple of the page size,
            // one further read returns nothing and ends the paging.
            self->m_exhausted = rows.size() < search::kPageRows;
            emit self->pageLoaded();
        });
    });
}

// Changes the model's copies only, not the database; indexes outside the loaded rows are skipped.
void ResultModel::markRead(const QList<int> &rows)
{
    for (const int index : rows) {
        if (index < 0 || index >= m_rows.size())
            continue;
        m_rows[index].read = true;
        emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
    }
}

// Cells have no children, so a valid parent has zero rows.
int ResultModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int ResultModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ArticleRow &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TitleColumn: return row.title;
        case SiteColumn: return row.source;
        case TimeColumn: return row.time;
        case PageColumn: return row.taskName;
        case StateColumn: return row.read ? u"已读"_s : u"未读"_s;
        }
    }
    if (role == Qt::ToolTipRole && index.column() == TitleColumn)
        return row.url;
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TitleColumn: return u"标题"_s;
    case SiteColumn: return u"来源"_s;
    case TimeColumn: return u"时间"_s;
    case PageColumn: return u"监控页"_s;
    case StateColumn: return u"状态"_s;
    }
    return {};
}

// False before the first search, while a page is under way, and after the last page or an error.
bool ResultModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_searching && !m_loading && !m_exhausted;
}

void ResultModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        requestPage();
}

void ResultModel::sort(int column, Qt::SortOrder order)
{
    SearchOrder by;
    switch (column) {
    case TitleColumn: by = SearchOrder::Title; break;
    case SiteColumn: by = SearchOrder::Site; break;
    case TimeColumn: by = SearchOrder::Time; break;
    // The other columns have no search order, so sorting by them changes nothing.
    default: return;
    }
    const bool descending = order == Qt::DescendingOrder;
    if (by == m_search.order && descending == m_search.descending)
        return;
    m_search.order = by;
    m_search.descending = descending;
    // A partly loaded list cannot be sorted in place, so the search starts again at its first
    // page. Before the first search the order is only stored.
    if (m_searching)
        setSearch(m_search);
}

} // namespace tarvic
