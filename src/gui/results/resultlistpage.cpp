/*
 * Shows a ResultListModel in a table with rows painted by a delegate, and turns clicks, double
 * clicks and menu commands into changes of the model and requests to the article service. Two
 * kinds of choice exist side by side: highlighted rows are what opening and marking as read start
 * from, ticked rows are what tickedArticles hands out. Marking as read goes both to the service
 * and to the model, so the list shows it without being loaded again. Opening a story takes two
 * steps: toggleStory asks for its rows, and the callback passes the answer to the model.
 */
#include "resultlistpage.h"

#include "resultrowcommands.h"
#include "storypage.h"

#include "core/store/articleservice.h"
#include "browseropener.h"
#include "gui/common/guilog.h"
#include "gui/common/stationicons.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// Gives the tick box for both paint and editorEvent, so the drawn box and the clickable one are
// the same. It is centred vertically: in a cell with top 100 and height 24, a 14 pixel box starts
// at 100 + 12 - 7 = 105.
QRect ResultRowDelegate::checkBoxRect(const QRect &cell, const QWidget *widget)
{
    QStyle *style = widget ? widget->style() : QApplication::style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget);
    const int top = cell.top() + cell.height() / 2 - h / 2;
    return QRect(cell.left() + 4, top, w, h);
}

void ResultRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Leaves Url and Editor unpainted; Reprints lies beyond them in the column order and needs the
    // exception.
    if (index.column() > ResultListModel::TaskName && index.column() != ResultListModel::Reprints)
        return;
    const QWidget *widget = option.widget;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    painter->save();
    // An alert row keeps its alert colour, with dark text whatever the skin, until it is highlighted.
    const QVariant alertBackground = selected ? QVariant() : index.data(Qt::BackgroundRole);
    if (alertBackground.isValid()) {
        painter->fillRect(option.rect, alertBackground.value<QColor>());
        painter->setPen(QColor(Qt::black));
    } else {
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    }
    painter->setFont(option.font);

    QRect textRect = option.rect.adjusted(6, 0, -4, 0);
    if (index.column() == ResultListModel::Title) {
        QStyleOptionButton box;
        // The base class's paint is not called, so the box has to be drawn here.
        box.rect = checkBoxRect(option.rect, widget);
        box.state = QStyle::State_Enabled
            | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        textRect.setLeft(box.rect.right() + 8);
    }
    // Cutting the text first bounds the work of measuring and shortening a very long title.
    const QString text = index.data(Qt::DisplayRole).toString().left(512);
    const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // The view paints further cells with the same painter, so pen and font must not carry over.
    painter->restore();
}

QSize ResultRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kRowHeight);
    return size;
}

bool ResultRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // Only a left release on the box toggles; false leaves other events to the view. The tick goes
    // through setData, which the view's NoEditTriggers does not block.
    if (index.column() != ResultListModel::Title || event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !checkBoxRect(option.rect, option.widget).contains(mouse->position().toPoint()))
        return false;
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

ResultListPage::ResultListPage(const QString &listId, const QString &thirdCaption, ResultListModel::Third third,
                               QAbstractItemView::SelectionMode selection, BrowserOpener &browser,
                               ArticleService &articles, QWidget *parent)
    : QWidget(parent), m_model(thirdCaption, third), m_browser(browser), m_articles(articles)
{
    m_list = new QTableView(this);
    m_list->setObjectName(listId);
    m_list->setModel(&m_model);
    // The view does not own its delegate, so the delegate gets the view as its parent.
    m_list->setItemDelegate(new ResultRowDelegate(m_list));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(selection);
    m_list->setShowGrid(true);
    m_list->setGridStyle(Qt::SolidLine);
    m_list->setWordWrap(false);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(ResultRowDelegate::kRowHeight);
    QHeaderView *header = m_list->horizontalHeader();
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setColumnWidth(ResultListModel::Title, 400);
    m_list->setColumnWidth(ResultListModel::ReadMark, 100);
    m_list->setColumnWidth(ResultListModel::SourceOrTime, 150);
    m_list->setColumnWidth(ResultListModel::TaskName, 100);
    m_list->setColumnWidth(ResultListModel::Reprints, 60);
    // The address and the editor travel with the row but are never shown.
    m_list->setColumnHidden(ResultListModel::Url, true);
    m_list->setColumnHidden(ResultListModel::Editor, true);
    // Rows of a live preview are not read from the table: their stories are not known yet.
    m_list->setColumnHidden(ResultListModel::Reprints, third == ResultListModel::Third::Source);
    // Every column keeps its width; the last one shown (来源任务) is not stretched to the edge.
    header->setStretchLastSection(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    connect(m_list, &QWidget::customContextMenuRequested, this, &ResultListPage::showContextMenu);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { openInBrowser(); });
    // Passed with each story query in toggleStory; as a child it is deleted with the page.
    m_storyReads = new QObject(this);
    // A click on the 转载 cell of a merged story opens or closes it.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == ResultListModel::Reprints
            && (m_model.canExpand(index.row()) || m_model.isExpanded(index.row())))
            toggleStory(index.row());
    });
}

