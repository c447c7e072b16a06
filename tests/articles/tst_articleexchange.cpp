#include "core/companions/articleexchange.h"
#include "core/exchange/documentcommands.h"
#include "core/companions/articletextextraction.h"
#include "extractorfixture.h"
#include "core/config/gbk.h"
#include "core/platform/processinfo.h"
#include "core/companions/sharelinks.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;
using namespace std::chrono_literals;

class TestArticleExchange : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends with a slash because the fixture and the tests append file names to it directly.
    QString programDir() const { return m_dir->path() + u'/'; }
    QString tempFile(const QString &name) const { return programDir() + u"temp/"_s + name; }

private slots:
    // Runs before each test and each data row. Replacing the old QTemporaryDir deletes its folder,
    // so no body.txt or process id is carried over.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        installExtractorStandIn(programDir());
    }

    void repostCommandIsTheMarkedAddressInTheChineseCodePage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << u"http://a.cn/1.html"_s << QByteArray("{url}http://a.cn/1.html{pic}xxx");
        QTest::newRow("query kept as it is") << u"http://a.cn/?a=1&b=#x"_s
                                             << QByteArray("{url}http://a.cn/?a=1&b=#x{pic}xxx");
        // Only the two Chinese characters change, to two bytes each: D0 C2 and CE C5. The ASCII
        // part stays as it is, without percent encoding.
        QTest::newRow("chinese address") << u"http://a.cn/新闻"_s
                                         << QByteArray("{url}http://a.cn/\xD0\xC2\xCE\xC5{pic}xxx");
    }
    void repostCommandIsTheMarkedAddressInTheChineseCodePage()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, bytes);
        QCOMPARE(repostCommand(url), bytes);
    }

    void aCommandFileReplacesALongerOneWholeAndAMissingFolderIsAnError()
    {
        const ArticleExchangeFiles files(programDir());
        // The new command is 26 bytes long; without truncation 174 of the old z bytes would follow
        // it.
        writeBytes(files.repostFile(), QByteArray(200, 'z'));
        QString error;
        QVERIFY(writeCommandFile(files.repostFile(), repostCommand(u"http://a.cn/1"), &error));
        QCOMPARE(readBytes(files.repostFile()), QByteArray("{url}http://a.cn/1{pic}xxx"));

        // With the folder gone the write has to fail with a message, and it must not create the
        // folder again.
        QVERIFY(QDir(files.folder()).removeRecursively());
        QVERIFY(!writeCommandFile(files.repostFile(), repostCommand(u"http://a.cn/1"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(files.folder()));
    }

    void theExtractorGetsTheAddressAndItsTextComesBack()
    {
        const QString address = u"http://a.cn/新闻/1.html"_s;
        const ArticleTextResult result = ArticleTextExtraction(programDir()).run(address);
        QVERIFY2(result.ok, qPrintable(result.failure));
        // The file holds the bare address, with no line end after it.
        QCOMPARE(readBytes(tempFile(u"nei.txt"_s)), gbk::encode(address));
        QCOMPARE(result.text, u"第一段："_s + address + u"\r\n第二段，完。"_s);
    }

    void theTextEndsAtANulByte()
    {
        const ArticleTextResult result = ArticleTextExtraction(programDir()).run(u"http://a.cn/nul"_s);
        QVERIFY(result.ok);
        QCOMPARE(result.text, u"前半"_s);
    }

    void aFailedExtractionGivesItsReasonAndNeverAnOlderText_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("reason");
        QTest::newRow("writes nothing") << u"http://a.cn/silent"_s << QString() << u"没有写出 temp/body.txt"_s;
        // The file exists but holds just spaces and line ends, which counts as no text.
        QTest::newRow("writes white space") << u"http://a.cn/empty"_s << QString() << u"提取结果为空"_s;
        QTest::newRow("crashes") << u"http://a.cn/crash"_s << QString() << u"异常终止"_s;
        QTest::newRow("no extractor") << u"http://a.cn/1"_s << u"no program"_s << u"找不到提取程序 yjzz1"_s;
        QTest::newRow("no exchange folder") << u"http://a.cn/1"_s << u"no folder"_s << u"无法写入 temp/nei.txt"_s;
    }
    void aFailedExtractionGivesItsReasonAndNeverAnOlderText()
    {
        QFETCH(QString, address);
        QFETCH(QString, setUp);
        QFETCH(QString, reason);
        // What the article read before left behind.
        writeBytes(tempFile(u"body.txt"_s), gbk::encode(u"上一篇的正文"));
        if (setUp == u"no program")
            QVERIFY(QFile::remove(programDir() + u"yjzz1"_s));
        if (setUp == u"no folder")
            QVERIFY(QDir(programDir() + u"temp"_s).removeRecursively());

        // The folder is changed before this call, so each failure arises inside run() and must
        // come back as a reason.
        const ArticleTextResult result = ArticleTextExtraction(programDir()).run(address);
        QVERIFY(!result.ok);
        QVERIFY2(result.failure.contains(reason), qPrintable(result.failure));
        QVERIFY(result.text.isEmpty());
    }

    void anExtractorThatDoesNotEndInTimeIsEndedAndReported()
    {
        QElapsedTimer clock;
        clock.start();
        const ArticleTextResult result = ArticleTextExtraction(programDir(), 500ms).run(u"http://a.cn/slow"_s);
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(!result.ok);
        QVERIFY2(result.failure.contains(u"0.5 秒内没有结束"_s), qPrintable(result.failure));
        const qint64 pid = readBytes(tempFile(u"standin.pid"_s)).toLongLong();
        QVERIFY(pid > 1);
        QVERIFY(!processinfo::isRunning(pid));
    }

    void shareAddressesCarryTheTextAsQueryValues_data()
    {
        QTest::addColumn<bool>("tencent");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("address");
        // The number signs around the tag are encoded as %23; a bare one would begin the fragment
        // and cut off the query.
        const QString tag = u"%23Tarvic%E8%88%86%E6%83%85PUSH%23"_s;
        QTest::newRow("sina: the address follows the title") << false << u"Title"_s << u"http://a.cn/1"_s
            << u"https://s/share?title="_s + tag + u"Titlehttp%3A%2F%2Fa.cn%2F1&appkey=K"_s;
        QTest::newRow("tencent: the address is its own value") << true << u"Title"_s << u"http://a.cn/1"_s
            << u"https://s/share?title="_s + tag + u"Title&url=http%3A%2F%2Fa.cn%2F1&appkey=K"_s;
        // "A&B #1" has to become "A%26B%20%231". Left bare, the ampersand would start another
        // query value.
        QTest::newRow("number sign and ampersand stay in the text")
            << false << u"A&B #1 新闻"_s << u"http://a.cn/?x=1&y=2#top"_s
            << u"https://s/share?title="_s + tag
                + u"A%26B%20%231%20%E6%96%B0%E9%97%BBhttp%3A%2F%2Fa.cn%2F%3Fx%3D1%26y%3D2%23top&appkey=K"_s;
    }
    void shareAddressesCarryTheTextAsQueryValues()
    {
        QFETCH(bool, tencent);
        QFETCH(QString, title);
        QFETCH(QString, url);
        QFETCH(QString, address);
        // The encoded text goes between these two parts, so the base ends with "title=" and the
        // suffix brings its own ampersand.
        const ShareService service{u"https://s/share?title="_s, u"&appkey=K"_s};
        QCOMPARE(tencent ? tencentShareAddress(service, title, url) : sinaShareAddress(service, title, url), address);
    }

    void theDeliveredShareFileOffersSinaOnly()
    {
        // The new program folder has no config folder, and QFile::copy() does not create one.
        QDir().mkpath(programDir() + u"config"_s);
        QVERIFY(QFile::copy(QStringLiteral(TARVIC_SOURCE_DIR "/dist/config/share.xml"),
                            programDir() + u"config/share.xml"_s));
        const ShareSettings delivered = readShareSettings(ConfigDir(programDir()));
        QVERIFY(delivered.sina.base.startsWith(u"https://service.weibo.com/share/share.php?"_s));
        QVERIFY(delivered.sina.base.endsWith(u"title="_s));
        QVERIFY(!delivered.tencent.isOffered());

        // Without the file both services count as not offered, rather than keeping the addresses
        // read before.
        QVERIFY(QFile::remove(programDir() + u"config/share.xml"_s));
        const ShareSettings missing = readShareSettings(ConfigDir(programDir()));
        QVERIFY(!missing.sina.isOffered() && !missing.tencent.isOffered());
    }
};

QTEST_GUILESS_MAIN(TestArticleExchange)
#include "tst_articleexchange.moc"
