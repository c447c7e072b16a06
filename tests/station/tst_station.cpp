#include "tests/collection/recordingobserver.h"
#include "core/station/station.h"
#include "tests/collection/stationfixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

QString pages(int count, const QString &prefix = u"p"_s)
{
    QString tree;
    tree.reserve(count * 64);
    for (int i = 0; i < count; ++i)
        tree += u"<node0 name=\"%1%2\" data=\"yes\" value=\"http://host/%2.htm\"/>"_s.arg(prefix).arg(i);
    return tree;
}

// CPU time of the whole process, every thread included.
double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

class TestStation : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::Station> m_files;
    testing::RecordingObserver m_observer;

    std::unique_ptr<Station> makeStation()
    {
        EngineOptions options;
        options.workerCount = 1;
        return std::make_unique<Station>(
            Station::Parts{m_files->configDir(), m_files->protector(), m_observer, nullptr, nullptr, options});
    }

private slots:
    void init() { m_files = std::make_unique<testing::Station>(); }

    void pagesAreCountedBesideTheTickAndOnlyWhenTheFileChanged()
    {
        m_files->setTaskFile(pages(30000));
        auto station = makeStation();
        QSignalSpy counted(station.get(), &Station::pageCountChanged);

        const double start = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        station->statusTick();
        QCOMPARE(counted.size(), 0); // the tick does not wait for the count
        QVERIFY(counted.wait(30000));
        const double firstCount = cpuSeconds() - start;
        const int countMs = int(clock.elapsed());
        QCOMPARE(counted.takeFirst().at(0).toInt(), 30000);

        // The file as it was: three ticks, each with time enough for a reading, together cost
        // less than one reading of it.
        const double idleStart = cpuSeconds();
        for (int i = 0; i < 3; ++i) {
            station->statusTick();
            QTest::qWait(2 * countMs + 50);
        }
        const double idle = cpuSeconds() - idleStart;
        QVERIFY2(idle < firstCount, qPrintable(u"%1 s for three ticks, %2 s for one count"_s.arg(idle).arg(firstCount)));
        QCOMPARE(counted.size(), 0);

        // A changed file is counted at the next tick.
        m_files->setTaskFile(pages(3, u"q"_s));
        station->statusTick();
        QVERIFY(counted.wait(30000));
        QCOMPARE(counted.takeFirst().at(0).toInt(), 3);

        // Asked for explicitly (the tree was edited), a count that came out the same is not told
        // again.
        station->refreshPageCount();
        QTest::qWait(200);
        QCOMPARE(counted.size(), 0);
    }

    void theTickTellsOnlyWhatChanged()
    {
        m_files->setTaskFile(pages(2));
        auto station = makeStation();
        QSignalSpy switches(station.get(), &Station::switchesChanged);
        QSignalSpy running(station.get(), &Station::runStateChanged);
        QSignalSpy ticked(station.get(), &Station::statusTicked);

        station->statusTick();
        station->statusTick();
        QCOMPARE(ticked.size(), 2);
        QCOMPARE(switches.size(), 1);
        QCOMPARE(running.size(), 1);
        QCOMPARE(running.last().at(0).toBool(), false);

        m_files->setSwitches(true, false);
        station->statusTick();
        QCOMPARE(switches.size(), 2);
        QCOMPARE(switches.last().at(0).value<CrawlSwitches>().showResult, true);

        // Started by the single pass, not by the station's switch: the next tick tells it, once.
        station->runSinglePass();
        station->statusTick();
        station->statusTick();
        QCOMPARE(running.size(), 2);
        QCOMPARE(running.last().at(0).toBool(), true);

        // The station's own switch always tells, and the tick then has nothing new.
        station->stopPeriodicRun();
        station->statusTick();
        QCOMPARE(running.size(), 3);
        QCOMPARE(running.last().at(0).toBool(), false);
        QCOMPARE(switches.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
