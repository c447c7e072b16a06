#pragma once

#include "articlecommands.h"
#include "core/store/articleservice.h"
#include "core/alerts/keywordmatcher.h"

#include <QObject>
#include <QPersistentModelIndex>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;

namespace tarvic {

class CSearchListDlg;
class CXTreeCtrl;
class ResultListPage;
class UserPrompts;
struct StationState;

// The controls of the main window that the result panel reads and writes.
struct ResultPanelControls {
    QComboBox *searchMode = nullptr; // 1054
    QLineEdit *keyword = nullptr; // 1053
    QComboBox *period = nullptr; // 1092
    QComboBox *listFilter = nullptr; // 1073
    QLabel *resultCounter = nullptr; // 1055
};

// The reading side of the main window: the search, the listing of a tree item, the export and
// repost tool buttons and the data-management deletes. Every database request goes through the
// article service and is answered on the window's thread; a newer search or listing replaces an
// older one still running.
class ResultPanel : public QObject {
    Q_OBJECT

public:
    ResultPanel(ArticleService &articles, UserPrompts &prompts, StationState &state, ResultPanelControls controls,
                ResultListPage &previewPage, CSearchListDlg &searchPage, CXTreeCtrl &tree, QObject *parent = nullptr);

    // Brings the search results page forward (the window's tab rules).
    std::function<void()> showSearchPage;
    // Before each listing: asks for the database settings when the database is not ready; may be
    // empty.
    std::function<void()> configureDatabase;
    // The keywords of the alert search; may be empty (then no row is an alert).
    std::function<KeywordMatcher()> alertMatcher;
    ArticleCommands commands;

    // The search button: by the chosen mode, into the search page.
    void search();
    // A double click on the tree: the item's articles by the list filter, its counters.
    void listItem(QTreeWidgetItem *item);
    // The OUTPORT and ZHUANZHAI tool buttons: the highlighted row of the list page in use.
    void exportSelected();
    void repostSelected();
    // The data-management commands, after the question.
    void deleteArticles(ArticleDeletion which);

    // The list page the read marks, export and repost act on; null while a text page was
    // brought forward by a view command (export and repost then do nothing).
    ResultListPage *pageInUse() const;

    static QString deleteQuestion() { return QStringLiteral("清除数据将无法恢复，是否继续？"); }

signals:
    // An answer is on the search page.
    void searchShown(int rows);
    void itemListed(const QString &name, int unread, int total);

private:
    void showCounts(const QPersistentModelIndex &item, const QString &name, int unread);
    void tellQueryFailed(const QString &reason);
    QString selectedUrlInUse() const;

    ArticleService &m_articles;
    UserPrompts &m_prompts;
    StationState &m_state;
    ResultPanelControls m_controls;
    ResultListPage &m_previewPage;
    CSearchListDlg &m_searchPage;
    CXTreeCtrl &m_tree;
};

} // namespace tarvic
