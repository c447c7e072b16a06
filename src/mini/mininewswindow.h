#pragma once

#include "core/alerts/keywordmatcher.h"
#include "newssource.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace tarvic {

class BrowserOpener;

// The mini news page: a small window that stays on top in the top-right corner of the screen and
// lists the newest collected titles, unread ones in bold. The list is read again every 30 s,
// beside the window; a double click opens the article in the browser and marks it read.
class MiniNewsWindow : public QWidget {
    Q_OBJECT

public:
    MiniNewsWindow(NewsSource &source, BrowserOpener &browser, QWidget *parent = nullptr);

    // Reads the list beside the window; a read still under way is not doubled.
    void refresh();
    // Into the top-right corner of the screen the window is on.
    void placeInCorner();

    QListWidget *list() const { return m_list; }
    QLabel *status() const { return m_status; }
    QTimer &refreshTimer() { return m_refreshTimer; }
    // Where the alerts of the titles come from; asked once per list read. Without it no title
    // is an alert.
    void setAlertMatcher(std::function<KeywordMatcher()> matcher) { m_alertMatcher = std::move(matcher); }

    static constexpr int kRefreshMs = 30000;
    static constexpr int kShownCount = 40;

signals:
    // After each answer of the database, shown.
    void refreshed();

private:
    void showItems(const std::optional<NewsItems> &items);
    void openItem(QListWidgetItem *item);

    NewsSource &m_source;
    BrowserOpener &m_browser;
    QListWidget *m_list = nullptr;
    QLabel *m_status = nullptr;
    QTimer m_refreshTimer;
    bool m_reading = false;
    std::function<KeywordMatcher()> m_alertMatcher;
};

} // namespace tarvic
