/*
 * A result list for previews that puts each new row on top, so the latest comes first; null rows
 * are ignored.
 */
#include "cviewlistdlg.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

CViewListDlg::CViewListDlg(BrowserOpener &browser, ArticleDatabase &database, QWidget *parent)
    : ResultListPage(u"1075"_s, u"来源"_s, QAbstractItemView::ExtendedSelection, browser, database, parent)
{
    setObjectName(u"CViewListDlg"_s);
}

void CViewListDlg::addPreviewRow(std::unique_ptr<ResultRow> row)
{
    if (row)
        model().insertAtTop(*row);
}

void CViewListDlg::clearPreview()
{
    clearList();
    // Schedules a repaint of the visible area.
    list()->viewport()->update();
}

} // namespace tarvic
