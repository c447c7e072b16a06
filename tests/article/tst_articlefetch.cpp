/*
 * Fetches articles over HTTP from a server that runs inside the test and compares the text, title
 * and pictures with what its pages hold. The replies are prepared once, before the first test, and
 * every test asks the same server for them by path. One group of rows covers a single page: its
 * character set, a redirect and the two ways to fail. The other follows the links of an article
 * split over several pages and checks where the joining stops.
 */
#include "core/article/articleextraction.h"
#include "articlepages.h"
#include "core/config/gbk.h"
#include "tests/crawl/localhttpserver.h"
#include "core/crawl/pagecharset.h"
#include "core/crawl/prowebcode.h"

#include <QTest>

#include <memory>

using namespace tarvic;

namespace {

QByteArray ok(const QByteArray &contentType, const QByteArray &body)
{
    // The length is counted in bytes, so the body has to be encoded before it gets here: a GBK or
    // UTF-8 character takes more than one. The empty line ends the headers.
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

class TestArticleFetch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initialiseNetworkLibrary();
        // The government page as such sites serve it: GBK bytes, the charset in the header.
        const QByteArray gbkPage = gbk::encode(decodePageText(articlePageBytes(u"news-zh.html"_s), {}));
        LocalHttpServer::Routes routes;
        routes["/zwdt/2024/05/t1.html"] = ok("text/html; charset=GBK", gbkPage);
        routes["/moved"] = "HTTP/1.1 302 Found\r\nLocation: /zwdt/2024/05/t1.html\r\n"
                           "Content-Length: 0\r\nConnection: close\r\n\r\n";
        // The header names no character set here, unlike the GBK page above. The page loads
        // normally, so its failure comes from the lack of text and not from the transfer.
        routes["/list.html"] = ok("text/html", articlePageBytes(u"list-zh.html"_s));
        // An article over three pages: numbered page links and "下一页", the last page's
        // "下一页" leading back to the first (a loop), and a link numbered like a page that
        // leads to another article.
        const auto part = [](const QString &text, const QString &links) {
            // The link to other_2.html is part of the template, so each page built here carries
            // it, outside the block that holds the text and its page links.
            return ok("text/html; charset=utf-8",
                      (u"<html><head><title>长篇报道_新闻</title></head><body><div><h1>长篇报道</h1><p>"_s
                       + text + u"</p><div>"_s + links + u"</div></div><ul><li><a href=\"/news/other_2.html\">2</a></li></ul></body></html>"_s)
                          .toUtf8());
        };
        // Page two is linked twice, by its number and by 下一页, yet its text must be joined once.
        routes["/news/long.html"] = part(multiPageText(0),
            u"<a href=\"long.html\">1</a> <a href=\"long_2.html\">2</a> <a href=\"long_3.html\">3</a> <a href=\"long_2.html\">下一页</a>"_s);
        routes["/news/long_2.html"] = part(multiPageText(1),
            u"<a href=\"long.html\">1</a> <a href=\"long_2.html\">2</a> <a href=\"long_3.html\">3</a> <a href=\"long_3.html\">下一页</a>"_s);
        // The one page link leads back to the start, so following it without remembering visited
        // pages would repeat the text until the page limit.
        routes["/news/long_3.html"] = part(multiPageText(2), u"<a href=\"long.html\">下一页</a>"_s);
        routes["/news/single.html"] = part(multiPageText(0), QString());
        routes["/news/other_2.html"] = part(u"另一篇报道的正文，讲的是另外一件事情，和这篇长篇报道没有任何关系，只是页码链接相同。"_s, QString());
        // Its second page links a third that is missing.
        routes["/news/broken.html"] = part(multiPageText(0), u"<a href=\"broken_2.html\">第2页</a>"_s);
        // No route exists for broken_3.html, so this link leads to a failed request after two good
        // pages.
        routes["/news/broken_2.html"] = part(multiPageText(1), u"<a href=\"broken_3.html\">第3页</a>"_s);
        m_server = std::make_unique<LocalHttpServer>(routes);
        // If the server does not start, Qt Test runs none of the tests below, which would
        // otherwise each fail for the same reason.
        QVERIFY(m_server->start());
    }

