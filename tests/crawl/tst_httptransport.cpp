/*
 * Sends real requests through HttpTransport, and in one test through CProWebCode, to small HTTP
 * servers on the local machine. The canned answers are fixed by path before a server starts; a
 * test then checks the fields of the reply and, where it matters, the request as the server
 * received it. One server is shared by the tests except the proxy test, which starts its own.
 * Because of that sharing, the POST test looks at the growth of the request count and not at its
 * total.
 */
#include "core/crawl/httptransport.h"
#include "localhttpserver.h"
#include "core/crawl/prowebcode.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// The length is taken from the body, so bytes such as NUL or a lone CR do not affect where the
// answer ends.
QByteArray ok(const QByteArray &body, const QByteArray &contentType)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// extraHeaders must be empty or end with a line break, because Content-Length is appended straight
// after it.
QByteArray answer(int code, const QByteArray &extraHeaders, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(code) + " X\r\n" + extraHeaders + "Content-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Bytes a line-by-line reader would change: line feeds, a CR without LF, a NUL.
const QByteArray PictureBytes = QByteArray("\x89PNG\r\n\x1a\n\0\r\x00\nend", 16);

FetchOptions quickOptions()
{
    FetchOptions options;
    // The local server answers at once, so a request that hangs fails after 0.8 s and does not
    // hold up the run.
    options.noProgressTimeout = std::chrono::milliseconds(800);
    return options;
}

} // namespace

class TestHttpTransport : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase, which Qt Test runs before the other tests; url() must not be called
    // earlier.
    std::unique_ptr<LocalHttpServer> m_server;

    QString url(const QString &path) const { return m_server->url(path); }

