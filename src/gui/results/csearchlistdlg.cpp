/*
 * Sets up a single-selection result list with the merge switch and fills it with a search answer
 * in reverse order.
 */
#include "csearchlistdlg.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

CSearchListDlg::CSearchListDlg(BrowserOpener &browser, ArticleService &articles, QWidget *parent)
    : ResultListPage(u"1076"_s, u"时间"_s, ResultListModel::Third::Time, QAbstractItemView::SingleSelection, browser,
                     articles, parent)
{
    setObjectName(u"CSearchListDlg"_s);
    addMergeSwitch();
}

void CSearchListDlg::showAnswer(const ArticleRows &rows)
{
    // A, B, C answered is listed as C, B, A.
    ArticleRows topFirst(rows.crbegin(), rows.crend());
    model().setRows(topFirst);
}

} // namespace tarvic
