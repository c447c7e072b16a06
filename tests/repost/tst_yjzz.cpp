/*
 * Runs the yjzz program as a separate process against a local HTTP server and judges it by exit
 * code, printed text, files written and requests received. Before each test function and each data
 * row, init() makes a new program folder and a new server, while the configuration folder stays
 * the same for the whole class. A test first writes the command file, and the endpoint settings if
 * it needs them, since the program gets its input from these. It then calls runRepost() and looks
 * for the copy under dayFolder().
 */
#include "tests/article/articlepages.h"
#include "core/config/gbk.h"
#include "tests/crawl/localhttpserver.h"
#include "core/crawl/pagecharset.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvic;

namespace {

// The exit code stays -1, with both texts empty, when the program crashed or did not end in time,
// so no expected code can match by accident.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QByteArray ok(const QByteArray &contentType, const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The body matters to the caller: the refused-token row expects the text sent here to appear in
// the program's error message.
QByteArray status(const QByteArray &line, const QByteArray &body)
{
    return "HTTP/1.1 " + line + "\r\nContent-Type: text/plain\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A short write counts as failure. The file is closed when the function returns, so its bytes are
// out of the buffer before a program started afterwards opens it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The marker text keeps a file that cannot be opened apart from one that is empty, and shows up in
// the output of a failed comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Bytes that stand for a picture: what matters is that they arrive unchanged, line breaks included.
const QByteArray kPicture("\xFF\xD8\xFF\xE0 picture\r\nwith\nline breaks\r\n\x00\xFF\xD9", 38);

// Listening on port 0 lets the system choose a free port. Closing the server again leaves an
// address where nothing listens, so a connection is refused at once instead of timing out.
QString closedPortUrl()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return u"http://127.0.0.1:%1/api"_s.arg(port);
}

} // namespace

class TestYjzz : public QObject {
    Q_OBJECT

    QTemporaryDir m_home; // the user's configuration folder: the token's key lives there
    // Held by pointer so that init() can replace them. Assigning the new folder destroys the old
    // object, which removes the previous test's files.
    std::unique_ptr<QTemporaryDir> m_programDir;
    std::unique_ptr<LocalHttpServer> m_site;

    QString programDir() const { return m_programDir->path() + u'/'; }
    // The day is read from the clock at each call: on 13 May 2024 the path ends in
    // documents/repost/20240513/.
    QString dayFolder() const
    {
        return programDir() + u"documents/repost/"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u'/';
    }

    // Starts the program in the temporary folder with the test's own configuration folder, hands
    // it the input and collects what it prints. The environment is otherwise inherited.
    Run runRepost(const QStringList &args, const QByteArray &input = {})
    {
        QProcess process;
        process.setWorkingDirectory(programDir());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_s, m_home.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(YJZZ_PROGRAM), args);
        process.write(input);
        // Closing the channel gives the program an end of input once the bytes are written, so
        // reading its standard input to the end cannot block.
        process.closeWriteChannel();
        Run run;
        // On a timeout the QProcess destructor kills the program, so it does not live on into the
        // next test.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    void writeCommand(const QString &url)
    {
        QVERIFY(writeFile(programDir() + u"temp/one.dat"_s, gbk::encode(QString(u"{url}"_s + url + u"{pic}xxx"_s))));
    }

