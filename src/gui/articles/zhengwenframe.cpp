#include "zhengwenframe.h"

#include "gui/common/besidewindow.h"

#include "articlepage.h"
#include "core/store/articleservice.h"
#include "core/config/gbk.h"
#include "gui/common/guilog.h"
#include "core/config/oledate.h"
#include "gui/mainwindow/userprompts.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QThreadPool>

#include <type_traits>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

constexpr qsizetype kCaptionBytes = 6;

// Waited for when the application ends, as the beside-window pool is (besidewindow.cpp).
void waitForTextExtractions()
{
    extractionQueue().waitForDone();
}

class ExtractionQueue : public QThreadPool {
public:
    ExtractionQueue()
    {
        setObjectName(QStringLiteral("text-extraction"));
        setMaxThreadCount(1);
        qAddPostRoutine(waitForTextExtractions);
    }
};

} // namespace

// The extractor's exchange files below the program directory are shared by every run in the
// program, whichever frame asked: one run at a time, in the order the articles were opened.
QThreadPool &extractionQueue()
{
    static ExtractionQueue queue;
    return queue;
}

QString articleTabCaption(const QString &title)
{
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < title.size()) {
        const qsizetype width = title.at(end).isHighSurrogate() && end + 1 < title.size() ? 2 : 1;
        const qsizetype charBytes = gbk::byteLength(QStringView(title).mid(end, width));
        if (bytes + charBytes > kCaptionBytes)
            break;
        bytes += charBytes;
        end += width;
    }
    return title.left(end) + u".."_s;
}

zhengwenframe::zhengwenframe(const StationServices &services, ArticleReposter *reposter,
                             DocumentDialogs *documents, QWidget *parent, std::chrono::milliseconds fetchTimeout)
    : QWidget(parent)
    , m_services(services)
    , m_reposter(reposter)
    , m_documents(documents)
    , m_fetchTimeout(fetchTimeout)
{
    setObjectName(u"zhengwenframe"_s);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"1068"_s);
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    m_closeAll = new QPushButton(u"关闭全部(&A)"_s, this);
    m_closeAll->setObjectName(u"1"_s);
    m_closeAll->setAutoDefault(false);
    m_cancel = new QPushButton(u"取消"_s, this);
    m_cancel->setObjectName(u"2"_s);
    m_cancel->hide();

    m_tabMenu = new QMenu(this);
    QAction *close = m_tabMenu->addAction(u"关闭(&C)"_s);
    close->setObjectName(u"32869"_s);
    connect(close, &QAction::triggered, this, &zhengwenframe::closeCurrentPage);
    connect(m_tabs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_tabMenu->popup(m_tabs->mapToGlobal(pos)); });
    connect(m_closeAll, &QPushButton::clicked, this, &zhengwenframe::closeAllPages);
}

zhengwenframe::~zhengwenframe() = default;

int zhengwenframe::pageCount() const
{
    return m_tabs->count();
}

Browser *zhengwenframe::page(int index) const
{
    return qobject_cast<Browser *>(m_tabs->widget(index));
}

Browser *zhengwenframe::currentPage() const
{
    return qobject_cast<Browser *>(m_tabs->currentWidget());
}

void zhengwenframe::openArticle(const ArticleSelection &selection)
{
    // Refused before anything is made: a page without a tab could never be seen or closed, and a
    // text nobody is shown is not a viewing worth storing.
    if (pageCount() >= kPageLimit) {
        m_services.prompts->information(this, u"标签已经超过100个\r\n请清空后再进行操作！"_s);
        emit broughtForward();
        return;
    }
    ArticlePageActions actions{.browser = m_services.browser,
                               .reposter = m_reposter,
                               .documents = m_documents,
                               .shares = readShareSettings(m_services.configDir)};
    auto *page = new Browser(selection, std::move(actions));
    const int index = m_tabs->addTab(page, articleTabCaption(selection.title));
    m_tabs->setTabToolTip(index, selection.title);
    m_tabs->setCurrentIndex(index);
    startTextFetch(page);
    emit broughtForward();
}

void zhengwenframe::startTextFetch(Browser *page)
{
    ++m_fetchesRunning;
    const ArticleTextExtraction extraction(m_services.configDir.programDir(), m_fetchTimeout);
    const ArticleSelection article = page->article();
    runBesideWindow(
        extractionQueue(), this, [extraction, article] { return extraction.run(article.urls); },
        [this, article, target = QPointer<Browser>(page)](const ArticleTextResult &result) {
            if (target)
                target->showText(result.ok ? result.text : u"正文提取失败：%1"_s.arg(result.failure));
            // The fetch ends with the text shown: a slow or lost database must not hold off the
            // next viewing until its store gives up.
            --m_fetchesRunning;
            if (!result.ok || !m_services.articles)
                return;
            // A page closed meanwhile was still viewed.
            m_services.articles->insertArticleText(
                ArticleText{.url = article.urls,
                            .title = article.title,
                            .text = result.text,
                            .time = oledate::format(QDateTime::currentDateTime()),
                            .editor = article.editor},
                this, [url = article.urls](const StoreStatus &stored) {
                    // The text was shown; the stored copy only feeds the viewing record.
                    if (!stored.ok())
                        qCWarning(lcGui) << "the text of" << url << "was not stored:" << stored.reason();
                });
        });
}

void zhengwenframe::closeCurrentPage()
{
    Browser *page = currentPage();
    if (!page)
        return;
    m_tabs->removeTab(m_tabs->currentIndex());
    page->deleteLater();
    if (pageCount() > 0)
        m_tabs->setCurrentIndex(0);
    else
        emit lastPageClosed();
}

void zhengwenframe::closeAllPages()
{
    while (pageCount() > 0) {
        QWidget *page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        page->deleteLater();
    }
    emit lastPageClosed();
}

void zhengwenframe::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_tabs->setGeometry(0, 0, w, h - 4);
    m_closeAll->setGeometry(w - 93, h - 32, 88, 26);
    m_closeAll->raise();
}

} // namespace tarvic
