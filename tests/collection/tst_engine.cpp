/*
 * Tests the engine that queues pages and hands them to worker threads: when a page falls due, in
 * which order jobs run, and how stopping, a raised error or the engine's end affects jobs that
 * wait or run. A test writes a task file, makes an engine and either fills the queue without
 * workers, to count it exactly, or starts workers and waits for signals and observer counts. A
 * long link pause serves to hold a job in a known place: it has sent its status text but handled
 * no link. Wall-clock times are passed in, so due times don't depend on the clock.
 */
#include "core/collection/collectionengine.h"
#include "localsite.h"
#include "core/config/oledate.h"
#include "core/crawl/prowebcode.h"
#include "recordingobserver.h"
#include "sitepages.h"
#include "stationfixture.h"
#include "core/config/xmldocument.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;
using namespace std::chrono_literals;

class TestEngine : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Station> m_station;
    std::unique_ptr<LocalSite> m_site;
    std::unique_ptr<RecordingObserver> m_observer;

    // The engine refers to the station's folder and the observer, so it must be gone before init()
    // replaces them; the tests keep it in a local variable for that.
    std::unique_ptr<CollectionEngine> engine(int workers, std::chrono::milliseconds pause = 0ms)
    {
        EngineOptions options;
        options.workerCount = workers;
        options.linkPause = pause;
        return std::make_unique<CollectionEngine>(m_station->configDir(), m_station->protector(), *m_observer, options);
    }
    QString pageElement(int depth, const QString &name, const QString &path, const QString &extra = {})
    {
        // The depth goes in first and the three texts in one call, so a percent sign in a name or
        // address isn't taken for a placeholder. data="yes" marks a page to crawl, while the tests
        // write "no" for a mere group.
        return u"<node%1 name=\"%2\" data=\"yes\" value=\"%3\" editor=\"编辑\" %4/>"_s.arg(depth).arg(name, m_site->url(path), extra);
    }
    QByteArray oneLinkPage(const QString &tag)
    {
        // The tag goes into both address and title: a gives a.htm and a title ending in a, so
        // pages made with different tags don't yield the same row.
        return utf8Page({{tag + u".htm"_s, u"关于做好近期重点工作的通知"_s + tag}});
    }