    // Both values go into the XML unescaped and through toLatin1(), so they must be plain ASCII
    // without quotes, ampersands or angle brackets. ASCII bytes are the same in GB2312, which
    // keeps the declared encoding true.
    void writeEndpoint(const QString &url, const QString &token)
    {
        const QString xml = u"<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><endpoint url=\""_s
            + url + u"\" token=\""_s + token + u"\"/></config>\n"_s;
        QVERIFY(writeFile(programDir() + u"config/repost.xml"_s, xml.toLatin1()));
    }

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        m_programDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_programDir->isValid());
        const QDir dir(programDir());
        // The repost folder below documents is not made here, so the program has to create it
        // along with the day's folder.
        QVERIFY(dir.mkpath(u"temp"_s) && dir.mkpath(u"config"_s) && dir.mkpath(u"documents"_s));
        m_site = std::make_unique<LocalHttpServer>(LocalHttpServer::Routes{
            {"/zwdt/t1.html", ok("text/html", gbk::encode(decodePageText(articlePageBytes(u"news-zh.html"_s), {})))},
            {"/images/2024/0513/water.jpg", ok("image/jpeg", kPicture)},
            {"/list.html", ok("text/html", articlePageBytes(u"list-zh.html"_s))},
            {"/api", ok("application/json", "{\"id\":42}")},
            {"/refuse", status("401 Unauthorized", "bad token")},
        });
        QVERIFY(m_site->start());
    }

    // An unknown option must end with code 1, apart from the codes 2 to 5 that failures() expects
    // from a repost that went wrong.
    void commandLine()
    {
        const Run help = runRepost({u"--help"_s});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith("usage: yjzz"));
        QCOMPARE(runRepost({u"--fast"_s}).exitCode, 1);
    }

    // The copy holds the headline, source, address, time and text, and the article's picture
    // saved byte for byte beside it; the page's logo outside the text is not taken. Each repost
    // of the day gets the next number.
    void copyWithPictures()
    {
        const QString url = m_site->url(u"/zwdt/t1.html"_s);
        writeCommand(url);
        // The delivered settings name no endpoint: nothing is posted.
        QVERIFY(QFile::copy(QStringLiteral(TARVIC_SOURCE_DIR "/dist/config/repost.xml"),
                            programDir() + u"config/repost.xml"_s));
        // Counting from here makes the later check a difference, so it holds whatever the server
        // had counted before.
        const int requests = m_site->requestCount();
        const Run run = runRepost({u"--no-window"_s});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(m_site->requestCount(), requests + 2); // the page and its picture
        QVERIFY2(QString::fromUtf8(run.out).contains(u"转载成功：我市召开城乡供水一体化工作推进会"_s), run.out.constData());

        const QString html = QString::fromUtf8(readFile(dayFolder() + u"1.html"_s));
        QVERIFY2(html.contains(u"<h1>我市召开城乡供水一体化工作推进会</h1>"_s), qPrintable(html));
        QVERIFY(html.contains(u"来源：127.0.0.1"_s));
        QVERIFY(html.contains(u"<a href=\""_s + url + u"\">"_s));
        for (const QString &paragraph : newsZhParagraphs())
            QVERIFY2(html.contains(u"<p>"_s + paragraph + u"</p>"_s), qPrintable(paragraph));
        QVERIFY(html.contains(u"<img src=\"1_files/1.jpg\""_s));
        QCOMPARE(readFile(dayFolder() + u"1_files/1.jpg"_s), kPicture);
        QCOMPARE(QDir(dayFolder() + u"1_files"_s).entryList(QDir::Files).size(), 1);
        // The picture's remote address must be gone from the copy, which has to show the local
        // file instead.
        QVERIFY(!html.contains(u"127.0.0.1:"_s + QString::number(QUrl(url).port()) + u"/images"_s));

        // The command file is not written again, so this also checks that the first run left it
        // usable.
        QCOMPARE(runRepost({u"--no-window"_s}).exitCode, 0);
        QVERIFY(QFile::exists(dayFolder() + u"2.html"_s));
    }

    // The endpoint receives the JSON with the sealed token opened; the token is not in the file in clear.
    void postsJsonWithToken()
    {
        // The input ends in a line break, yet the header checked below holds the token without it.
        // Sealing and posting are two processes that share the key only through the common
        // configuration folder.
        const Run seal = runRepost({u"--seal-token"_s}, "secret-token-7\n");
        QCOMPARE(seal.exitCode, 0);
        const QString sealed = QString::fromUtf8(seal.out).trimmed();
        QVERIFY2(sealed.startsWith(u"sbx1:"_s) && !sealed.contains(u"secret-token-7"_s), seal.out.constData());
        const QString url = m_site->url(u"/zwdt/t1.html"_s);
        writeCommand(url);
        writeEndpoint(m_site->url(u"/api"_s), sealed);

        const Run run = runRepost({u"--no-window"_s});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY2(run.out.contains("HTTP 200") && run.out.contains("{\"id\":42}"), run.out.constData());
        // The last request is the POST because the page and its picture are fetched before
        // anything is sent to the endpoint.
        const QByteArray request = m_site->lastRequest();
        QVERIFY2(request.startsWith("POST /api HTTP/1.1\r\n"), request.constData());
        QVERIFY(request.contains("\r\nAuthorization: Bearer secret-token-7\r\n"));
        // The JSON starts after the blank line that ends the headers; the 4 skips its two CR LF
        // pairs.
        const QJsonObject json = QJsonDocument::fromJson(request.mid(request.indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(json.value(u"title"_s).toString(), u"我市召开城乡供水一体化工作推进会"_s);
        QCOMPARE(json.value(u"source"_s).toString(), u"127.0.0.1"_s);
        QCOMPARE(json.value(u"url"_s).toString(), url);
        QVERIFY(!json.value(u"time"_s).toString().isEmpty());
        QCOMPARE(json.value(u"text"_s).toString(), newsZhParagraphs().join(u'\n'));
        const QString html = json.value(u"html"_s).toString();
        QVERIFY(html.contains(newsZhParagraphs().first()));
        // The receiver cannot reach the local copy's files: its pictures keep their own addresses.
        QVERIFY2(html.contains(m_site->url(u"/images/2024/0513/water.jpg"_s)), qPrintable(html));
    }

    // At most 20 pictures, each at most 10 MiB; what is no picture, or too big, is left out.
    void pictureLimits()
    {
        QString page = u"<html><head><title>图片新闻</title></head><body><div class=\"article\"><h1>图片新闻</h1>"_s;
        LocalHttpServer::Routes routes;
        // 24 pictures exceed the limit of 20. Number 2 is served as HTML and number 3 is one byte
        // over 10 MiB, so both kinds of rejection fall within the first 20.
        for (int i = 1; i <= 24; ++i) {
            page += u"<p>第%1段：今年以来，全市各部门认真落实各项部署，扎实推进重点工作，取得了明显成效，群众满意度不断提高。</p>"
                    u"<p><img src=\"/p/%1.png\"></p>"_s.arg(i);
            const QByteArray path = "/p/" + QByteArray::number(i) + ".png";
            if (i == 2)
                routes.insert(path, ok("text/html", "<html>not a picture</html>"));
            else if (i == 3)
                routes.insert(path, ok("image/png", QByteArray(10 * 1024 * 1024 + 1, 'x')));
            else
                routes.insert(path, ok("image/png", "PNG" + QByteArray::number(i)));
        }
        page += u"</div></body></html>"_s;
        routes.insert("/photos.html", ok("text/html; charset=utf-8", page.toUtf8()));
        LocalHttpServer site(routes);
        QVERIFY(site.start());
        writeCommand(site.url(u"/photos.html"_s));

        const Run run = runRepost({u"--no-window"_s});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // Only numbers 2 and 3 count as failed; 21 to 24 lie beyond the limit and are not
        // reported. Lost pictures do not make the repost fail.
        QVERIFY2(QString::fromUtf8(run.out).contains(u"2 张图片未能下载"_s), run.out.constData());
        const QStringList saved = QDir(dayFolder() + u"1_files"_s).entryList(QDir::Files, QDir::Name);
        // Rejected pictures use up places in the limit: 20 tried less 2 rejected leaves 18, and
        // number 21 does not move up.
        QCOMPARE(saved.size(), 18); // pictures 1 and 4 to 20
        QCOMPARE(readFile(dayFolder() + u"1_files/1.png"_s), QByteArray("PNG1"));
        // Saved files are numbered without gaps. After two rejections picture 4 becomes 2.png and
        // picture 20 becomes 18.png.
        QCOMPARE(readFile(dayFolder() + u"1_files/2.png"_s), QByteArray("PNG4"));
        QCOMPARE(readFile(dayFolder() + u"1_files/18.png"_s), QByteArray("PNG20"));
        const QString html = QString::fromUtf8(readFile(dayFolder() + u"1.html"_s));
        QCOMPARE(html.count(u"<img "_s), 18);
    }

    // The token never goes to an endpoint whose certificate is not trusted.
    void httpsEndpointChecksTheCertificate()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("Qt has no TLS backend here");
        const QString openssl = QStandardPaths::findExecutable(u"openssl"_s);
        if (openssl.isEmpty())
            QSKIP("no openssl program to make a throwaway certificate");
        QTemporaryDir dir;
        QProcess make;
        // The certificate names the loopback address the test connects to, so the host name
        // matches and only the unknown issuer is left to object to. The key has no passphrase, so
        // the server can load it directly.
        make.start(openssl, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                             u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"1"_s,
                             u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                             u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s,
                             dir.filePath(u"key.pem"_s), u"-out"_s, dir.filePath(u"cert.pem"_s)});
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);
        LocalHttpServer tls({{"/api", ok("application/json", "{}")}}, readFile(dir.filePath(u"cert.pem"_s)),
                            readFile(dir.filePath(u"key.pem"_s)));
        QVERIFY(tls.start());
        writeCommand(m_site->url(u"/zwdt/t1.html"_s));
        writeEndpoint(tls.url(u"/api"_s), u"plain-token"_s);

        const Run run = runRepost({u"--no-window"_s});
        QCOMPARE(run.exitCode, 5);
        QVERIFY2(QString::fromUtf8(run.err).contains(u"无法连接转载接口"_s), run.err.constData());
        // A count of zero shows that the connection ended before any HTTP request, and with it the
        // header carrying the token, was sent.
        QCOMPARE(tls.requestCount(), 0);
    }

    // The exit code tells the stage that failed: 2 for the command, 3 for fetching the page, 4 for
    // finding its text, 5 for posting. The copy is written before posting, so it exists only in
    // the rows with code 5.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("command"); // empty: no command file
        QTest::addColumn<QString>("endpoint");   // a path of the site, an address, or empty for none
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("copyWritten");
        QTest::addColumn<QString>("reason");

        // ARTICLE and SITE are placeholders. This function runs once, before init() starts the
        // server for each row, so the port is not known yet.
        const QByteArray article = "{url}ARTICLE{pic}xxx";
        QTest::newRow("no command file") << QByteArray() << QString() << 2 << false << u"temp/one.dat"_s;
        QTest::newRow("not a command") << QByteArray("http://a.cn/1.html") << QString() << 2 << false << u"格式"_s;
        QTest::newRow("no address") << QByteArray("{url}{pic}xxx") << QString() << 2 << false << u"没有文章地址"_s;
        QTest::newRow("not a web address") << QByteArray("{url}file:///etc/passwd{pic}xxx") << QString() << 2
                                           << false << u"不是 http"_s;
        QTest::newRow("page 404") << QByteArray("{url}SITE/gone.html{pic}xxx") << QString() << 3 << false
                                  << u"Not Found"_s;
        QTest::newRow("no article text") << QByteArray("{url}SITE/list.html{pic}xxx") << QString() << 4
                                         << false << u"页面中没有找到正文"_s;
        QTest::newRow("token refused") << article << u"/refuse"_s << 5 << true << u"HTTP 401）：bad token"_s;
        QTest::newRow("endpoint down") << article << u"DOWN"_s << 5 << true << u"无法连接转载接口"_s;
        // Plain http is accepted for the loopback endpoints of the other rows, but another host
        // needs https. The reason must therefore name https and not a failed connection.
        QTest::newRow("token in clear across the network")
            << article << u"http://example.invalid/api"_s << 5 << true << u"https"_s;
    }
    void failures()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, endpoint);
        QFETCH(bool, copyWritten);
        QFETCH(QString, reason);

        if (!command.isEmpty()) {
            command.replace("ARTICLE", m_site->url(u"/zwdt/t1.html"_s).toUtf8());
            // An empty path gives the bare server address, to which the row's own path is joined.
            command.replace("SITE", m_site->url(QString()).toUtf8());
            QVERIFY(writeFile(programDir() + u"temp/one.dat"_s, command));
        }
        // DOWN stands for a port with no listener, a leading slash for a path on this row's
        // server, and other text is used as a full address. An empty value leaves the settings
        // file out altogether.
        if (endpoint == u"DOWN")
            writeEndpoint(closedPortUrl(), u"plain-token"_s);
        else if (endpoint.startsWith(u'/'))
            writeEndpoint(m_site->url(endpoint), u"plain-token"_s);
        else if (!endpoint.isEmpty())
            writeEndpoint(endpoint, u"plain-token"_s);

        const Run run = runRepost({u"--no-window"_s});
        QTEST(run.exitCode, "exitCode");
        // The result is the last line; the log may come before it.
        const QString error = QString::fromUtf8(run.err).trimmed().section(u'\n', -1);
        QVERIFY2(error.startsWith(u"转载失败："_s) && error.contains(reason), run.err.constData());
        QCOMPARE(QFile::exists(dayFolder() + u"1.html"_s), copyWritten);
    }
};

QTEST_GUILESS_MAIN(TestYjzz)
#include "tst_yjzz.moc"