    void cleanupTestCase() { m_server.reset(); }

    void fetch_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("picturePath");

        QTest::newRow("gbk page") << u"/zwdt/2024/05/t1.html"_s << true << QString()
                                  << u"/zwdt/images/2024/0513/water.jpg"_s;
        // Relative pictures resolve against the address the page finally came from.
        QTest::newRow("after a redirect") << u"/moved"_s << true << QString()
                                          << u"/zwdt/images/2024/0513/water.jpg"_s;
        QTest::newRow("missing page") << u"/missing"_s << false << u"没有找到网页 [Not Found]"_s
                                      << QString();
        QTest::newRow("page without text") << u"/list.html"_s << false << u"页面中没有找到正文"_s
                                           << QString();
    }
    void fetch()
    {
        QFETCH(QString, path);
        QFETCH(bool, found);
        QFETCH(QString, error);
        QFETCH(QString, picturePath);

        ExtractedArticle article;
        // A leftover value shows whether the fetch replaces old contents: on success the title
        // check below fails if this text is still there.
        article.title = u"left from before"_s;
        QString reason;
        QCOMPARE(fetchArticle(m_server->url(path), &article, &reason), found);
        // The reason is compared on success too, where it must be empty.
        QCOMPARE(reason, error);
        if (!found) {
            QVERIFY(article.paragraphs.isEmpty());
            return;
        }
        QCOMPARE(article.paragraphs, newsZhParagraphs());
        QCOMPARE(article.title, u"我市召开城乡供水一体化工作推进会"_s);
        QCOMPARE(article.images, QList<QUrl>{QUrl(m_server->url(picturePath))});
    }

    void multiPage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("maxPages");
        QTest::addColumn<int>("pages");

        // The limit of 10 lies well above the three pages, so stopping at 3 proves that the loop
        // was recognised.
        QTest::newRow("three pages joined in order, the loop back cut") << u"/news/long.html"_s << 10 << 3;
        // The first page counts towards the limit: 2 allows long.html and long_2.html.
        QTest::newRow("no more pages than asked") << u"/news/long.html"_s << 2 << 2;
        QTest::newRow("a missing page ends the text") << u"/news/broken.html"_s << 10 << 2;
        QTest::newRow("a link numbered 2 to another article is not followed") << u"/news/single.html"_s << 10 << 1;
    }
    void multiPage()
    {
        QFETCH(QString, path);
        QFETCH(int, maxPages);
        QFETCH(int, pages);
        ExtractedArticle article;
        QString reason;
        // Success is expected in every row, even when a later page is missing: what was read up to
        // then is kept as the article.
        QVERIFY(fetchArticlePages(m_server->url(path), &article, &reason, maxPages));
        QStringList expected;
        // For three pages this gives the texts numbered 1, 2 and 3 in that order, so a skipped,
        // repeated or swapped page fails.
        for (int i = 0; i < pages; ++i)
            expected << multiPageText(i);
        QCOMPARE(article.paragraphs, expected);
        QCOMPARE(article.title, u"长篇报道"_s);
    }

private:
    static QString multiPageText(int page)
    {
        // The index starts at zero and the printed number at one: multiPageText(0) contains 第1页.
        // The number is all that tells the pages apart.
        return u"这是长篇报道第%1页的正文内容，记者在现场采访了多位居民，详细记录了他们的生活变化和真实感受。"_s.arg(page + 1);
    }

    std::unique_ptr<LocalHttpServer> m_server;
};

QTEST_GUILESS_MAIN(TestArticleFetch)
#include "tst_articlefetch.moc"