void ResultListPage::addMergeSwitch()
{
    if (m_mergeSwitch)
        return;
    m_mergeSwitch = new QCheckBox(u"合并转载"_s, this);
    m_mergeSwitch->setObjectName(u"mergeReprints"_s);
    m_mergeSwitch->setToolTip(u"同一事件的转载只显示最早的一条，点击“转载”列展开"_s);
    // Index 0 puts the switch above the table; the cast holds because the constructor installs a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_mergeSwitch);
    connect(m_mergeSwitch, &QCheckBox::toggled, this, [this](bool on) { m_model.setMergeReprints(on); });
}

// Closes an open story at once. For a closed one it asks the service for the story's rows and
// opens it in the callback, so a failed query leaves the row closed with a log line.
void ResultListPage::toggleStory(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    if (m_model.isExpanded(row)) {
        m_model.collapseStory(row);
        return;
    }
    if (!m_model.canExpand(row))
        return;
    const qint64 story = m_model.row(row).story;
    m_articles.list(ArticleQuery::ofStory(story), m_storyReads, [this, story](const ArticleList &answer) {
        if (!answer.ok) {
            qCWarning(lcGui) << "story" << story << "not opened:" << answer.reason;
            return;
        }
        // The rows may have been listed again meanwhile: the story's merged row is looked up anew.
        for (int at = 0; at < m_model.rowCount(); ++at) {
            // No match, after a clear or with merging switched off, drops the answer.
            if (m_model.storyPlace(at) == ResultListModel::StoryPlace::Head && m_model.row(at).story == story) {
                m_model.expandStory(at, answer.rows);
                return;
            }
        }
    });
}

void ResultListPage::showStoryOf(int row)
{
    if (row < 0 || row >= m_model.rowCount() || m_model.row(row).story <= 0)
        return;
    if (!m_storyPage) {
        m_storyPage = new StoryPage(m_articles, m_browser, this);
        // As a child of the page it would be drawn inside it; the flag gives it a window of its
        // own, while the page still deletes it.
        m_storyPage->setWindowFlag(Qt::Window);
    }
    const ArticleRow &shown = m_model.row(row);
    m_storyPage->showStory(shown.story, shown.title);
    m_storyPage->show();
    m_storyPage->raise();
}

// Adds nothing for a row outside the list, such as the -1 of a click below the last row, or for
// one whose story is not known. The toggle command needs a story that is open or can open; the
// story page command needs only a story.
void ResultListPage::addStoryCommands(QMenu &menu, int row)
{
    if (row < 0 || row >= m_model.rowCount() || m_model.row(row).story <= 0)
        return;
    menu.addSeparator();
    if (m_model.isExpanded(row)) {
        menu.addAction(u" 收起转载"_s, this, [this, row] { toggleStory(row); })->setObjectName(u"collapseStory"_s);
    } else if (m_model.canExpand(row)) {
        menu.addAction(u" 展开转载"_s, this, [this, row] { toggleStory(row); })->setObjectName(u"expandStory"_s);
    }
    menu.addAction(u" 转载情况(&Z)"_s, this, [this, row] { showStoryOf(row); })->setObjectName(u"storyPage"_s);
}

void ResultListPage::selectAll()
{
    m_model.tickAll();
}

void ResultListPage::invertSelection()
{
    m_model.invertTicks();
}

void ResultListPage::clearList()
{
    m_model.clear();
}

