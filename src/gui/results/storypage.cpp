/*
 * Shows the rows of one story in a dialog, with a summary line above the table. showStory() clears
 * the table, asks the article service for the story and fills the model from the answer; the
 * summary is then worked out from the model's rows. A double click hands the row's URL to the
 * browser opener.
 */
#include "storypage.h"

#include "core/store/articleservice.h"
#include "browseropener.h"
#include "gui/common/guilog.h"
#include "gui/common/storefailuremessages.h"

#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

int StoryRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StoryRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The name a row's site is shown and counted under: the trimmed source, or the host of the URL
// when the source is blank. It is empty if the URL has no host either.
QString StoryRowsModel::siteOf(const ArticleRow &row)
{
    const QString source = row.source.trimmed();
    return source.isEmpty() ? QUrl(row.url).host() : source;
}

// The row must exist, as at() does not accept an index out of range; data() checks this before it
// calls.
QString StoryRowsModel::text(int row, Column column) const
{
    const ArticleRow &r = m_rows.at(row);
    switch (column) {
    case Time: return r.time;
    case Site: return siteOf(r);
    case Page: return r.taskName;
    case Title: return r.title;
    case Url: return r.url;
    case ColumnCount: break;
    }
    return {};
}

QVariant StoryRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Tooltips begin at the title column, giving the full text where a long title or URL may be
    // cut off.
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() >= Title))
        return text(index.row(), Column(index.column()));
    return {};
}

QVariant StoryRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Time: return u"时间"_s;
    case Site: return u"来源网站"_s;
    case Page: return u"来源任务"_s;
    case Title: return u"信息标题"_s;
    case Url: return u"url"_s;
    default: return {};
    }
}

void StoryRowsModel::setRows(const ArticleRows &rows)
{
    // The reset brackets make attached views drop their old indexes and selection before they read
    // the new rows.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// Counts distinct site names, not rows: the sources "A", " A " and "B" give 2, because siteOf()
// trims them first.
int StoryRowsModel::siteCount() const
{
    QSet<QString> sites;
    for (const ArticleRow &row : m_rows)
        sites.insert(siteOf(row));
    return int(sites.size());
}

StoryPage::StoryPage(ArticleService &articles, BrowserOpener &browser, QWidget *parent)
    : QDialog(parent), m_articles(articles), m_browser(browser)
{
    setObjectName(u"StoryPage"_s);
    setWindowTitle(u"转载情况"_s);
    m_summary = new QLabel(this);
    m_summary->setObjectName(u"storySummary"_s);
    m_summary->setWordWrap(true);
    m_list = new QTableView(this);
    m_list->setObjectName(u"storyRows"_s);
    m_list->setModel(&m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be edited, which leaves the double click free to open the article.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->setColumnWidth(StoryRowsModel::Time, 150);
    m_list->setColumnWidth(StoryRowsModel::Site, 140);
    m_list->setColumnWidth(StoryRowsModel::Page, 120);
    m_list->setColumnWidth(StoryRowsModel::Title, 360);
    m_list->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_list);
    resize(960, 420);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const QString url = m_model.text(index.row(), StoryRowsModel::Url);
        if (!url.isEmpty())
            m_browser.open(url);
    });
}

QString StoryPage::summary() const
{
    return m_summary->text();
}

void StoryPage::showStory(qint64 story, const QString &title)
{
    m_story = story;
    m_summary->setText(u"正在读取“%1”的转载情况…"_s.arg(title));
    // Emptied at once, so that the rows of the story shown before do not stand under the new title
    // while the read runs.
    m_model.setRows({});
    // The dialog is the context here, not the search page, so reading a story does not replace a
    // search or listing under way.
    m_articles.list(ArticleQuery::ofStory(story), this, [this, title](const ArticleList &answer) {
        if (!answer.ok) {
            // Said on the page itself: an empty page would read as a story without reprints.
            qCWarning(lcGui) << "story" << m_story << "not shown:" << answer.reason;
            m_model.setRows({});
            m_summary->setText(queryFailedMessage(answer.reason));
            return;
        }
        m_model.setRows(answer.rows);
        // Zero rows get their own text, because the summary below needs a first and a last row.
        const int rows = m_model.rowCount();
        if (rows == 0) {
            m_summary->setText(u"“%1”：没有读到转载记录"_s.arg(title));
        } else {
            // Nothing is sorted here: the first row is reported as the earliest and the last as
            // the newest, so the wording relies on the answer coming in ascending time order. With
            // a single row both are the same.
            const ArticleRow &first = m_model.row(0);
            const ArticleRow &last = m_model.row(rows - 1);
            // All values go into one arg() call, which fills the placeholders in a single pass.
            // With chained calls, a title that itself contains "%2" would have the row count put
            // into it.
            m_summary->setText(u"“%1”：共 %2 条，%3 个网站；首发 %4（%5），最近 %6（%7）"_s.arg(
                title, QString::number(rows), QString::number(m_model.siteCount()), first.time,
                StoryRowsModel::siteOf(first), last.time, StoryRowsModel::siteOf(last)));
        }
        // Sent for an empty story as well, with 0, but not after a failed read, which returns
        // earlier.
        emit storyShown(rows);
    });
}

} // namespace tarvic
