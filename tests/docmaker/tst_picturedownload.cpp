// The document programs' picture download goes through the page fetcher: the bytes as sent,
// and the fetcher's size cap, deadline and reasons.

#include "tests/crawl/localhttpserver.h"
#include "docmaker/picturedownload.h"
#include "core/crawl/prowebcode.h"

#include <QElapsedTimer>
#include <QTest>

using namespace tarvic;
using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray reply(const QByteArray &body, const QByteArray &marker = {})
{
    return marker + "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Picture bytes with line feeds and carriage returns, which the page fetcher's line form would change.
const QByteArray kPicture = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n\n\r", 20) + QByteArray(300, '\n');

} // namespace

class TestPictureDownload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initialiseNetworkLibrary(); }

    void download_data()
    {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");

        QTest::newRow("bytes as sent") << reply(kPicture) << qint64(4096) << true << QString();
        QTest::newRow("over the size limit") << reply(kPicture) << qint64(100) << false
                                             << u"网页内容超过上限 [Response Too Large]"_s;
        // A byte every 100 ms never stalls the transfer: only the deadline ends it.
        QTest::newRow("a trickling server meets the deadline")
            << reply(kPicture, LocalHttpServer::TrickleMarker) << qint64(4096) << false
            << u"接收数据超时 [Transfer Too Slow]"_s;
        QTest::newRow("missing picture")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            << qint64(4096) << false << u"没有找到网页 [Not Found]"_s;
    }
    void download()
    {
        QFETCH(QByteArray, route);
        QFETCH(qint64, maxBytes);
        LocalHttpServer server({{"/p.png", route}});
        QVERIFY(server.start());
        QByteArray bytes = "left from before";
        QString error;
        QElapsedTimer timer;
        timer.start();
        const bool ok = docmaker::downloadPicture(server.url(u"/p.png"_s), maxBytes, &bytes, &error,
                                                  std::chrono::milliseconds(1500));
        QVERIFY2(timer.elapsed() < 10000, "the download outlived its deadline");
        QTEST(ok, "ok");
        QTEST(error, "error");
        QCOMPARE(bytes, ok ? kPicture : QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestPictureDownload)
#include "tst_picturedownload.moc"
