// tarvic-collect --export-opml and --import-opml on a program directory of its own.
#include "tests/config/configfixture.h"
#include "core/platform/pidfile.h"
#include "core/platform/processinfo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

const QString kTask = u"<config name=\"所有监控页面\">"
                      u"<node0 name=\"新闻\" data=\"no\">"
                      u"<node1 name=\"要闻\" data=\"yes\" value=\"http://a.example/rss.xml\" keyword=\"true\" feed=\"1\"/>"
                      u"<node1 name=\"北京\" data=\"yes\" value=\"http://c.example/\" cycle=\"30\" editor=\"甲\" "
                      u"area=\"true\" str_area=\"模板\" keyword=\"false\"/>"
                      u"</node0>"
                      u"</config>"_s;

struct Run {
    // -1 also stands for a run that timed out, and collect() gives -2 for a crash, so a comparison
    // with a real exit code fails in both cases.
    int code = -1;
    QString output;
};

} // namespace

// All slots share one temporary root, so each file written straight into it needs a name no other
// test uses (tree, again, one, out, bad), and each station gets a numbered folder.
class TestCollectOpml : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    int m_folders = 0;

    // A program directory with config/task.xml holding `task` (none when empty).
    QString station(const QString &task)
    {
        // The first call gives "1/", the second "2/". The trailing slash is part of the result,
        // because callers append "config/task.xml" directly to it.
        const QString dir = m_root.filePath(QString::number(++m_folders)) + u'/';
        if (!QDir().mkpath(dir + u"config"_s))
            qFatal("cannot make a program directory");
        if (!task.isEmpty())
            writeConfigXml(dir + u"config/task.xml"_s, task);
        return dir;
    }
    // Blocks until the program ends and returns stderr followed by stdout, so a check on the
    // output need not know which stream carried a message.
    static Run collect(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral(TARVIC_COLLECT_PATH), arguments);
        if (!process.waitForFinished(60000))
            return {-1, u"did not finish"_s};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
                QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput())};
    }

