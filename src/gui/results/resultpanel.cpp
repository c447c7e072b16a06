/*
 * Turns the search button, a double click in the tree, the tool buttons and the delete commands
 * into requests to the article service, and puts the answers on the search page. A search and a
 * listing share one path: build a query, send it with the search page as context, then show the
 * rows in the callback. A listing goes on to a second request for the item's total. Export and
 * repost send nothing to the service; they act on the URL highlighted in the page that the shared
 * state marks as active.
 */
#include "resultpanel.h"

#include "core/store/contentstore.h"
#include "csearchlistdlg.h"
#include "gui/tree/cxtreectrl.h"
#include "gui/common/guilog.h"
#include "searchrequest.h"
#include "gui/common/stationservices.h"
#include "gui/common/storefailuremessages.h"
#include "gui/mainwindow/userprompts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

ResultPanel::ResultPanel(ArticleService &articles, UserPrompts &prompts, StationState &state,
                         ResultPanelControls controls, ResultListPage &previewPage, CSearchListDlg &searchPage,
                         CXTreeCtrl &tree, QObject *parent)
    : QObject(parent), m_articles(articles), m_prompts(prompts), m_state(state), m_controls(controls),
      m_previewPage(previewPage), m_searchPage(searchPage), m_tree(tree)
{
}

void ResultPanel::search()
{
    // The page comes forward before the request is sent, whereas a listing waits until its rows
    // have arrived.
    if (showSearchPage)
        showSearchPage();
    // The matcher is asked for again on each search, so an alert search uses the keywords as they
    // stand now.
    const ArticleQuery query = searchQueryFor(m_controls.searchMode->currentText(), m_controls.keyword->text(),
                                              m_controls.period->currentText(),
                                              alertMatcher ? alertMatcher() : KeywordMatcher());
    // The page answers for both searches and listings: the newest request replaces the older.
    m_articles.list(query, &m_searchPage, [this](const ArticleList &answer) {
        // A search that failed shows no hits: rows read before the failure would look like all.
        m_searchPage.showAnswer(answer.ok ? answer.rows : ArticleRows{});
        emit searchShown(int(m_searchPage.model().rowCount()));
        if (!answer.ok)
            tellQueryFailed(answer.reason);
    });
}

void ResultPanel::listItem(QTreeWidgetItem *item)
{
    // A double click that hit no item lists nothing and leaves the page as it is.
    if (!item)
        return;
    if (configureDatabase)
        configureDatabase();
    const TaskNode *node = CXTreeCtrl::nodeOf(item);
    // An item that carries no task node stands for the whole collection and is listed under the
    // scope for all.
    const QString name = node ? node->name : kScopeAll.toString();
    // The answer arrives later, when the tree may have been rebuilt. A persistent index then turns
    // invalid, where a kept item pointer would dangle.
    const QPersistentModelIndex place = m_tree.persistentIndexOf(item);
    const ArticleQuery query = ArticleQuery::scope(name, listFilterFor(m_controls.listFilter->currentText()));
    m_articles.list(query, &m_searchPage, [this, name, place](const ArticleList &answer) {
        // Without the rows nothing changes, not even the page shown.
        if (!answer.ok) {
            tellQueryFailed(answer.reason);
            return;
        }
        if (showSearchPage)
            showSearchPage();
        // Set only once the rows are there, so a failed listing keeps the name of the scope listed
        // before. A search does not touch it.
        m_state.currentTaskName = name;
        m_searchPage.showAnswer(answer.rows);
        emit searchShown(int(answer.rows.size()));
        showCounts(place, name, answer.unread);
    });
}

// Completes a listing with its counters: `unread` came with the rows, and only the total is read
// here. With 3 unread of 12 the label reads (3/12); if the total cannot be read, it reads (3/0).
void ResultPanel::showCounts(const QPersistentModelIndex &place, const QString &name, int unread)
{
    m_articles.counts(name, this, [this, place, name, unread](const ScopeCounts &counts) {
        // The list is shown already; a total that cannot be read shows as 0 (logged where it failed).
        const int total = counts.ok ? counts.total : 0;
        m_controls.resultCounter->setText(u"(%1/%2)"_s.arg(unread).arg(total));
        // The tree may have been rebuilt meanwhile: then there is no item to label.
        if (QTreeWidgetItem *item = m_tree.itemOf(place))
            m_tree.setItemCounts(item, unread, total);
        // Sent even when the item has left the tree or the total could not be read, so a listener
        // may receive a total of 0 beside a larger unread count.
        emit itemListed(name, unread, total);
    });
}

ResultListPage *ResultPanel::pageInUse() const
{
    switch (m_state.activeResultPage) {
    case ResultPage::LivePreview:
        return &m_previewPage;
    case ResultPage::SearchResults:
        return &m_searchPage;
    case ResultPage::None:
    case ResultPage::ArticleText:
        break;
    }
    return nullptr;
}

// No list page in use and no highlighted row both come back as an empty URL, so callers need a
// single check.
QString ResultPanel::selectedUrlInUse() const
{
    const ResultListPage *page = pageInUse();
    return page ? page->selectedUrl() : QString();
}

void ResultPanel::exportSelected()
{
    const QString url = selectedUrlInUse();
    if (!url.isEmpty() && commands.documents)
        commands.documents->run(DocumentDialogs::Kind::Export,
                                ArticleSelection{.urls = url, .title = {}, .editor = {}}, m_searchPage.window());
}

void ResultPanel::repostSelected()
{
    const QString url = selectedUrlInUse();
    if (!url.isEmpty() && commands.reposter)
        commands.reposter->repost(url, m_searchPage.window());
}

void ResultPanel::deleteArticles(ArticleDeletion which)
{
    // The deletion cannot be undone, so nothing is sent before the user agrees.
    if (!m_prompts.question(m_searchPage.window(), deleteQuestion()))
        return;
    // The lists, labels and counters keep what they show until the next search, listing or tick.
    m_articles.deleteArticles(which, this, [this, which](const StoreStatus &deleted) {
        if (deleted.ok())
            return;
        qCWarning(lcGui) << "data-management delete" << which << "failed:" << deleted.reason();
        m_prompts.information(m_searchPage.window(), deleteFailedMessage(deleted.reason()));
    });
}

void ResultPanel::tellQueryFailed(const QString &reason)
{
    qCWarning(lcGui) << "list or search not shown:" << reason;
    m_prompts.information(m_searchPage.window(), queryFailedMessage(reason));
}

} // namespace tarvic