// Gives the topmost highlighted row, whichever was clicked last: with rows 6 and 2 highlighted the
// answer is 2, with none it is -1.
int ResultListPage::firstHighlightedRow() const
{
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (m_list->selectionModel()->isRowSelected(row, {}))
            return row;
    }
    return -1;
}

QString ResultListPage::selectedUrl() const
{
    const int row = firstHighlightedRow();
    return row < 0 ? QString() : m_model.text(row, ResultListModel::Url);
}

void ResultListPage::openInBrowser()
{
    const int row = firstHighlightedRow();
    if (row < 0)
        return;
    const QString url = m_model.text(row, ResultListModel::Url);
    // Without an address nothing is opened and the row stays unread.
    if (url.isEmpty())
        return;
    m_browser.open(url);
    // Read once opened, whether or not a browser could be started.
    ArticleKeys keys;
    keys.add(m_model.row(row));
    m_articles.markRead(keys);
    m_model.setRead(row);
}

void ResultListPage::markSelectedRead()
{
    QList<int> rows;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (m_list->selectionModel()->isRowSelected(row, {}))
            rows.append(row);
    }
    markRowsRead(rows);
}

// The row numbers must be valid, as they are not checked here. Rows already read are sent too, and
// one request carries all keys.
void ResultListPage::markRowsRead(const QList<int> &rows)
{
    ArticleKeys keys;
    for (int row : rows) {
        keys.add(m_model.row(row));
        m_model.setRead(row);
    }
    if (!keys.isEmpty())
        m_articles.markRead(keys);
}

ArticleSelection ResultListPage::articleAt(int row) const
{
    if (row < 0 || row >= m_model.rowCount())
        return {};
    const ArticleRow &article = m_model.row(row);
    return ArticleSelection{.urls = article.url, .title = article.title, .editor = article.editor};
}

// Lists the ticked rows from top to bottom, whether highlighted or not. Rows folded into a merged
// story are not shown and so are left out.
ArticleRows ResultListPage::tickedArticles() const
{
    ArticleRows articles;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (m_model.isTicked(row))
            articles.append(m_model.row(row));
    }
    return articles;
}

// Takes articles rather than row numbers, so it still finds the right rows when the list has
// changed since the articles were taken from it. Articles no longer listed are still marked
// through the service.
void ResultListPage::markArticlesRead(const ArticleRows &articles)
{
    ArticleKeys keys;
    for (const ArticleRow &article : articles)
        keys.add(article);
    if (keys.isEmpty())
        return;
    // A row is the same article by the key the database is asked with: its id, else its address.
    const QSet<qint64> ids(keys.ids.cbegin(), keys.ids.cend());
    const QSet<QString> urls(keys.urls.cbegin(), keys.urls.cend());
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const ArticleRow &shown = m_model.row(row);
        if (shown.id > 0 ? ids.contains(shown.id) : urls.contains(shown.url))
            m_model.setRead(row);
    }
    m_articles.markRead(keys);
}

void ResultListPage::markAllRead()
{
    ArticleKeys keys;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        // Skipping read rows keeps the request to what is new; when everything was read, none is
        // sent.
        if (m_model.row(row).read)
            continue;
        keys.add(m_model.row(row));
        m_model.setRead(row);
    }
    if (!keys.isEmpty())
        m_articles.markRead(keys);
}

void ResultListPage::fillContextMenu(QMenu &menu)
{
    QAction *all = menu.addAction(u" 全选(&L)"_s, this, &ResultListPage::selectAll);
    all->setObjectName(u"32872"_s);
    QAction *invert = menu.addAction(u" 反选(&N)"_s, this, &ResultListPage::invertSelection);
    invert->setObjectName(u"32874"_s);
    menu.addSeparator();
    QAction *clear = menu.addAction(icons::menuClear(), u" 清空列表(&C)"_s, this, &ResultListPage::clearList);
    clear->setObjectName(u"32832"_s);
}

void ResultListPage::showContextMenu(const QPoint &pos)
{
    QMenu menu(this);
    if (m_rowCommands)
        m_rowCommands->fillMenu(menu);
    else
        fillContextMenu(menu);
    // These commands act on the row under the pointer, highlighted or not. For an item view pos is
    // in viewport coordinates, which is what indexAt and the mapping below expect.
    addStoryCommands(menu, m_list->indexAt(pos).row());
    // exec returns after the menu closes, so the menu on the stack outlives the chosen command.
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}

} // namespace tarvic
