/*
 * Tests the page fetcher against small HTTP servers on the local host that give canned answers,
 * including slow, stalled and broken ones. The set-up fills a table of routes and starts the
 * servers; each test then builds a fetcher with its own options, fetches an address and checks the
 * result, the body, the status and the error text. The servers and their request counters are
 * shared by the tests, so counts are compared as differences. Time limits are kept short, because
 * several tests have to wait until one expires.
 */
#include "localhttpserver.h"
#include "core/crawl/prowebcode.h"

#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

QByteArray ok(const QByteArray &body, const QByteArray &contentType = "text/html")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The Content-Length of 9 is the size of "error doc", so the two must change together. That body
// is there to show that the document of an error or redirect does not reach the caller. Each extra
// header must bring its own line end.
QByteArray status(int code, const QByteArray &reason, const QByteArray &extraHeaders = {})
{
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\n" + extraHeaders
        + "Content-Length: 9\r\nConnection: close\r\n\r\nerror doc";
}

QByteArray redirect(int code, const QByteArray &location)
{
    return status(code, "Moved", "Location: " + location + "\r\n");
}

// With 800 ms a stalled answer fails quickly; the options not set here keep their defaults, among
// them the overall deadline of 120 s.
FetchOptions quickOptions()
{
    FetchOptions options;
    options.noProgressTimeout = std::chrono::milliseconds(800);
    return options;
}

} // namespace

class TestProWebCode : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<LocalHttpServer> m_other;

    QString url(const QString &path) const { return m_server->url(path); }

