/*
 * Turns an address into article text by fetching the page, decoding its bytes and handing the
 * result to extractArticle. For an article in several pages, the decoded HTML and the address the
 * page was finally served from are kept, since the link to the next page is searched in that HTML
 * and resolved against that address. Each link found must also fit the first page's address, which
 * stays fixed while the current page changes.
 */
#include "articleextraction.h"

#include "articlelog.h"
#include "core/crawl/htmlanchors.h"
#include "core/crawl/pagecharset.h"
#include "core/crawl/prowebcode.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

// One page fetched and extracted, with its text kept for the next page's link.
bool fetchOnePage(const QString &url, ExtractedArticle *article, QString *error, QString *html,
                  QUrl *finalAddress)
{
    *article = ExtractedArticle();
    CProWebCode fetcher;
    QByteArray body;
    if (!fetcher.fetchPage(url, body)) {
        QString reason = fetcher.errorText();
        if (reason.isEmpty())
            reason = u"无法读取页面"_s;
        qCInfo(lcArticle) << "article fetch failed:" << url << reason;
        if (error)
            *error = reason;
        return false;
    }
    *html = decodePageText(body, fetcher.contentCharset());
    // After a redirect, relative links and pictures belong to the address that answered, so that
    // one is used; the requested one stands in when the fetcher reports none.
    const QString finalUrl = fetcher.finalUrl().isEmpty() ? url : fetcher.finalUrl();
    *finalAddress = QUrl(finalUrl);
    *article = extractArticle(*html, *finalAddress);
    // Failing here leaves the title or time already found in article, so callers go by the return
    // value.
    if (article->paragraphs.isEmpty()) {
        qCInfo(lcArticle) << "no article text on" << finalUrl;
        if (error)
            *error = u"页面中没有找到正文"_s;
        return false;
    }
    return true;
}

QString fileStem(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // A name that starts with its only dot stays whole, and a path ending in a slash gives an
    // empty stem, which isSameArticlePath refuses.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// A later page of the same article: same host and folder, and either the same file with another
// query or the first page's file name with a page number added ("123_2.html", "123-2.html").
bool isSameArticlePath(const QUrl &first, const QUrl &candidate)
{
    if (candidate.host().compare(first.host(), Qt::CaseInsensitive) != 0)
        return false;
    const QString firstPath = first.path();
    const QString path = candidate.path();
    const QString folder = firstPath.left(firstPath.lastIndexOf(u'/') + 1);
    // The second test refuses deeper folders: for "/news/123.html", "/news/a/123_2.html" is out.
    if (!path.startsWith(folder) || path.indexOf(u'/', folder.size()) >= 0)
        return false;
    if (path == firstPath)
        return candidate.query() != first.query() && !candidate.query().isEmpty();
    static const QRegularExpression pageSuffix(uR"(^[_-](?:p(?:age)?)?\d{1,3}$)"_s);
    const QString stem = fileStem(firstPath);
    const QString other = fileStem(path);
    // With first page "123.html", "123_2.html" leaves "_2" and matches; "1234.html" leaves "4" and
    // does not.
    return !stem.isEmpty() && other.startsWith(stem) && pageSuffix.match(QStringView(other).mid(stem.size())).hasMatch();
}

} // namespace

bool fetchArticle(const QString &url, ExtractedArticle *article, QString *error)
{
    QString html;
    QUrl finalUrl;
    return fetchOnePage(url, article, error, &html, &finalUrl);
}

QUrl nextArticlePage(const QString &html, const QUrl &pageUrl, const QUrl &firstPageUrl, int pageNumber)
{
    const QString number = QString::number(pageNumber + 1);
    static const QRegularExpression brackets(uR"(^[\[【(（]\s*|\s*[\]】)）]$)"_s);
    QUrl byNumber;
    QUrl byWord;
    forEachAnchor(html, [&](const QString &text, const QString &href) {
        if (!byWord.isEmpty() || href.isEmpty() || href.startsWith(u'#'))
            return;
        QString label = text.simplified();
        // One bracket goes from each end, so "[2]" is compared as "2".
        label.remove(brackets);
        const bool next = label == u"下一页" || label == u"下页" || label == u"下一頁"
            || label == u"下一页>" || label == u"下一页>>" || label == u"下一页 >" || label == u"下一页 >>";
        const bool numbered = label == number || label == u"第"_s + number + u"页"_s;
        if (!next && !numbered)
            return;
        // The fragment goes because fetchArticlePages compares addresses without it.
        const QUrl target = pageUrl.resolved(QUrl(href)).adjusted(QUrl::RemoveFragment);
        if (!target.isValid() || !isSameArticlePath(firstPageUrl, target))
            return;
        if (next)
            byWord = target;
        else if (byNumber.isEmpty())
            byNumber = target;
    });
    // A numbered link counts only when no worded one fits.
    return byWord.isEmpty() ? byNumber : byWord;
}

bool fetchArticlePages(const QString &url, ExtractedArticle *article, QString *error, int maxPages)
{
    QString html;
    QUrl pageUrl;
    if (!fetchOnePage(url, article, error, &html, &pageUrl))
        return false;
    const QUrl firstUrl = pageUrl;
    // Both the requested and the served address are entered, so a link back to either ends the
    // chain.
    QSet<QUrl> seen{QUrl(url).adjusted(QUrl::RemoveFragment), pageUrl.adjusted(QUrl::RemoveFragment)};
    QSet<QUrl> images(article->images.cbegin(), article->images.cend());
    // page counts the pages already read, so a maxPages of 1 or less still gives the first page.
    for (int page = 1; page < maxPages; ++page) {
        const QUrl next = nextArticlePage(html, pageUrl, firstUrl, page);
        if (next.isEmpty() || seen.contains(next))
            break;
        seen.insert(next);
        ExtractedArticle part;
        QString reason;
        // This also replaces html and pageUrl, from which the next round looks for its link.
        if (!fetchOnePage(next.toString(), &part, &reason, &html, &pageUrl)) {
            qCInfo(lcArticle) << "article page" << page + 1 << "not read, the text ends before it:"
                              << next.toString() << reason;
            break;
        }
        seen.insert(pageUrl.adjusted(QUrl::RemoveFragment));
        article->paragraphs += part.paragraphs;
        // Pictures repeated across pages are listed once; repeated paragraphs are kept.
        for (const QUrl &image : std::as_const(part.images)) {
            if (!images.contains(image)) {
                images.insert(image);
                article->images.append(image);
            }
        }
    }
    return true;
}

} // namespace tarvic
