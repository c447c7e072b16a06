#pragma once

#include "resultlistpage.h"

namespace tarvic {

// The search results page ("检索结果"): the rows of the last search or tree listing, one
// highlighted row at a time, the collection time in the third column.
class CSearchListDlg : public ResultListPage {
    Q_OBJECT

public:
    CSearchListDlg(BrowserOpener &browser, ArticleService &articles, QWidget *parent = nullptr);

    void insertRowAtTop(const ArticleRow &row) { model().insertAtTop(row); }
    // The rows as a search answered them: each is put at the top in turn, so the last one
    // answered ends on top.
    void showAnswer(const ArticleRows &rows);
};

} // namespace tarvic
