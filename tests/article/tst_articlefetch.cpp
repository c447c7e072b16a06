#include "articleextraction.h"
#include "articlepages.h"
#include "gbk.h"
#include "localhttpserver.h"
#include "pagecharset.h"
#include "prowebcode.h"

#include <QTest>

#include <memory>

using namespace tarvic;

namespace {

QByteArray ok(const QByteArray &contentType, const QByteArray &body)
{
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
        routes["/list.html"] = ok("text/html", articlePageBytes(u"list-zh.html"_s));
        m_server = std::make_unique<LocalHttpServer>(routes);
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
        article.title = u"left from before"_s;
        QString reason;
        QCOMPARE(fetchArticle(m_server->url(path), &article, &reason), found);
        QCOMPARE(reason, error);
        if (!found) {
            QVERIFY(article.paragraphs.isEmpty());
            return;
        }
        QCOMPARE(article.paragraphs, newsZhParagraphs());
        QCOMPARE(article.title, u"我市召开城乡供水一体化工作推进会"_s);
        QCOMPARE(article.images, QList<QUrl>{QUrl(m_server->url(picturePath))});
    }

private:
    std::unique_ptr<LocalHttpServer> m_server;
};

QTEST_GUILESS_MAIN(TestArticleFetch)
#include "tst_articlefetch.moc"
