/*
 * Runs the built extractor as a child process and checks its exit code, its output and the files
 * it leaves. It is started in three ways: with options for one saved page, with --batch over a
 * folder, and without arguments in a directory whose temp folder holds the command file. The batch
 * and exchange tests work in temporary directories of their own, so no run sees files of another.
 * In the exchange tests a local HTTP server supplies the pages. Expected texts are built from the
 * shared paragraph lists and encoded as each way of output demands.
 */
#include "articlepages.h"
#include "core/config/gbk.h"
#include "tests/crawl/localhttpserver.h"
#include "core/crawl/pagecharset.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace tarvic;

namespace {

struct Run {
    // Stays -1 when the program cannot be started, crashes or runs out of time. No row expects -1,
    // so such a run fails its comparison.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// fileSizeLimit >= 0: every write of the program beyond that size fails as on a full disk.
Run runExtractor(const QStringList &args, const QString &workingDir = {}, int fileSizeLimit = -1)
{
    // Being local, the process object kills a child that is still running when the function
    // returns after a timeout.
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    if (fileSizeLimit >= 0) {
        // The modifier runs in the child between fork and exec, so the test process keeps its own
        // limit. Both the ignored signal and the limit survive the exec.
        process.setChildProcessModifier([fileSizeLimit] {
            // SIGXFSZ would end the program by default. Once it is ignored, the write itself fails
            // with EFBIG, the error the "disk full" row looks for.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit changes; the hard one is passed back as it was read. With 0 the
            // first byte written to a regular file fails, while pipes are not limited, so the
            // error output still arrives.
            limit.rlim_cur = rlim_t(fileSizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(QStringLiteral(YJZZ1_PROGRAM), args);
    Run run;
    // waitForFinished() is also false for a program that never started, so one test covers a
    // failed start, the 60 s limit and, with exitStatus(), a crash.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    // The marker keeps a missing file apart from an empty one: batch() expects an empty list.txt,
    // and an absent file must not pass for it.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray ok(const QByteArray &contentType, const QByteArray &body)
{
    // The length counts bytes of the encoded body, so the body has to be in its final charset
    // before it gets here.
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray gbkNewsPage()
{
    // The page goes through Unicode, so its text still matches newsZhParagraphs() while its bytes
    // are GBK.
    return gbk::encode(decodePageText(articlePageBytes(u"news-zh.html"_s), {}));
}

} // namespace

class TestYjzz1 : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        // For exit code 0, "out" is the start of the expected output. For other codes it is not
        // compared, because the output must then be empty.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");

        QTest::newRow("help") << QStringList{u"--help"_s} << 0 << QByteArray("usage: yjzz1");
        QTest::newRow("unknown option") << QStringList{u"--fast"_s} << 1 << QByteArray();
        QTest::newRow("file without page") << QStringList{u"--file"_s} << 1 << QByteArray();
        // The page file is a valid one, so only the relative address can cause the 1.
        QTest::newRow("relative --url")
            << QStringList{u"--file"_s, articlePagePath(u"news-en.html"_s), u"--url"_s, u"a/b.html"_s}
            << 1 << QByteArray();
        QTest::newRow("missing page file")
            << QStringList{u"--file"_s, articlePagePath(u"none.html"_s)} << 2 << QByteArray();
        QTest::newRow("page without text")
            << QStringList{u"--file"_s, articlePagePath(u"list-zh.html"_s)} << 4 << QByteArray();
        QTest::newRow("missing batch folder")
            << QStringList{u"--batch"_s, articlePagePath(u"none"_s)} << 2 << QByteArray();
        QTest::newRow("saved page")
            << QStringList{u"--file"_s, articlePagePath(u"news-en.html"_s)} << 0
            << QString(newsEnParagraphs().join(u'\n') + u'\n').toUtf8();
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, out);
        const Run run = runExtractor(args);
        // QTEST fetches the expected value from the named column itself, which is why exitCode has
        // no QFETCH.
        QTEST(run.exitCode, "exitCode");
        if (run.exitCode == 0)
            QVERIFY2(run.out.startsWith(out), run.out.constData());
        else
            QVERIFY(run.out.isEmpty());
    }

    // Each page's charset is decided on its own; every text is UTF-8; a page without text still
    // gets its (empty) file, so no old text is mistaken for it.
    void batch()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray gbkPage = gbkNewsPage();
        const QByteArray englishPage = articlePageBytes(u"news-en.html"_s);
        const QByteArray listPage = articlePageBytes(u"list-zh.html"_s);
        QVERIFY(writeFile(dir.filePath(u"gov.html"_s), gbkPage));
        QVERIFY(writeFile(dir.filePath(u"story.html"_s), englishPage));
        QVERIFY(writeFile(dir.filePath(u"list.html"_s), listPage));
        QVERIFY(writeFile(dir.filePath(u"list.txt"_s), "old text"));
        // The .htm ending keeps this file out of the batch: it is missing from the count of 3 and
        // gets no notes.txt.
        QVERIFY(writeFile(dir.filePath(u"notes.htm"_s), englishPage));

        const Run run = runExtractor({u"--batch"_s, dir.path()});
        // A page without text does not fail a batch, although the same page given with --file ends
        // with 4.
        QCOMPARE(run.exitCode, 0);
        // The bytes are those of the page files as stored, GBK for gov.html. The comparison stops
        // before the seconds, which differ from run to run.
        const QByteArray summary = "pages: 3, bytes: "
            + QByteArray::number(gbkPage.size() + englishPage.size() + listPage.size()) + ", seconds: ";
        QVERIFY2(run.out.startsWith(summary), run.out.constData());
        QCOMPARE(readFile(dir.filePath(u"gov.txt"_s)), QString(newsZhParagraphs().join(u'\n') + u'\n').toUtf8());
        QCOMPARE(readFile(dir.filePath(u"story.txt"_s)), QString(newsEnParagraphs().join(u'\n') + u'\n').toUtf8());
        QCOMPARE(readFile(dir.filePath(u"list.txt"_s)), QByteArray());
        QVERIFY(!QFile::exists(dir.filePath(u"notes.txt"_s)));
    }

    // The station's exchange: temp/nei.txt (GBK address) in, temp/body.txt (GB18030, CR LF) out.
    // A body.txt left from the article read before never survives a run.
    void exchange_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("writeCommand");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("bodyWritten");
        QTest::addColumn<bool>("diskFull");

        QTest::newRow("article") << u"/zwdt/t1.html"_s << true << 0 << true << false;
        // The path is empty because no command file is written, so it is never used.
        QTest::newRow("no command file") << QString() << false << 2 << false << false;
        QTest::newRow("fetch fails") << u"/missing.html"_s << true << 3 << false << false;
        QTest::newRow("no text on the page") << u"/list.html"_s << true << 4 << false << false;
        // An empty body.txt would pass for an article without text.
        QTest::newRow("disk full") << u"/zwdt/t1.html"_s << true << 5 << false << true;
    }
    void exchange()
    {
        QFETCH(QString, path);
        QFETCH(bool, writeCommand);
        QFETCH(bool, bodyWritten);
        QFETCH(bool, diskFull);

        // The GBK page is served without a charset in its Content-Type, so the program has to find
        // it from the page. /missing.html is not among the served paths.
        LocalHttpServer server({{"/zwdt/t1.html", ok("text/html", gbkNewsPage())},
                                {"/list.html", ok("text/html", articlePageBytes(u"list-zh.html"_s))}});
        QVERIFY(server.start());
        QTemporaryDir programDir;
        QVERIFY(programDir.isValid());
        QVERIFY(QDir(programDir.path()).mkdir(u"temp"_s));
        const QString commandFile = programDir.filePath(u"temp/nei.txt"_s);
        const QString bodyFile = programDir.filePath(u"temp/body.txt"_s);
        QVERIFY(writeFile(bodyFile, gbk::encode(u"上一篇文章的正文"_s)));
        // The address ends with CR LF here but has no line end in exchangeJoinsPages(), so both
        // forms must be accepted.
        if (writeCommand)
            QVERIFY(writeFile(commandFile, gbk::encode(server.url(path)) + "\r\n"));

        // The limit of 0 binds the child alone; the command file and the old body are already on
        // disk.
        const Run run = runExtractor({}, programDir.path(), diskFull ? 0 : -1);
        QTEST(run.exitCode, "exitCode");
        if (!bodyWritten) {
            QVERIFY(!QFile::exists(bodyFile));
            QVERIFY(!run.err.isEmpty());
            if (diskFull)
                QVERIFY2(QString::fromLocal8Bit(run.err).contains(qt_error_string(EFBIG)), run.err.constData());
            return;
        }
        // Unlike the --file output, which ends with a line feed, the exchanged text has nothing
        // after its last paragraph.
        QCOMPARE(readFile(bodyFile), gbk::encode(newsZhParagraphs().join(u"\r\n"_s)));
    }

    // An article over two pages comes out as one text, the pages in order.
    void exchangeJoinsPages()
    {
        const QString first = u"市里今天召开会议，部署今年的防汛工作，要求各区县做好汛前检查，确保安全度汛。"_s;
        const QString second = u"会议还要求各部门加强值班值守，遇到险情及时上报，第一时间组织力量进行处置。"_s;
        const auto page = [](const QString &text, const QString &link) {
            return ok("text/html; charset=utf-8",
                      (u"<html><head><title>防汛会议</title></head><body><div><p>"_s + text + u"</p>"_s + link
                       + u"</div></body></html>"_s).toUtf8());
        };
        // The link is relative: s_2.html on /a/s.html leads to /a/s_2.html. The second page has no
        // link, which ends the chain.
        LocalHttpServer server({{"/a/s.html", page(first, u"<a href=\"s_2.html\">下一页</a>"_s)},
                                {"/a/s_2.html", page(second, QString())}});
        QVERIFY(server.start());
        QTemporaryDir programDir;
        QVERIFY(programDir.isValid());
        QVERIFY(QDir(programDir.path()).mkdir(u"temp"_s));
        QVERIFY(writeFile(programDir.filePath(u"temp/nei.txt"_s), gbk::encode(server.url(u"/a/s.html"_s))));
        const Run run = runExtractor({}, programDir.path());
        QCOMPARE(run.exitCode, 0);
        // The link's own words must not show up between the two paragraphs.
        QCOMPARE(readFile(programDir.filePath(u"temp/body.txt"_s)), gbk::encode(QString(first + u"\r\n"_s + second)));
    }
};

QTEST_GUILESS_MAIN(TestYjzz1)
#include "tst_yjzz1.moc"