private slots:
    void exportedTreeMergesIntoAnotherStation()
    {
        const QString from = station(kTask);
        const QString file = m_root.filePath(u"tree.opml"_s);
        const Run exported = collect({u"--dir"_s, from, u"--export-opml"_s, file});
        QVERIFY2(exported.code == 0, qPrintable(exported.output));
        // The mark feed="1" of the task file has to come out as type="rss"; without it the import
        // could not restore the mark.
        QVERIFY(readBytes(file).contains("type=\"rss\" xmlUrl=\"http://a.example/rss.xml\""));

        // The folder 新闻 exists on both sides and 北京 differs in case of the address and in cycle
        // (60 against 30). Only 要闻 is new, hence 0 folders and 1 page in the message.
        const QString to = station(u"<config name=\"所有监控页面\"><node0 name=\"新闻\" data=\"no\">"
                                   u"<node1 name=\"北京\" data=\"yes\" value=\"HTTP://C.example/\" cycle=\"60\"/>"
                                   u"</node0><node0 name=\"本地\" data=\"no\"/></config>"_s);
        const Run imported = collect({u"--dir"_s, to, u"--import-opml"_s, file});
        QVERIFY2(imported.code == 0, qPrintable(imported.output));
        QVERIFY2(imported.output.contains(u"新增 0 个分类、1 个监控页"_s), qPrintable(imported.output));
        // The page already there keeps its own settings; the feed comes in with its mark and keeps its order.
        QCOMPARE(gbk::decode(readBytes(to + u"config/task.xml"_s)),
                 u"<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config name=\"所有监控页面\">\n"
                 u"\t<node0 name=\"新闻\" data=\"no\">\n"
                 u"\t\t<node1 name=\"北京\" data=\"yes\" value=\"HTTP://C.example/\" cycle=\"60\"/>\n"
                 u"\t\t<node1 name=\"要闻\" data=\"yes\" value=\"http://a.example/rss.xml\" keyword=\"true\" feed=\"1\"/>\n"
                 u"\t</node0>\n\t<node0 name=\"本地\" data=\"no\"/>\n</config>\n"_s);

        // Into a station without a task file: the whole tree, every attribute as it was.
        const QString fresh = station({});
        QCOMPARE(collect({u"--dir"_s, fresh, u"--import-opml"_s, file}).code, 0);
        const QString again = m_root.filePath(u"again.opml"_s);
        QCOMPARE(collect({u"--dir"_s, fresh, u"--export-opml"_s, again}).code, 0);
        // Comparing two exports byte for byte shows that import and export together lose nothing
        // the OPML file carries.
        QCOMPARE(readBytes(again), readBytes(file));
    }

    void importIsRefusedWhileTheDesktopProgramRuns()
    {
        const QString dir = station(kTask);
        const QByteArray before = readBytes(dir + u"config/task.xml"_s);
        const QString file = m_root.filePath(u"one.opml"_s);
        // The outline lies outside any folder, so it must arrive as a top-level node0 that is
        // itself a page.
        writeBytes(file, "<opml version=\"2.0\"><body><outline text=\"新\" type=\"rss\" xmlUrl=\"http://n.example/rss\"/></body></opml>");

        // The stand-in enters itself in run/TarvicYuqing.pid of its working directory, as the desktop program does.
        QProcess desktop;
        desktop.setWorkingDirectory(dir);
        desktop.start(QStringLiteral(TARVIC_STANDIN), {});
        QVERIFY(desktop.waitForStarted());
        QDeadlineTimer deadline(10000);
        // waitForStarted() only tells that the process was launched; its entry in the pid file
        // comes later, so the test polls for up to ten seconds before it relies on it.
        while (!programRuns(dir, u"TarvicYuqing.exe"_s) && !deadline.hasExpired())
            QTest::qWait(20);
        QVERIFY(programRuns(dir, u"TarvicYuqing.exe"_s));

        const Run refused = collect({u"--dir"_s, dir, u"--import-opml"_s, file});
        QCOMPARE(refused.code, 9);
        QVERIFY2(refused.output.contains(u"the desktop program of"_s), qPrintable(refused.output));
        QCOMPARE(readBytes(dir + u"config/task.xml"_s), before);
        // Reading the tree out does not touch it.
        QCOMPARE(collect({u"--dir"_s, dir, u"--export-opml"_s, m_root.filePath(u"out.opml"_s)}).code, 0);

        // kill() gives the process no chance to tidy up, so an entry it leaves behind must not
        // block the import that follows.
        desktop.kill();
        QVERIFY(desktop.waitForFinished());
        const Run imported = collect({u"--dir"_s, dir, u"--import-opml"_s, file});
        QVERIFY2(imported.code == 0, qPrintable(imported.output));
        QVERIFY(gbk::decode(readBytes(dir + u"config/task.xml"_s)).contains(u"<node0 name=\"新\" data=\"yes\" value=\"http://n.example/rss\""_s));
    }

    void badFileIsRefusedWithItsReasonAndTheTaskFileKept()
    {
        const QString dir = station(kTask);
        const QByteArray before = readBytes(dir + u"config/task.xml"_s);
        const QString file = m_root.filePath(u"bad.opml"_s);
        writeBytes(file, "<opml version=\"2.0\"><body><outline text=\"a\"></body></opml>");
        const Run refused = collect({u"--dir"_s, dir, u"--import-opml"_s, file});
        QCOMPARE(refused.code, 10);
        QVERIFY2(refused.output.contains(u"OPML 文件格式错误（第 1 行"_s), qPrintable(refused.output));
        QCOMPARE(readBytes(dir + u"config/task.xml"_s), before);
        // Combining the import with --once is wrong usage and gives 1, not the 10 of the same bad
        // file.
        QCOMPARE(collect({u"--dir"_s, dir, u"--import-opml"_s, file, u"--once"_s}).code, 1);
    }
};

QTEST_GUILESS_MAIN(TestCollectOpml)
#include "tst_collectopml.moc"
