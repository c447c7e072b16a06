/*
 * Drives the repost window inside this test process, with a local HTTP server as the web site.
 * Each data row names a page path. The test writes that path's address into the command file of a
 * temporary program folder, starts the window on the folder, and waits for its finished signal. It
 * then compares the exit code, the result label, the progress bar and the close button with the
 * row, so a success and a failure go through the same checks.
 */
#include "tests/article/articlepages.h"
#include "core/config/gbk.h"
#include "tests/crawl/localhttpserver.h"
#include "core/crawl/pagecharset.h"
#include "core/crawl/prowebcode.h"
#include "yjzz/repostjob.h"
#include "yjzz/repostwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvic;

namespace {

QByteArray ok(const QByteArray &contentType, const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

class TestRepostWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initialiseNetworkLibrary(); }

    // The window works off its thread, then shows the result and lets itself be closed.
    void showsTheResult_data()
    {
        // The exitCode column is never fetched into a variable: QTEST looks it up by name in the
        // current row.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("result");

        QTest::newRow("reposted") << u"/zwdt/t1.html"_s << 0 << u"转载成功：我市召开城乡供水一体化工作推进会"_s;
        QTest::newRow("page 404") << u"/gone.html"_s << 3 << u"转载失败：没有找到网页"_s;
    }
    void showsTheResult()
    {
        QFETCH(QString, path);
        QFETCH(QString, result);

        // This is the only route, so the address ending in /gone.html has no page behind it.
        LocalHttpServer site({{"/zwdt/t1.html", ok("text/html", gbk::encode(decodePageText(articlePageBytes(u"news-zh.html"_s), {})))}});
        QVERIFY(site.start());
        QTemporaryDir programDir;
        QVERIFY(programDir.isValid() && QDir(programDir.path()).mkpath(u"temp"_s));
        QFile command(programDir.filePath(u"temp/one.dat"_s));
        QVERIFY(command.open(QIODevice::WriteOnly));
        command.write(gbk::encode(QString(u"{url}"_s + site.url(path) + u"{pic}xxx"_s)));
        command.close();

        repost::RepostWindow window(programDir.path());
        window.show();
        auto *close = window.findChild<QPushButton *>(u"close"_s);
        QVERIFY(close && !close->isEnabled());
        QCOMPARE(window.exitCode(), -1);
        // The spy must be connected before start(), or an early signal would go unrecorded. wait()
        // runs the event loop and returns as soon as the signal comes, after 30 seconds at the
        // latest.
        QSignalSpy finished(&window, &repost::RepostWindow::finished);
        window.start();
        QVERIFY(finished.wait(30000));
        QTEST(finished.first().first().toInt(), "exitCode");
        QTEST(window.exitCode(), "exitCode");
        const QString shown = window.findChild<QLabel *>(u"result"_s)->text();
        QVERIFY2(shown.startsWith(result), qPrintable(shown));
        // The bar must be full after a failure too, as this check also runs for the 404 row.
        QCOMPARE(window.findChild<QProgressBar *>(u"progress"_s)->value(), 100);
        QVERIFY(close->isEnabled());
        // TARVIC_SCREENSHOT_DIR=folder keeps what the operator sees.
        QCoreApplication::processEvents(); // the layout follows the new texts
        if (const QString folder = qEnvironmentVariable("TARVIC_SCREENSHOT_DIR"); !folder.isEmpty())
            window.grab().save(folder + u"/repost-"_s + QString::fromLatin1(QTest::currentDataTag()) + u".png"_s);
    }
};

QTEST_MAIN(TestRepostWindow)
#include "tst_repostwindow.moc"
