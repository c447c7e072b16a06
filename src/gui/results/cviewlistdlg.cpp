/*
 * Sets up a multi-selection list without the merge switch, which takes new rows at its top.
 */
#include "cviewlistdlg.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

CViewListDlg::CViewListDlg(BrowserOpener &browser, ArticleService &articles, QWidget *parent)
    : ResultListPage(u"1075"_s, u"来源"_s, ResultListModel::Third::Source, QAbstractItemView::ExtendedSelection,
                     browser, articles, parent)
{
    setObjectName(u"CViewListDlg"_s);
}

void CViewListDlg::addPreviewRow(std::unique_ptr<ArticleRow> row)
{
    // insertAtTop stores a copy, so the row is freed when this method returns.
    if (row)
        model().insertAtTop(*row);
}

void CViewListDlg::clearPreview()
{
    clearList();
    list()->viewport()->update();
}

} // namespace tarvic