private slots:
    void initTestCase()
    {
        // Keeps a proxy configured in the environment from being asked for the local servers; it
        // is set before the network library starts.
        qputenv("no_proxy", "127.0.0.1,localhost");
        initialiseNetworkLibrary();
        LocalHttpServer::Routes routes;
        routes["/crlf"] = ok("<p>one</p>\r\n<p>two</p>\r\nlast");
        routes["/lf"] = ok("a\nb\n", "text/html; charset=GBK");
        routes["/empty204"] = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
        routes["/missing"] = status(404, "Not Found");
        routes["/teapot"] = status(418, "I'm a teapot");
        routes["/a/b.htm"] = redirect(302, "/news/list.htm");
        routes["/a/c.htm"] = redirect(302, "d.htm");
        routes["/a/d.htm"] = ok("relative in directory");
        routes["/news/list.htm"] = ok("final page");
        // An absolute redirect to another server.
        m_other = std::make_unique<LocalHttpServer>(LocalHttpServer::Routes{{"/x", ok("other site")}});
        // The second server is started before its address is written into the "/moved" route
        // below.
        QVERIFY(m_other->start());
        routes["/moved"] = redirect(301, m_other->url(u"/x"_s).toUtf8());
        routes["/temporary"] = redirect(307, "/news/list.htm");
        routes["/permanent"] = redirect(308, "/news/list.htm");
        routes["/loop1"] = redirect(302, "/loop2");
        routes["/loop2"] = redirect(302, "/loop1");
        routes["/nolocation"] = status(302, "Found");
        routes["/silent"] = QByteArray();
        // Promises 1000 bytes but holds only 16: two complete lines and the piece "part", which
        // has no line feed.
        routes["/stall"] = QByteArray(LocalHttpServer::HoldMarker)
            + "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nline1\nline2\npart";
        routes["/big"] = ok(QByteArray(5000, 'x'));
        // The key is the request target as it goes over the wire, with the GBK bytes of the
        // Chinese characters percent-encoded: 新 is D0 C2.
        routes["/%D0%C2%CE%C5.htm?q=%D5%FE%CE%F1"] = ok("gbk address");
        // After two short lines come 900 bytes without a line feed, so wherever the fetch is cut
        // off in that run, the complete lines are the same two.
        routes["/trickle"] = QByteArray(LocalHttpServer::TrickleMarker)
            + "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nab\ncd\n" + QByteArray(900, 'x');
        routes["/trickle-stub"] = QByteArray(LocalHttpServer::TrickleMarker)
            + "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nstub\n" + QByteArray(900, 'x');
        // Each of the 40 header lines is 8 bytes long, at one byte per 100 ms about 32 s in all,
        // far beyond the deadline of the test that asks for it.
        routes["/slow-head"] = QByteArray(LocalHttpServer::TrickleHeadMarker) + "HTTP/1.1 200 OK\r\n"
            + QByteArray("X-A: 1\r\n").repeated(40) + "Content-Length: 2\r\n\r\nok";
        routes["/slow-head-line"] = QByteArray(LocalHttpServer::TrickleHeadMarker) + "HTTP/1.1 200 OK\r\n"
            + "X-Padding: " + QByteArray(300, 'p') + "\r\nContent-Length: 2\r\n\r\nok";
        routes["/to-file"] = redirect(302, "file:///etc/passwd");
        routes["/to-smb"] = redirect(302, "smb://server/share?x=1");
        m_server = std::make_unique<LocalHttpServer>(routes);
        QVERIFY(m_server->start());
    }

    void successReadsBodyLineByLine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("charset");
        // Every line gets "\r\n"; a CR before the line feed stays in the line.
        QTest::newRow("CR LF body") << u"/crlf"_s << QByteArray("<p>one</p>\r\r\n<p>two</p>\r\r\nlast\r\n") << QByteArray();
        // This body already ends with a line feed, so nothing is added after "b". In the row
        // above, "last" has none and still gets a line end.
        QTest::newRow("LF body") << u"/lf"_s << QByteArray("a\r\nb\r\n") << QByteArray("GBK");
        QTest::newRow("204") << u"/empty204"_s << QByteArray() << QByteArray();
    }
    void successReadsBodyLineByLine()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, charset);
        CProWebCode fetcher(quickOptions());
        QByteArray body;
        QVERIFY(fetcher.fetchPage(url(path), body));
        QCOMPARE(body, expected);
        // Holds because this fetcher is new: a success does not clear the error text of an earlier
        // failure.
        QVERIFY(fetcher.errorText().isEmpty());
        QCOMPARE(fetcher.contentCharset(), charset);
        QCOMPARE(fetcher.finalUrl(), url(path));
    }

    void sendsExactlyTheTwoHeaders()
    {
        CProWebCode fetcher(quickOptions());
        QByteArray body;
        QVERIFY(fetcher.fetchPage(url(u"/crlf"_s), body));
        const QByteArray request = m_server->lastRequest();
        QVERIFY(request.startsWith("GET /crlf HTTP/1.1\r\n"));
        // The line ends on both sides pin the whole header line, so a longer value or another
        // header ending in "Accept" would not match.
        QVERIFY(request.contains("\r\nAccept: text/*\r\n"));
        QVERIFY(request.contains("\r\nUser-Agent: Mozilla/4.0 404 0 64\r\n"));
        // Also rules out headers that merely begin with this word, such as Accept-Encoding.
        QCOMPARE(request.count("Accept"), 1);
    }

    void nonAsciiAddressGoesOutInGbk()
    {
        CProWebCode fetcher(quickOptions());
        QByteArray body;
        QVERIFY(fetcher.fetchPage(url(u"/新闻.htm?q=政务"_s), body));
        QCOMPARE(body, QByteArray("gbk address\r\n"));
        QVERIFY(m_server->lastRequest().startsWith("GET /%D0%C2%CE%C5.htm?q=%D5%FE%CE%F1 HTTP/1.1\r\n"));
    }

    void statusErrorsEmptyTheText()
    {
        // One fetcher serves all three fetches on purpose, since the test is about what it carries
        // over from one to the next.
        CProWebCode fetcher(quickOptions());
        QByteArray body;
        QVERIFY(!fetcher.fetchPage(url(u"/missing"_s), body));
        QVERIFY(body.isEmpty());
        QCOMPARE(fetcher.statusCode(), 404u);
        QCOMPARE(fetcher.errorText(), u"没有找到网页 [Not Found]"_s);

        // A status without a text of its own leaves the last text in place.
        body = "stale";
        QVERIFY(!fetcher.fetchPage(url(u"/teapot"_s), body));
        // The buffer held "stale" before the call, so the fetch has to empty it and not just leave
        // it alone.
        QVERIFY(body.isEmpty());
        QCOMPARE(fetcher.statusCode(), 418u);
        QCOMPARE(fetcher.errorText(), u"没有找到网页 [Not Found]"_s);

        // A later success does not clear it either.
        QVERIFY(fetcher.fetchPage(url(u"/crlf"_s), body));
        // The error text is therefore no sign of failure; the caller must go by the return value
        // of fetchPage.
        QCOMPARE(fetcher.errorText(), u"没有找到网页 [Not Found]"_s);
    }

    void redirectsAreFollowed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("finalPath");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("302 root-relative") << u"/a/b.htm"_s << u"/news/list.htm"_s << QByteArray("final page\r\n");
        // "d.htm" replaces the last part of the path: from /a/c.htm it leads to /a/d.htm, not to
        // /d.htm.
        QTest::newRow("302 directory-relative") << u"/a/c.htm"_s << u"/a/d.htm"_s << QByteArray("relative in directory\r\n");
        QTest::newRow("301 absolute") << u"/moved"_s << u"OTHER/x"_s << QByteArray("other site\r\n");
        QTest::newRow("307") << u"/temporary"_s << u"/news/list.htm"_s << QByteArray("final page\r\n");
        QTest::newRow("308") << u"/permanent"_s << u"/news/list.htm"_s << QByteArray("final page\r\n");
    }
    void redirectsAreFollowed()
    {
        QFETCH(QString, path);
        QFETCH(QString, finalPath);
        QFETCH(QByteArray, expected);
        CProWebCode fetcher(quickOptions());
        QByteArray body;
        QVERIFY(fetcher.fetchPage(url(path), body));
        QCOMPARE(body, expected); // only the final page, no redirect document
        QCOMPARE(fetcher.statusCode(), 200u);
        // The port of the second server is known only at run time, so the row holds the mark
        // OTHER. Cutting its 5 characters turns "OTHER/x" into "/x", which is then put behind that
        // server's address.
        const QString finalUrl = finalPath.startsWith(u"OTHER"_s) ? m_other->url(finalPath.mid(5)) : url(finalPath);
        QCOMPARE(fetcher.finalUrl(), finalUrl);
    }

    // The two routes point at each other. The eleventh answer is a redirect as well, and it ends
    // the fetch instead of causing a twelfth request.
    void redirectLoopEndsAfterTheLimit()
    {
        CProWebCode fetcher(quickOptions());
        const int before = m_server->requestCount();
        QByteArray body;
        QVERIFY(!fetcher.fetchPage(url(u"/loop1"_s), body));
        QVERIFY(body.isEmpty());
        QCOMPARE(fetcher.errorText(), u"重定向次数过多 [Too Many Redirects]"_s);
        QCOMPARE(m_server->requestCount() - before, 11); // the first request and ten redirects
    }

    void redirectWithoutLocation()
    {
        CProWebCode fetcher(quickOptions());
        QByteArray body;
        QVERIFY(!fetcher.fetchPage(url(u"/nolocation"_s), body));
        QVERIFY(body.isEmpty());
        QCOMPARE(fetcher.statusCode(), 302u);
        QCOMPARE(fetcher.errorText(), u"Error: Site redirects with no new location"_s);
    }

    void silentServerTimesOut()
    {
        CProWebCode fetcher(quickOptions());
        QByteArray body;
        QVERIFY(!fetcher.fetchPage(url(u"/silent"_s), body));
        QVERIFY(body.isEmpty());
        // No status line arrived, so there is no status to report, unlike a failure later in the
        // answer, which keeps the number already read.
        QCOMPARE(fetcher.statusCode(), CProWebCode::NoStatus);
        QCOMPARE(fetcher.errorText(), u"无法发送http报头,可能网络状况有问题"_s);
    }

    void stalledBodyKeepsCompleteLines()
    {
        CProWebCode fetcher(quickOptions());
        QByteArray body;
        QVERIFY(!fetcher.fetchPage(url(u"/stall"_s), body));
        // A failed fetch can still hand over text: complete lines stay and the unfinished "part"
        // is dropped. When a transfer ends normally, a last line without a line feed is kept.
        QCOMPARE(body, QByteArray("line1\r\nline2\r\n"));
        QCOMPARE(fetcher.errorText(), u"接收数据错误"_s);
    }

    void tricklingTransferEndsAtTheOverallDeadline()
    {
        // A byte every 100 ms never trips the no-progress rule; the deadline of the whole
        // fetch ends it all the same.
        FetchOptions options = quickOptions();
        options.transferDeadline = std::chrono::milliseconds(1500);
        CProWebCode fetcher(options);
        QByteArray body;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!fetcher.fetchPage(url(u"/trickle"_s), body));
        // The whole body would take about 90 s at this pace, so 5 s leaves room for a slow machine
        // and still proves that the 1.5 s deadline ended it.
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(fetcher.errorText(), u"接收数据超时 [Transfer Too Slow]"_s);
        QCOMPARE(body, QByteArray("ab\r\ncd\r\n"));
        // Pins the default, which the other tests do not wait for.
        QCOMPARE(FetchOptions().transferDeadline, std::chrono::milliseconds(120000));
    }

    void oneDeadlineForTheWholePage()
    {
        // A refresh stub and its target are fetched by one object: together they get one
        // deadline, not one each.
        FetchOptions options = quickOptions();
        options.transferDeadline = std::chrono::milliseconds(2000);
        CProWebCode fetcher(options);
        QElapsedTimer clock;
        clock.start();
        QByteArray stub;
        QVERIFY(!fetcher.fetchPage(url(u"/trickle-stub"_s), stub));
        QCOMPARE(stub, QByteArray("stub\r\n"));
        const int before = m_server->requestCount();
        QByteArray target;
        QVERIFY(!fetcher.fetchPage(url(u"/trickle"_s), target));
        // The first fetch uses up the 2 s. A second deadline would bring the total to about 4 s,
        // so the bound of 3.5 s tells the two apart.
        QVERIFY2(clock.elapsed() < 3500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(target.isEmpty());
        QCOMPARE(fetcher.errorText(), u"接收数据超时 [Transfer Too Slow]"_s);
        QCOMPARE(m_server->requestCount(), before); // past the deadline nothing more is asked
    }

    void slowHeadersSayTheyTimedOut_data()
    {
        QTest::addColumn<QString>("path");
        // Both rows end with the same error text, so the time is what separates the rules. "lines
        // trickle" must outlast the 1.5 s stall limit and come near the 3 s deadline; each minimum
        // lies a little below its limit to allow for timer inaccuracy.
        QTest::addColumn<int>("minimumMs");
        // A header line every 0.8 s is progress: the page's deadline ends it, not the stall rule.
        QTest::newRow("lines trickle") << u"/slow-head"_s << 2800;
        // One header line of 30 s: the stall rule ends it.
        QTest::newRow("one long line") << u"/slow-head-line"_s << 1400;
    }
    void slowHeadersSayTheyTimedOut()
    {
        QFETCH(QString, path);
        QFETCH(int, minimumMs);
        FetchOptions options;
        // The 800 ms of quickOptions() would equal the gap between two header lines, and the stall
        // rule could then end the first row too early.
        options.noProgressTimeout = std::chrono::milliseconds(1500);
        options.transferDeadline = std::chrono::milliseconds(3000);
        CProWebCode fetcher(options);
        QElapsedTimer clock;
        clock.start();
        QByteArray body;
        QVERIFY(!fetcher.fetchPage(url(path), body));
        QVERIFY2(clock.elapsed() >= minimumMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(body.isEmpty());
        // The status line came before the slow headers, so a fetch can fail with status 200.
        QCOMPARE(fetcher.statusCode(), 200u);
        QCOMPARE(fetcher.errorText(), u"接收数据超时 [Transfer Too Slow]"_s);
    }

    void bodyOverTheCapFails()
    {
        FetchOptions options = quickOptions();
        options.maxBodyBytes = 1000;
        CProWebCode fetcher(options);
        QByteArray body;
        QVERIFY(!fetcher.fetchPage(url(u"/big"_s), body));
        // Unlike a stalled body, one over the cap leaves no partial text.
        QVERIFY(body.isEmpty());
        QCOMPARE(fetcher.errorText(), u"网页内容超过上限 [Response Too Large]"_s);

        options.maxBodyBytes = 5000; // exactly at the cap is still a page
        CProWebCode roomy(options);
        QVERIFY(roomy.fetchPage(url(u"/big"_s), body));
        // 5000 bytes of "x" plus the line end added to the last line. The cap thus applies to what
        // was received, not to the longer text handed over.
        QCOMPARE(body.size(), 5002);
    }

    void abortFlagEndsAWaitingFetch()
    {
        // The flag is already raised when the fetch starts. It is declared before the fetcher that
        // reads it through a pointer, so it also outlives it.
        std::atomic<bool> abort{true};
        FetchOptions options;
        options.abortFlag = &abort; // the no-progress time-out stays at 60 s
        CProWebCode fetcher(options);
        QByteArray body;
        QVERIFY(!fetcher.fetchPage(url(u"/silent"_s), body));
        QCOMPARE(fetcher.errorText(), u"网络错误"_s);
    }

    void unusableAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("ftp") << u"ftp://127.0.0.1/x"_s << u"非法的URL"_s;
        // An address without a scheme is refused; http is not assumed.
        QTest::newRow("no scheme") << u"127.0.0.1/x"_s << u"非法的URL"_s;
        QTest::newRow("empty") << QString() << u"非法的URL"_s;
        // A redirect elsewhere than the web is refused, not pasted behind the page's address.
        QTest::newRow("redirect to file") << u"LOCAL/to-file"_s << u"非法的URL"_s;
        QTest::newRow("redirect to smb") << u"LOCAL/to-smb"_s << u"非法的URL"_s;
    }
    void unusableAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        const bool redirected = address.startsWith(u"LOCAL"_s);
        const int before = m_server->requestCount();
        CProWebCode fetcher(quickOptions());
        QByteArray body;
        // LOCAL marks an address on the test server, whose port the table cannot know:
        // "LOCAL/to-file" becomes "/to-file" behind the server's address.
        QVERIFY(!fetcher.fetchPage(redirected ? url(address.mid(5)) : address, body));
        QCOMPARE(fetcher.errorText(), error);
        QVERIFY(body.isEmpty());
        // A redirected fetch has already received its 302, so NoStatus is expected only where the
        // address itself was refused before any request.
        if (redirected)
            QCOMPARE(m_server->requestCount() - before, 1); // nothing asked of the host after the redirect
        else
            QCOMPARE(fetcher.statusCode(), CProWebCode::NoStatus);
    }

    void refusedConnection()
    {
        quint16 port = 0;
        {
            // Port 0 lets the system choose a free port. The probe closes at the end of the block,
            // so nothing listens there when the fetch connects.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        CProWebCode fetcher(quickOptions());
        QByteArray body;
        QVERIFY(!fetcher.fetchPage(u"http://127.0.0.1:%1/"_s.arg(port), body));
        // Not the message of the silent server: here the connection itself fails, there it
        // succeeds and no answer follows.
        QCOMPARE(fetcher.errorText(), u"无法与服务器建立连接"_s);
    }

    void httpsVerifiesTheCertificate()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("Qt has no TLS backend here");
        const QString openssl = QStandardPaths::findExecutable(u"openssl"_s);
        if (openssl.isEmpty())
            QSKIP("no openssl program to make a throwaway certificate");
        QTemporaryDir dir;
        QProcess make;
        // The certificate names the IP address as a subject alternative name, because a client
        // compares it with the host of the URL; without it even the trusted fetch would fail.
        // "-nodes" leaves the key unencrypted, so that the server can load it without a
        // passphrase.
        make.start(openssl, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                             u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"1"_s,
                             u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                             u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s,
                             dir.filePath(u"key.pem"_s), u"-out"_s, dir.filePath(u"cert.pem"_s)});
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);
        QFile certFile(dir.filePath(u"cert.pem"_s));
        QFile keyFile(dir.filePath(u"key.pem"_s));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));

        LocalHttpServer tls({{"/secure", ok("secret")}}, certFile.readAll(), keyFile.readAll());
        QVERIFY(tls.start());

        // Self-signed: refused, cleanly.
        CProWebCode fetcher(quickOptions());
        QByteArray body;
        QVERIFY(!fetcher.fetchPage(tls.url(u"/secure"_s), body));
        QVERIFY(body.isEmpty());
        // The handshake fails before any HTTP is exchanged, so there is no status, and the error
        // text is the same as for a silent server.
        QCOMPARE(fetcher.statusCode(), CProWebCode::NoStatus);
        QCOMPARE(fetcher.errorText(), u"无法发送http报头,可能网络状况有问题"_s);

        // Trusted: fetched like http.
        FetchOptions trusting = quickOptions();
        // A self-signed certificate is its own issuer, so the file itself can serve as the bundle
        // of trusted authorities.
        trusting.caBundle = dir.filePath(u"cert.pem"_s);
        CProWebCode trusted(trusting);
        QVERIFY2(trusted.fetchPage(tls.url(u"/secure"_s), body), qPrintable(trusted.errorText()));
        QCOMPARE(body, QByteArray("secret\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestProWebCode)
#include "tst_prowebcode.moc"
