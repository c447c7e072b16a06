#include "yjzz/httptransfer.h"
#include "tests/crawl/localhttpserver.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::repost;

class TestHttpTransfer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("no_proxy", "127.0.0.1,localhost");
        initialiseNetworkLibrary();
    }

    // A picture server that trickles a byte now and then ends at the deadline, in the page
    // fetcher's words, and nothing of the picture is kept.
    void tricklingPictureEndsAtTheDeadline()
    {
        LocalHttpServer site({{"/p.jpg", QByteArray(LocalHttpServer::TrickleMarker)
                                             + "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 1000\r\n\r\n"
                                             + QByteArray(1000, 'x')}});
        QVERIFY(site.start());
        QElapsedTimer clock;
        clock.start();
        const HttpAnswer answer = getBytes(site.url(u"/p.jpg"_s), 10 * 1024 * 1024, std::chrono::milliseconds(1500));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!answer.transferred);
        QCOMPARE(answer.error, u"接收数据超时 [Transfer Too Slow]"_s);
        QVERIFY(answer.body.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHttpTransfer)
#include "tst_httptransfer.moc"
