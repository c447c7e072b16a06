/*
 * Shows the newest titles in a small window that stays on top, and keeps them current with a
 * timer. refresh() has the NewsSource read beside the window and passes the answer to showItems,
 * which rebuilds the list; m_reading keeps a second read from starting before the first has
 * answered. A double click goes to openItem, which opens the address, takes the bold off at once
 * and has the source store the read mark in the background.
 */
#include "mininewswindow.h"

#include "gui/common/besidewindow.h"
#include "gui/results/browseropener.h"
#include "gui/results/resultlistmodel.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

constexpr int kUrlRole = Qt::UserRole;
constexpr int kCornerMargin = 12;

// Bold stands for unread. The state is kept in the font alone, not in a data role.
void setRead(QListWidgetItem *item, bool read)
{
    QFont font = item->font();
    font.setBold(!read);
    item->setFont(font);
}

} // namespace

// The source and the browser are held by reference and must outlive the window. The first read
// starts here, so the list does not stay empty until the first tick of the timer.
MiniNewsWindow::MiniNewsWindow(NewsSource &source, BrowserOpener &browser, QWidget *parent)
    : QWidget(parent), m_source(source), m_browser(browser)
{
    setObjectName(u"mini"_s);
    setWindowTitle(u"迷你新闻页"_s);
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_list = new QListWidget(this);
    m_list->setObjectName(u"newsList"_s);
    m_list->setAlternatingRowColors(true);
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(1);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_status = new QLabel(u"正在读取.."_s, this);
    m_status->setObjectName(u"status"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);
    resize(340, 440);

    connect(m_list, &QListWidget::itemDoubleClicked, this, &MiniNewsWindow::openItem);
    m_refreshTimer.setInterval(kRefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &MiniNewsWindow::refresh);
    m_refreshTimer.start();
    refresh();
}

void MiniNewsWindow::placeInCorner()
{
    // Works on frameGeometry(), which includes the title bar and borders only once the window has
    // been shown, so show() has to come first.
    const QScreen *shownOn = screen();
    if (!shownOn)
        return;
    const QRect area = shownOn->availableGeometry();
    const QRect frame = frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1. On an area 1920 wide starting at 0, with
    // a frame 340 wide, x is 1919 - 340 - 12 + 1 = 1568; the window ends at 1907 and 12 pixels
    // stay free.
    move(area.right() - frame.width() - kCornerMargin + 1, area.top() + kCornerMargin);
}

void MiniNewsWindow::refresh()
{
    if (m_reading)
        return;
    // Set before the read starts and cleared when its answer arrives, failed or not. Were it left
    // set, the timer would go on ticking without reading again.
    m_reading = true;
    runBesideWindow(
        this, [source = &m_source] { return source->newest(kShownCount); },
        [this](const std::optional<NewsItems> &items) {
            m_reading = false;
            showItems(items);
            emit refreshed();
        });
}

void MiniNewsWindow::showItems(const std::optional<NewsItems> &items)
{
    // No value means the read failed; an empty list is a valid answer and clears the window.
    if (!items) {
        // The last list stays; it may still be of use.
        m_status->setText(u"数据库连接失败，%1 再试"_s.arg(
            QDateTime::currentDateTime().addMSecs(kRefreshMs).toString(u"HH:mm:ss"_s)));
        return;
    }
    m_list->clear();
    int unread = 0;
    // Fetched once, so that one list is judged by one state of the keywords. Without a source for
    // alerts, an empty matcher stands in.
    const KeywordMatcher matcher = m_alertMatcher ? m_alertMatcher() : KeywordMatcher();
    for (const NewsItem &news : *items) {
        auto *item = new QListWidgetItem(news.title, m_list);
        item->setData(kUrlRole, news.url);
        QString tip = news.time.isEmpty() ? news.url : news.time + u"  "_s + news.url;
        if (const AlertMatch alert = matcher.match(news.title); alert.isAlert()) {
            // The text colour is set along with the background, so the title does not depend on
            // the desktop's palette to be readable.
            item->setBackground(ResultListModel::alertColour(alert.weight));
            item->setForeground(QColor(Qt::black));
            tip += u'\n' + ResultListModel::alertToolTip(alert);
        }
        item->setToolTip(tip);
        setRead(item, news.read);
        if (!news.read)
            ++unread;
    }
    m_status->setText(u"最新 %1 条，未读 %2 条  更新于 %3"_s.arg(items->size())
                          .arg(unread)
                          .arg(QDateTime::currentDateTime().toString(u"HH:mm:ss"_s)));
}

// Items without an address are ignored, as there is nothing to open or mark.
void MiniNewsWindow::openItem(QListWidgetItem *item)
{
    const QString url = item->data(kUrlRole).toString();
    if (url.isEmpty())
        return;
    m_browser.open(url);
    setRead(item, true);
    // The job gets a copy of the address, not the item: a refresh meanwhile clears the list and
    // deletes its items. The answer is not looked at; if the mark was not stored, the next refresh
    // shows the title in bold again.
    runBesideWindow(
        this,
        [source = &m_source, url] {
            source->markRead(url);
            return true;
        },
        [](bool) {});
}

} // namespace tarvic