private slots:
    void initTestCase()
    {
        initialiseXmlLibrary();
        initialiseNetworkLibrary();
    }

    void init()
    {
        m_station = std::make_unique<Station>();
        m_site = std::make_unique<LocalSite>();
        m_observer = std::make_unique<RecordingObserver>();
    }

    void schedulerQueuesByWholeMinutesStrictlyAboveTheCycle()
    {
        const QDateTime t0(QDate(2026, 5, 13), QTime(10, 30, 0));
        // Gives a lasttime relative to t0: at(-59) is 59 seconds earlier, still short of a whole
        // minute.
        const auto at = [&](int seconds) { return oledate::format(t0.addSecs(seconds)); };
        m_station->setTaskFile(u"<node0 name=\"分类\" data=\"no\">"_s
                               + pageElement(1, u"每分钟"_s, u"/none"_s, u"cycle=\"0\" lasttime=\"%1\""_s.arg(at(-59)))
                               + pageElement(1, u"半小时"_s, u"/none"_s, u"cycle=\"30\" lasttime=\"%1\""_s.arg(at(-30 * 60 - 59)))
                               + pageElement(1, u"坏时间"_s, u"/none"_s, u"cycle=\"600\" lasttime=\"昨天\""_s)
                               + u"</node0>"_s);
        auto collection = engine(1);
        // The tick works on the table in memory and not on the file, so the pages are loaded
        // first.
        loadPageTable(m_station->configDir().taskFile(), collection->pageTable());

        // At t0 the first page has waited 59 s, which is 0 whole minutes and not above 0; the
        // second 30 min 59 s, which is 30 and not above 30. The unreadable time makes its page due
        // despite the cycle of 600.
        collection->schedulerTick(t0); // only the unreadable lasttime is due
        QCOMPARE(collection->queuedJobs(), 1);
        // The time is moved on when the page is queued, not when its job ends. Without that each
        // following tick would queue it again.
        QCOMPARE(collection->pageTable().find(u"坏时间"_s)->lasttime, oledate::fromDateTime(t0));
        collection->schedulerTick(t0.addSecs(1)); // a whole minute and 31 whole minutes
        QCOMPARE(collection->queuedJobs(), 3);
        collection->schedulerTick(t0.addSecs(15)); // nothing is due 14 s after being queued
        QCOMPARE(collection->queuedJobs(), 3);
        // The first page was queued at second 1, so 60 s have passed: 1 whole minute, above 0. The
        // other two are at 1 minute against 30 and 600.
        collection->schedulerTick(t0.addSecs(61)); // cycle 0: again a whole minute later
        QCOMPARE(collection->queuedJobs(), 4);
        QCOMPARE(collection->pageTable().find(u"半小时"_s)->lasttime, oledate::fromDateTime(t0.addSecs(1)));

        // The queue is first in, first out; within a tick pages go in the table's (GBK) order.
        collection->startWorkers();
        QTRY_COMPARE_WITH_TIMEOUT(m_observer->finishedCount(), 4, 30000);
        // Both pages of the second tick were listed in the file with 每分钟 first, but 半 comes before
        // 每 in GBK, so 半小时 runs first.
        QCOMPARE(m_observer->statusList(),
                 (QStringList{u"坏时间.."_s, u"半小时.."_s, u"每分钟.."_s, u"每分钟.."_s}));
    }

    void stoppingCollectionDropsWaitingJobsAndEndsTheRunningOne_data()
    {
        QTest::addColumn<bool>("workersOnly");
        QTest::newRow("collection off") << false;
        // The window's close stops the workers alone; the dropped jobs must not count as running.
        QTest::newRow("workers stopped") << true;
    }

    void stoppingCollectionDropsWaitingJobsAndEndsTheRunningOne()
    {
        QFETCH(bool, workersOnly);
        m_site->set(u"/a"_s, page(utf8Page({{u"1.htm"_s, u"关于做好近期重点工作的通知一"_s},
                                            {u"2.htm"_s, u"关于做好近期重点工作的通知二"_s}})));
        m_station->setTaskFile(pageElement(0, u"A"_s, u"/a"_s) + pageElement(0, u"B"_s, u"/b"_s)
                               + pageElement(0, u"C"_s, u"/c"_s));
        // A single worker with a pause of 60 s holds A before its first link, which leaves B and C
        // waiting in the queue.
        auto collection = engine(1, 60s);
        QSignalSpy idle(collection.get(), &CollectionEngine::becameIdle);
        collection->startWorkers();
        collection->runSinglePass();
        QTRY_COMPARE_WITH_TIMEOUT(m_observer->statusList(), QStringList{u"A.."_s}, 20000);
        QTRY_COMPARE(collection->runningJobs(), 1);
        QCOMPARE(collection->queuedJobs(), 2);

        if (workersOnly)
            collection->stopWorkers();
        else
            collection->stopPeriodicRun();
        QCOMPARE(collection->queuedJobs(), 0);
        // The limit of 20 s is shorter than the pause, so the signal can come in time only if
        // stopping wakes the sleeping job.
        QVERIFY(idle.wait(20000)); // A left its 60 s pause at once
        QCOMPARE(collection->runningJobs(), 0);
        QCOMPARE(m_site->requests(u"/b"_s) + m_site->requests(u"/c"_s), 0);
        // No step at all: the pause comes before the first link, and the woken job leaves without
        // handling it.
        QCOMPARE(m_observer->stepCount(), 0);
        // Stopping the workers leaves the periodic run marked as active; stopping the run clears
        // it.
        QCOMPARE(collection->isPeriodicRunActive(), workersOnly);
    }

    void aStoppedEngineTakesNoJobAndStaysIdle()
    {
        // A scheduler tick may still come between the window's close and the end of collection.
        m_station->setTaskFile(pageElement(0, u"A"_s, u"/a"_s) + pageElement(0, u"B"_s, u"/b"_s));
        auto collection = engine(1);
        collection->startWorkers();
        collection->stopWorkers();
        loadPageTable(m_station->configDir().taskFile(), collection->pageTable());
        QSignalSpy idle(collection.get(), &CollectionEngine::becameIdle);
        // Jobs refused by a stopped engine must still lead to the idle signal, or a caller waiting
        // for it would never go on. wait() counts only signals that arrive after it has begun, so
        // this one comes through the event loop.
        collection->queueAllPages();
        QCOMPARE(collection->queuedJobs(), 0);
        QCOMPARE(collection->runningJobs(), 0);
        QVERIFY(idle.wait(5000));
        QCOMPARE(m_site->requests(u"/a"_s) + m_site->requests(u"/b"_s), 0);
    }

    void startingAgainEmptiesTheQueue()
    {
        m_station->setTaskFile(pageElement(0, u"A"_s, u"/a"_s) + pageElement(0, u"B"_s, u"/b"_s));
        auto collection = engine(1);
        loadPageTable(m_station->configDir().taskFile(), collection->pageTable());
        // No workers have been started, so both jobs stay in the queue until the periodic run
        // begins.
        collection->queueAllPages();
        QCOMPARE(collection->queuedJobs(), 2);
        collection->startPeriodicRun();
        QVERIFY(collection->isPeriodicRunActive());
        QCOMPARE(collection->queuedJobs(), 0);
        // Only the queue is emptied; the page table still holds both pages.
        QCOMPARE(int(collection->pageTable().size()), 2);
    }

    void aJobThatRaisesIsDroppedAndTheWorkerGoesOn()
    {
        for (const QString &tag : {u"a"_s, u"b"_s, u"c"_s})
            m_site->set(u"/"_s + tag, page(oneLinkPage(tag)));
        m_station->setTaskFile(pageElement(0, u"A"_s, u"/a"_s) + pageElement(0, u"B"_s, u"/b"_s)
                               + pageElement(0, u"C"_s, u"/c"_s));
        // The observer raises when it gets this status text, which the job sends before fetching;
        // that is why /b is never requested.
        m_observer->raiseFor = {u"B.."_s};
        auto collection = engine(1);
        QSignalSpy idle(collection.get(), &CollectionEngine::becameIdle);
        collection->startWorkers();
        collection->runSinglePass();
        QVERIFY(idle.wait(30000));
        QCOMPARE(m_site->requests(u"/b"_s), 0);
        // There is only one worker, so a request for C shows that the same thread survived the
        // error in B.
        QCOMPARE(m_site->requests(u"/c"_s), 1);
        QCOMPARE(m_station->rows().size(), 2);
    }

    void twentyWorkersCollectAtOnceAndEndWithTheEngine()
    {
        QString tree;
        // Five pages more than there are workers, so the queue can be seen to hold the rest: 25 -
        // 20 = 5.
        for (int i = 0; i < 25; ++i) {
            const QString tag = u"p%1"_s.arg(i);
            m_site->set(u"/"_s + tag, page(oneLinkPage(tag)));
            tree += pageElement(0, tag, u"/"_s + tag);
        }
        m_station->setTaskFile(tree);
        auto collection = engine(EngineOptions{}.workerCount, 10min);
        QCOMPARE(EngineOptions{}.workerCount, 20);
        collection->startWorkers();
        collection->runSinglePass();
        QTRY_COMPARE_WITH_TIMEOUT(collection->runningJobs(), 20, 30000);
        QCOMPARE(collection->queuedJobs(), 5);
        // Every job sits in its long pause; the engine's end wakes them and waits for them.
        collection.reset();
        // Twenty and not 25: the waiting jobs are dropped, while the running ones have ended
        // before reset() returns, well short of their ten minutes.
        QCOMPARE(m_observer->finishedCount(), 20);
        QCOMPARE(m_observer->stepCount(), 0);
    }

    void stoppingReportsIdleOnceTheRunningJobsHaveEnded()
    {
        // The desktop program's exit waits for this signal before it leaves the jobs behind.
        m_site->set(u"/a"_s, page(oneLinkPage(u"a"_s)));
        m_site->set(u"/b"_s, page(oneLinkPage(u"b"_s)));
        m_station->setTaskFile(pageElement(0, u"A"_s, u"/a"_s) + pageElement(0, u"B"_s, u"/b"_s));
        auto collection = engine(2, 10min);
        QSignalSpy idle(collection.get(), &CollectionEngine::becameIdle);
        collection->startWorkers();
        collection->runSinglePass();
        // Both jobs must be in their pause first, otherwise the stop might come before one of them
        // had started.
        QTRY_COMPARE_WITH_TIMEOUT(collection->runningJobs(), 2, 30000);
        collection->stopPeriodicRun();
        collection->stopWorkers();
        QVERIFY(idle.wait(10000));
        QCOMPARE(collection->runningJobs(), 0);
        QCOMPARE(m_observer->finishedCount(), 2);
    }

    void aPageDeeperThanTheFourthLevelIsNeverCrawled()
    {
        m_site->set(u"/p3"_s, page(oneLinkPage(u"p3"_s)));
        m_site->set(u"/deep"_s, page(oneLinkPage(u"deep"_s)));
        // Levels count from node0, so node3 is the fourth and the page in node4 is too deep. The
        // page beside it in node3 shows that the branch itself is still read.
        m_station->setTaskFile(u"<node0 name=\"一\" data=\"no\"><node1 name=\"二\" data=\"no\"><node2 name=\"三\" data=\"no\">"
                               "<node3 name=\"四\" data=\"no\">"_s
                               + pageElement(4, u"深页"_s, u"/deep"_s) + u"</node3>"_s + pageElement(3, u"第四层"_s, u"/p3"_s)
                               + u"</node2></node1></node0>"_s);
        auto collection = engine(2);
        QSignalSpy idle(collection.get(), &CollectionEngine::becameIdle);
        collection->startWorkers();
        collection->runSinglePass();
        QVERIFY(idle.wait(30000));
        QCOMPARE(m_site->requests(u"/p3"_s), 1);
        QCOMPARE(m_site->requests(u"/deep"_s), 0);
        const auto rows = m_station->rows();
        QCOMPARE(rows.size(), 1);
        // The group names from the top down and the page's own name are joined by {+}.
        QCOMPARE(rows[0].at(u"topclass"_s), u"一{+}二{+}三{+}第四层"_s);
    }

    void statusTickRefreshesTheSwitchesAndBacksUpTheTaskFile()
    {
        m_station->setSwitches(true, false);
        m_station->setTaskFile(pageElement(0, u"A"_s, u"/a"_s));
        auto collection = engine(1);
        QCOMPARE(collection->switches().showResult, true); // read before the first job
        m_station->setSwitches(false, true);
        // Writing the file alone changes nothing: the engine keeps the switches it has read until
        // the next status tick.
        QCOMPARE(collection->switches().showResult, true);

        const QDateTime now(QDate(2026, 5, 13), QTime(10, 30, 0));
        QCOMPARE(collection->statusTick(now), BackupOutcome::Skipped); // no dingshi_save.xml
        // The switches are read again even though the backup in the same tick is skipped.
        QCOMPARE(collection->switches().showResult, false);
        QCOMPARE(collection->switches().useKeyword, true);

        QVERIFY(QDir().mkpath(m_station->path() + u"backup"_s));
        // The last backup lies 90 minutes before the tick, so one is due. The copy is named after
        // the time of the tick: 26-05-13 10:30:00 gives 260513103000.
        writeConfigXml(m_station->configDir().backupSettingsFile(),
                       u"<config><save cycle=\"1\" path=\"backup\" lasttime=\"26-05-13 09:00:00\"/></config>"_s);
        QCOMPARE(collection->statusTick(now), BackupOutcome::Copied);
        QVERIFY(QFile::exists(m_station->path() + u"backup/260513103000.xml"_s));
        // Five seconds later nothing is due, so the first copy must have moved the last backup
        // time on.
        QCOMPARE(collection->statusTick(now.addSecs(5)), BackupOutcome::NotDue);
    }

    void scanningAPageByNameRunsOnItsOwnThread()
    {
        m_site->set(u"/s"_s, page(oneLinkPage(u"s"_s)));
        m_station->setTaskFile(u"<node0 name=\"类\" data=\"no\">"_s + pageElement(1, u"目标"_s, u"/s"_s) + u"</node0>"_s);
        auto collection = engine(1, 10min); // no worker runs; the scan has no pause
        // An unknown name is refused by the return value, and no scan starts.
        QVERIFY(!collection->scanPage(u"没有"_s));
        QSignalSpy finished(collection.get(), &CollectionEngine::scanFinished);
        // The test loads no page table itself; the engine has to find the page, and its group for
        // topclass, from the task file.
        QVERIFY(collection->scanPage(u"目标"_s));
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toString(), u"目标"_s);
        const auto rows = m_station->rows();
        QCOMPARE(rows.size(), 1);
        // A scan stores the scheme along with the host, where a worker's job stores the host
        // alone.
        QCOMPARE(rows[0].at(u"befrom"_s), u"http://"_s + m_site->host());
        QCOMPARE(rows[0].at(u"topclass"_s), u"类{+}目标"_s);
        QCOMPARE(m_observer->previews.size(), 1); // show_result is off in the fixture
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
