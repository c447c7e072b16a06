#pragma once

#include "articlecommands.h"
#include "resultlistmodel.h"

#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

class QCheckBox;
class QMenu;

namespace tarvic {

class ArticleService;
class BrowserOpener;
class ResultRowCommands;
class StoryPage;

// Draws the rows of a result list itself: cells filled edge to edge in the selection or window
// colour, text on one line, and in the title column a tick box before the title. Only a click
// inside that box toggles the tick.
class ResultRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The tick box of a row whose cell is `cell`.
    static QRect checkBoxRect(const QRect &cell, const QWidget *widget);

    static constexpr int kRowHeight = 30;
};

// One result list page of the result panel: a list of articles with ticks, shared by the live
// preview and the search results.
class ResultListPage : public QWidget {
    Q_OBJECT

public:
    ResultListPage(const QString &listId, const QString &thirdCaption, ResultListModel::Third third,
                   QAbstractItemView::SelectionMode selection, BrowserOpener &browser, ArticleService &articles,
                   QWidget *parent = nullptr);

    ResultListModel &model() { return m_model; }
    QTableView *list() const { return m_list; }

    // The switch 合并转载 above the list: one row per story while it is on.
    void addMergeSwitch();
    QCheckBox *mergeSwitch() const { return m_mergeSwitch; }
    // Opens a merged story's row onto every row of the story (read through the article service),
    // or closes it.
    void toggleStory(int row);
    // The story page of a row's story; null until one was shown.
    void showStoryOf(int row);
    StoryPage *storyPage() const { return m_storyPage; }

    void selectAll(); // every row ticked
    void invertSelection(); // every tick flipped
    void clearList();
    // Column "url" of the first highlighted row, empty when none.
    QString selectedUrl() const;
    int firstHighlightedRow() const;
    // Opens the highlighted article in the browser and marks it read.
    void openInBrowser();
    // Marks the highlighted rows read, in the list and in the database (one request).
    void markSelectedRead();
    // Marks every unread row of the list read (one request over their ids).
    void markAllRead();
    // The address, title and editor of a row; empty for no row (-1).
    ArticleSelection articleAt(int row) const;
    // Marks these rows read, in the list and in the database (one request).
    void markRowsRead(const QList<int> &rows);
    // The articles of the ticked rows, from the top.
    ArticleRows tickedArticles() const;
    // Marks these articles read in the database (one request), and every row of the list that
    // shows one of them, wherever it stands now; an article no longer listed is marked all the same.
    void markArticlesRead(const ArticleRows &articles);
    // The commands of the context menu beside select all, invert and clear; the page does not own them.
    void setRowCommands(ResultRowCommands *commands) { m_rowCommands = commands; }
    ResultRowCommands *rowCommands() const { return m_rowCommands; }

protected:
    // Builds the page's context menu; pages add their own commands.
    virtual void fillContextMenu(QMenu &menu);

private:
    void showContextMenu(const QPoint &pos);
    void addStoryCommands(QMenu &menu, int row);

    ResultListModel m_model;
    QTableView *m_list = nullptr;
    BrowserOpener &m_browser;
    ArticleService &m_articles;
    ResultRowCommands *m_rowCommands = nullptr;
    QCheckBox *m_mergeSwitch = nullptr;
    StoryPage *m_storyPage = nullptr;
    // The context of the story reads that open a merged row: apart from the page's own lists,
    // so that opening a story never drops a search still running.
    QObject *m_storyReads = nullptr;
};

} // namespace tarvic
