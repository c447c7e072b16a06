/*
 * Builds the three result tabs and keeps the shared activeResultPage in step with them. Tab clicks
 * and select() both end in shown(), which records a list page but ignores the text page; only
 * bringTextPageForward() records the text page. The row commands of both lists and the text frame
 * lead there when an article is opened.
 */
#include "resulttabs.h"

#include "csearchlistdlg.h"
#include "cviewlistdlg.h"
#include "resultrowcommands.h"
#include "gui/articles/zhengwenframe.h"

#include <QTabWidget>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

ResultTabs::ResultTabs(QWidget *parent, const StationServices &services, StationState &state,
                       const ArticleCommands &textCommands)
    : QObject(parent), m_state(state)
{
    m_tabs = new QTabWidget(parent);
    m_tabs->setObjectName(u"1074"_s);
    m_tabs->setDocumentMode(false);
    m_previewPage = new CViewListDlg(*services.browser, *services.articles);
    m_searchPage = new CSearchListDlg(*services.browser, *services.articles);
    m_textFrame = new zhengwenframe(services, textCommands.reposter, textCommands.documents);
    // The order must match the values of Tab, because select() and shown() convert between the
    // two: SearchResults is 1, so it has to be the second page added.
    m_tabs->addTab(m_previewPage, u"实时预览"_s);
    m_tabs->addTab(m_searchPage, u"检索结果"_s);
    m_tabs->addTab(m_textFrame, u"正文查看"_s);
    // Connected after the pages are added: the first addTab already changes the current index, and
    // that signal would overwrite the active page in the state.
    connect(m_tabs, &QTabWidget::currentChanged, this, &ResultTabs::shown);

    // Both menus start with empty commands, so their article entries are disabled until
    // setCommands() is called.
    m_previewCommands = new ResultRowCommands(*m_previewPage, {}, *services.prompts, u"32865"_s, this);
    m_searchCommands = new ResultRowCommands(*m_searchPage, {}, *services.prompts, u"32867"_s, this);
    for (ResultRowCommands *commands : {m_previewCommands, m_searchCommands})
        connect(commands, &ResultRowCommands::articleOpened, this, &ResultTabs::bringTextPageForward);
    m_previewPage->setRowCommands(m_previewCommands);
    m_searchPage->setRowCommands(m_searchCommands);
    connect(m_textFrame, &zhengwenframe::broughtForward, this, &ResultTabs::bringTextPageForward);
    connect(m_textFrame, &zhengwenframe::lastPageClosed, this, [this] { select(Tab::SearchResults); });
}

void ResultTabs::select(Tab tab)
{
    m_tabs->setCurrentIndex(int(tab));
    // The tab may be shown already, and then no change is signalled.
    shown(int(tab));
}

void ResultTabs::shown(int index)
{
    // The text page by its tab leaves the read marks and the tool buttons on the list shown before.
    if (index == int(Tab::Preview))
        m_state.activeResultPage = ResultPage::LivePreview;
    else if (index == int(Tab::SearchResults))
        m_state.activeResultPage = ResultPage::SearchResults;
}

void ResultTabs::bringTextPageForward()
{
    select(Tab::ArticleText);
    m_state.activeResultPage = ResultPage::ArticleText;
}

// Falls back to the search page for every state but the live preview, the text page included,
// unlike ResultPanel::pageInUse(), which returns null there.
ResultListPage *ResultTabs::activeListPage() const
{
    if (m_state.activeResultPage == ResultPage::LivePreview)
        return m_previewPage;
    return m_searchPage;
}

void ResultTabs::reselectListInFront()
{
    // With a list in front the tab does not change; select() only records that list as active
    // again. With the text page in front the state stays untouched.
    if (m_tabs->currentIndex() != int(Tab::ArticleText))
        select(Tab(m_tabs->currentIndex()));
}

void ResultTabs::setCommands(const ArticleCommands &commands)
{
    m_previewCommands->setCommands(commands);
    m_searchCommands->setCommands(commands);
}

} // namespace tarvic
