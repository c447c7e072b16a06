#pragma once

#include "resultlistpage.h"

#include <memory>

namespace tarvic {

// The live preview page ("实时预览"): the crawl jobs put every article they store at its top.
class CViewListDlg : public ResultListPage {
    Q_OBJECT

public:
    CViewListDlg(BrowserOpener &browser, ArticleService &articles, QWidget *parent = nullptr);

    // The page takes the row; a null row is ignored.
    void addPreviewRow(std::unique_ptr<ArticleRow> row);
    void clearPreview();
};

} // namespace tarvic
