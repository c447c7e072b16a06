#pragma once

#include "gui/results/articlecommands.h"
#include "core/companions/articletextextraction.h"
#include "gui/common/stationservices.h"

#include <QWidget>

#include <chrono>
#include <memory>

class QMenu;
class QPushButton;
class QTabWidget;
class QThreadPool;

namespace tarvic {

class Browser;

// The queue every article frame of the program runs the text extractor on.
QThreadPool &extractionQueue();

// A tab's caption: the title's first six bytes in the Chinese code page (whole characters only)
// followed by "..".
QString articleTabCaption(const QString &title);

// The article text frame, the third page of the result panel: one tab per opened article, each
// with its page. A page's text comes from the text extractor, run beside the window; every viewing
// that yields a text is stored in the database.
class zhengwenframe : public QWidget, public ArticleViewer {
    Q_OBJECT

public:
    // More open pages than this are refused with a message.
    static constexpr int kPageLimit = 90;

    zhengwenframe(const StationServices &services, ArticleReposter *reposter, DocumentDialogs *documents,
                  QWidget *parent = nullptr,
                  std::chrono::milliseconds fetchTimeout = ArticleTextExtraction::kDefaultTimeout);
    ~zhengwenframe() override;

    bool isFetchingText() const override { return m_fetchesRunning > 0; }
    void openArticle(const ArticleSelection &selection) override;

    // The right-click menu's 关闭(&C): closes the page of the selected tab.
    void closeCurrentPage();
    // 关闭全部(&A).
    void closeAllPages();

    int pageCount() const;
    Browser *currentPage() const;
    Browser *page(int index) const;
    QTabWidget *tabs() const { return m_tabs; }
    QMenu *tabMenu() const { return m_tabMenu; }

signals:
    // The frame wants to be the shown result page (an article was asked for).
    void broughtForward();
    // No page is left: the window goes back to the search results.
    void lastPageClosed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void startTextFetch(Browser *page);

    StationServices m_services;
    ArticleReposter *m_reposter;
    DocumentDialogs *m_documents;
    std::chrono::milliseconds m_fetchTimeout;
    int m_fetchesRunning = 0;

    QTabWidget *m_tabs = nullptr; // 1068
    QPushButton *m_closeAll = nullptr; // 1
    QPushButton *m_cancel = nullptr; // 2, hidden
    QMenu *m_tabMenu = nullptr;
};

} // namespace tarvic