private slots:
    void initTestCase()
    {
        // Keeps requests to the local server direct even when the environment names a proxy.
        qputenv("no_proxy", "127.0.0.1,localhost");
        initialiseNetworkLibrary();
        LocalHttpServer::Routes routes;
        routes["/p.png"] = ok(PictureBytes, "image/png");
        routes["/moved.png"] = answer(302, "Location: /p.png\r\n", "moved");
        // A head at once, then a byte every 100 ms for 100 s: never a stall, never an end.
        routes["/trickle.png"] = QByteArray(LocalHttpServer::TrickleMarker)
            + "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000\r\n\r\n" + QByteArray(1000, 'x');
        routes["/endpoint-moved"] = answer(302, "Location: /elsewhere\r\n", "go elsewhere");
        routes["/endpoint-broken"] = answer(500, "Content-Type: text/plain\r\n", "database down");
        m_server = std::make_unique<LocalHttpServer>(routes);
        QVERIFY(m_server->start());
    }

    void downloadKeepsEveryByteAndSendsOnlyItsHeaders()
    {
        HttpTransport transport(quickOptions());
        // Starts at the redirect, so one call covers both hops: type, body and final address must
        // come from /p.png, not from the 302 answer.
        const HttpReply reply = transport.get(url(u"/moved.png"_s), {"User-Agent: picture-test"});
        QVERIFY2(reply.ok(), qPrintable(reply.error));
        QCOMPARE(reply.body, PictureBytes);
        QCOMPARE(reply.status, 200u);
        QCOMPARE(reply.contentType, QByteArray("image/png"));
        QCOMPARE(reply.finalUrl, url(u"/p.png"_s));
        QVERIFY(reply.error.isEmpty());
        // This is the request of the second hop, which shows that the given header is sent again
        // after the redirect.
        const QByteArray request = m_server->lastRequest();
        QVERIFY(request.contains("\r\nUser-Agent: picture-test\r\n"));
        // The page fetcher's "Accept: text/*" is its own, not the transport's.
        QVERIFY(!request.contains("text/*"));
    }

    void tricklingTransferEndsAtTheDeadline_data()
    {
        QTest::addColumn<bool>("post");
        QTest::newRow("download") << false;
        QTest::newRow("post whose answer trickles") << true;
    }
    void tricklingTransferEndsAtTheDeadline()
    {
        QFETCH(bool, post);
        FetchOptions options; // the no-progress time-out stays at 60 s
        // The whole answer would take 100 s and bytes keep arriving, so neither its end nor the 60
        // s limit can come before this deadline.
        options.transferDeadline = std::chrono::milliseconds(1500);
        HttpTransport transport(options);
        QElapsedTimer clock;
        clock.start();
        const HttpReply reply = post ? transport.post(url(u"/trickle.png"_s), "{}", {})
                                     : transport.get(url(u"/trickle.png"_s));
        const qint64 elapsed = clock.elapsed();
        QVERIFY(!reply.ok());
        QVERIFY(!reply.complete);
        QCOMPARE(reply.error, u"接收数据超时 [Transfer Too Slow]"_s);
        // The lower bound leaves 100 ms for timer inaccuracy; the upper one allows for a slow
        // machine but stays far below 60 s.
        QVERIFY2(elapsed >= 1400 && elapsed < 5000, qPrintable(QString::number(elapsed)));
        // What arrived before the deadline is handed over as it came (a page keeps its lines).
        QVERIFY(!reply.body.isEmpty() && reply.body.size() < 100);
        // At one byte per 100 ms about 15 bytes arrive in 1.5 s, with no line end added to them.
        QVERIFY(reply.body == QByteArray(reply.body.size(), 'x'));
    }

    void postFollowsNoRedirectAndKeepsTheAnswer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<uint>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // A 302 leaves the error text empty and yet ok() must be false, so an empty error alone
        // does not mean success.
        QTest::newRow("redirect") << u"/endpoint-moved"_s << 302u << QByteArray("go elsewhere") << QString();
        QTest::newRow("server error") << u"/endpoint-broken"_s << 500u << QByteArray("database down")
                                      << u"服务器内部错误 [Internal Server Error]"_s;
    }
    void postFollowsNoRedirectAndKeepsTheAnswer()
    {
        QFETCH(QString, path);
        QFETCH(uint, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const int before = m_server->requestCount();
        HttpTransport transport(quickOptions());
        const HttpReply reply = transport.post(url(path), R"({"title":"x"})", {"Content-Type: application/json"});
        // The transfer ran to its end, so complete is true even though the status makes ok()
        // false.
        QVERIFY(reply.complete);
        QVERIFY(!reply.ok());
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
        QCOMPARE(reply.error, error);
        // Following the Location header would have made this 2.
        QCOMPARE(m_server->requestCount() - before, 1);
        const QByteArray request = m_server->lastRequest();
        QVERIFY(request.startsWith(QByteArray("POST " + path.toUtf8() + " HTTP/1.1\r\n")));
        QVERIFY(request.contains("\r\nContent-Type: application/json\r\n"));
        QVERIFY(request.endsWith("\r\n\r\n" R"({"title":"x"})"));
    }

    void downloadsAndPagesUseTheSystemProxy()
    {
        // An address the proxy is asked for in full; the host itself does not exist.
        const QByteArray picture = "http://pictures.invalid/1.png";
        const QByteArray page = "http://news.invalid/index.htm";
        // Names under .invalid never resolve, so an answer can come only through the proxy. The
        // routes are keyed by the full address because that is what a proxy receives.
        LocalHttpServer proxy({{picture, ok(PictureBytes, "image/png")}, {page, ok("page", "text/html")}});
        QVERIFY(proxy.start());
        qputenv("http_proxy", proxy.url(QString()).toUtf8());
        // Runs on early returns from a failed check too, and before the proxy declared above it is
        // destroyed, so the variable never names a stopped server.
        const auto restore = qScopeGuard([] { qunsetenv("http_proxy"); });

        HttpTransport transport(quickOptions());
        const HttpReply reply = transport.get(QString::fromUtf8(picture));
        QVERIFY2(reply.ok(), qPrintable(reply.error));
        QCOMPARE(reply.body, PictureBytes);
        QVERIFY(proxy.lastRequest().startsWith(QByteArray("GET " + picture + " HTTP/1.1\r\n")));

        CProWebCode fetcher(quickOptions());
        QByteArray body;
        QVERIFY2(fetcher.fetchPage(QString::fromUtf8(page), body), qPrintable(fetcher.errorText()));
        // The page fetcher ends the line with CR LF, where the transport above handed over the
        // bytes unchanged.
        QCOMPARE(body, QByteArray("page\r\n"));
        QCOMPARE(proxy.requestCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestHttpTransport)
#include "tst_httptransport.moc"
