/*
 * Exercises the job queue on one thread and with two blocked workers, the pause that crawl flags
 * can cut short, and the order in which a title is cleaned. Each test builds its own queue, flags
 * or cleaner, so the tests can run in any order. The threaded ones start a blocking call through
 * std::async, give it 50 ms to reach its wait, change the shared object from the test thread and
 * then judge the future's result.
 */
#include "core/collection/crawlflags.h"
#include "core/collection/jobqueue.h"
#include "core/collection/titlecleaner.h"

#include <QElapsedTimer>
#include <QTest>

#include <future>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace std::chrono_literals;

namespace {
CrawlJob job(const QString &name)
{
    CrawlJob page;
    page.name = name;
    return page;
}
} // namespace

class TestJobQueue : public QObject {
    Q_OBJECT

private slots:
    void jobsLeaveInTheOrderTheyCame()
    {
        JobQueue queue;
        // Not in alphabetical order, so a queue that sorted by name would fail here.
        for (const char *name : {"b", "a", "c"})
            queue.push(job(QString::fromLatin1(name)));
        QCOMPARE(queue.size(), 3);
        QCOMPARE(queue.pop()->name, u"b"_s);
        QCOMPARE(queue.tryPop()->name, u"a"_s);
        QCOMPARE(queue.pop()->name, u"c"_s);
        // The queue is empty but still open: tryPop() returns at once, where pop() would block.
        QVERIFY(!queue.tryPop());
    }

    void clearDropsWaitingJobsAndSaysHowMany()
    {
        JobQueue queue;
        queue.push(job(u"a"_s));
        queue.push(job(u"b"_s));
        QCOMPARE(queue.clear(), 2);
        QCOMPARE(queue.size(), 0);
        // Clearing is not closing: a job pushed afterwards is accepted and handed out.
        queue.push(job(u"c"_s));
        QCOMPARE(queue.pop()->name, u"c"_s);
    }

    void aWaitingWorkerWakesForAJobAndForTheEnd()
    {
        JobQueue queue;
        auto first = std::async(std::launch::async, [&] { return queue.pop(); });
        auto second = std::async(std::launch::async, [&] { return queue.pop(); });
        QCOMPARE(first.wait_for(50ms), std::future_status::timeout); // nothing to take yet
        queue.push(job(u"one"_s));
        // Exactly one of the two waiting workers gets the job; close() releases the other.
        std::this_thread::sleep_for(50ms);
        // Only one job was pushed, so without close() one of the two get() calls below would never
        // return.
        queue.close();
        const auto a = first.get();
        const auto b = second.get();
        // Which worker wins is up to the scheduler, so the test counts results instead of naming
        // the winner.
        QCOMPARE(int(a.has_value()) + int(b.has_value()), 1);
        QCOMPARE((a ? a : b)->name, u"one"_s);
        QVERIFY(queue.isClosed());
        // A job pushed after close() is dropped, and pop() returns empty instead of blocking.
        queue.push(job(u"late"_s));
        QVERIFY(!queue.pop());
    }

    void pauseEndsAtOnceWhenCollectionIsSwitchedOff()
    {
        CrawlFlags flags;
        QVERIFY(!flags.pauseWhileCollecting(0ms)); // collection is off at start
        flags.setPeriodicRunActive(true);
        QVERIFY(flags.pauseWhileCollecting(0ms));
        // True means that the whole pause passed with collection still on.
        QVERIFY(flags.pauseWhileCollecting(20ms));

        QElapsedTimer clock;
        clock.start();
        auto pause = std::async(std::launch::async, [&] { return flags.pauseWhileCollecting(60s); });
        std::this_thread::sleep_for(50ms);
        flags.setPeriodicRunActive(false);
        QCOMPARE(pause.get(), false);
        // The limit lies far from both the 50 ms wake-up and the full 60 s, so a slow machine
        // still passes.
        QVERIFY2(clock.elapsed() < 30000, "the pause did not wake when collection went off");
    }

    void pauseEndsWhenTheEngineStops()
    {
        CrawlFlags flags;
        flags.setPeriodicRunActive(true);
        auto pause = std::async(std::launch::async, [&] { return flags.pauseWhileCollecting(60s); });
        std::this_thread::sleep_for(50ms);
        // Collection stays switched on, so only the stop request can make the pause return false.
        flags.requestStop();
        QCOMPARE(pause.wait_for(30s), std::future_status::ready);
        QCOMPARE(pause.get(), false);
        QVERIFY(flags.stopFlag().load());
    }

    void titlesAreCleanedBeforeTheRules_data()
    {
        QTest::addColumn<bool>("scan");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("quotes and line breaks") << false << u"他说'好'\"吗\"\r\n是"_s << u"他说好吗是"_s;
        QTest::newRow("job strings") << false << u"返回查看全部地区按最新回复时间含有?的内容>>标题"_s << u"标题"_s;
        QTest::newRow("scan keeps the job-only strings") << true << u"返回查看全部地区标题"_s << u"返回查看全部地区标题"_s;
        QTest::newRow("file name removed before the rules") << true << u"about:gongao101009.htm公告"_s << u"公告"_s;
        QTest::newRow("rules in file order") << false << u"新闻广告新闻"_s << u"资讯资讯"_s;
        // The quote goes first, giving gongao, which the rule turns into X; with the rules first,
        // gongao would remain.
        QTest::newRow("rule sees the cleaned title") << false << u"gong'ao"_s << u"X"_s;
        // 甲 becomes 乙, which the next rule in the list turns into 丙.
        QTest::newRow("a later rule acts on an earlier one's result") << true << u"甲"_s << u"丙"_s;
    }
    void titlesAreCleanedBeforeTheRules()
    {
        QFETCH(bool, scan);
        QFETCH(QString, title);
        QFETCH(QString, cleaned);
        const QList<ReplaceRule> rules{{u""_s, u"never"_s}, {u"新闻"_s, u"资讯"_s}, {u"广告"_s, u""_s}, {u"gongao"_s, u"X"_s}, {u"甲"_s, u"乙"_s}, {u"乙"_s, u"丙"_s}};
        const TitleCleaner cleaner(scan ? TitleCleaner::Kind::PageScan : TitleCleaner::Kind::PeriodicJob, rules);
        QCOMPARE(cleaner.clean(title), cleaned);
    }
};

QTEST_GUILESS_MAIN(TestJobQueue)
#include "tst_jobqueue.moc"
