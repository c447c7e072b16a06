#include "resultrowcommands.h"

#include "resultlistpage.h"
#include "gui/common/stationicons.h"
#include "gui/mainwindow/userprompts.h"

#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

ResultRowCommands::ResultRowCommands(ResultListPage &page, ArticleCommands commands, UserPrompts &prompts,
                                     QString batchExportId, QObject *parent)
    : QObject(parent), m_page(page), m_commands(commands), m_prompts(prompts),
      m_batchExportId(std::move(batchExportId))
{
}

void ResultRowCommands::fillMenu(QMenu &menu)
{
    const auto add = [&](const QIcon &icon, const QString &text, const QString &id, bool available, auto slot) {
        QAction *action = menu.addAction(icon, text);
        action->setObjectName(id);
        action->setEnabled(available);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    using Kind = DocumentDialogs::Kind;
    const bool documents = m_commands.documents != nullptr;
    add(icons::menuViewText(), u" 正文查看(&V)"_s, u"32777"_s, m_commands.viewer != nullptr, [this] { viewText(); });
    menu.addSeparator();
    add({}, u" 全选(&L)"_s, u"32872"_s, true, [this] { m_page.selectAll(); });
    add({}, u" 反选(&N)"_s, u"32874"_s, true, [this] { m_page.invertSelection(); });
    menu.addSeparator();
    add(icons::menuProcess(), u" 文章加工(&A)"_s, u"32788"_s, documents, [this] { runDocumentDialog(Kind::Process); });
    add(icons::menuExport(), u" 导出文章(&E)"_s, u"32789"_s, documents, [this] { runDocumentDialog(Kind::Export); });
    add({}, u" 批量导出(&P)"_s, m_batchExportId, documents, [this] { runBatchDialog(Kind::Export); });
    menu.addSeparator();
    add(icons::menuAppend(), u" 追加文档(&Z)"_s, u"32834"_s, documents, [this] { runDocumentDialog(Kind::Append); });
    add({}, u" 批量追加(&P)"_s, u"32888"_s, documents, [this] { runBatchDialog(Kind::Append); });
    menu.addSeparator();
    add(icons::menuRepost(), u" 一键转载(&O)"_s, u"32830"_s, m_commands.reposter != nullptr, [this] { repost(); });
    menu.addSeparator();
    add(icons::menuClear(), u" 清空列表(&C)"_s, u"32832"_s, true, [this] { m_page.clearList(); });
}

void ResultRowCommands::viewText()
{
    if (!m_commands.viewer)
        return;
    if (m_commands.viewer->isFetchingText()) {
        m_prompts.information(&m_page, busyText());
        return;
    }
    const int row = m_page.firstHighlightedRow();
    const ArticleSelection article = m_page.articleAt(row);
    if (article.urls.isEmpty())
        return;
    // Opening may show the frame's page-limit message, and rows arrive or go meanwhile: the
    // article is marked as what it is, not by the row it stood in.
    const ArticleRow viewed = m_page.model().row(row);
    m_commands.viewer->openArticle(article);
    m_page.markArticlesRead({viewed});
    emit articleOpened();
}

void ResultRowCommands::runDocumentDialog(DocumentDialogs::Kind kind)
{
    if (!m_commands.documents)
        return;
    const ArticleSelection article = m_page.articleAt(m_page.firstHighlightedRow());
    if (article.urls.isEmpty())
        return;
    m_commands.documents->run(kind, article, &m_page);
}

void ResultRowCommands::runBatchDialog(DocumentDialogs::Kind kind)
{
    if (!m_commands.documents)
        return;
    const ArticleRows ticked = m_page.tickedArticles();
    ArticleSelection articles;
    QStringList urls;
    for (const ArticleRow &article : ticked)
        urls.append(article.url);
    articles.urls = urls.join(ArticleSelection::urlSeparator());
    if (articles.urls.isEmpty())
        return;
    // Only a confirmed dialog marks the batch read; ticks stay as they are. While the dialog is
    // open, preview rows arrive, the preview is cleared or a search answer replaces the list, so
    // the articles the dialog was given are marked, wherever their rows stand by then.
    if (m_commands.documents->run(kind, articles, &m_page))
        m_page.markArticlesRead(ticked);
}

void ResultRowCommands::repost()
{
    if (!m_commands.reposter)
        return;
    const QString url = m_page.articleAt(m_page.firstHighlightedRow()).urls;
    if (!url.isEmpty())
        m_commands.reposter->repost(url, &m_page);
}

} // namespace tarvic
