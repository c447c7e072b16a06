/*
 * Checks how a page's fetch history becomes a state such as 失败, 无链接 or 停滞, and how the record
 * behind it is stored and printed. replay() folds short pass texts through recordPass into one
 * SourceHealth, which the state tests hand to judgeHealth together with a chosen report time. The
 * database test sends the same passes through SourceHealthStore, compares the stored record with
 * replay()'s, and then lets two threads write to one record. The report test joins records to a
 * page table and reads the TSV, text and CSV output. Pass and report times are counted from
 * kStart, not read from the clock.
 */
#include "core/store/contentstore.h"
#include "core/health/healthreport.h"
#include "core/health/healthstore.h"
#include "core/health/sourcehealth.h"
#include "tests/store/storefixture.h"

#include <QTest>

#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;

namespace {

// Fixed and in UTC, where a day is 24 hours all year, so the exact limits in days checked below
// cannot shift with the machine's time zone.
const QDateTime kStart = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
const QString kUrl = u"http://news.example.cn/list.htm"_s;

// "20+3" a pass that found 20 links and stored 3 new rows, "20" one without new rows, "F" a
// failed fetch; passes an hour apart.
SourceHealth replay(const QStringList &passes, QDateTime *last = nullptr)
{
    // An empty list returns this default record and leaves *last untouched, so the caller must
    // give it a value first.
    SourceHealth health;
    QDateTime at = kStart;
    for (const QString &pass : passes) {
        PassOutcome outcome;
        outcome.at = at;
        if (pass == u"F"_s) {
            outcome.result = u"没有找到网页 [Not Found]"_s;
        } else {
            outcome.fetched = true;
            outcome.result = u"200"_s;
            // Split at the plus sign, "20+3" gives 20 links and 3 rows. "20" has no second part,
            // and toInt() turns the empty text into 0 rows.
            outcome.linksFound = pass.section(u'+', 0, 0).toInt();
            outcome.rowsNew = pass.section(u'+', 1, 1).toInt();
        }
        // Each pass builds on the record left by the ones before it, so order matters: F, F, 20+1
        // ends with no failures in a row, while 20+1, F, F ends with two.
        health = recordPass(health, u"要闻"_s, kUrl, outcome);
        if (last)
            *last = at;
        at = at.addSecs(3600);
    }
    return health;
}

QStringList repeated(const QString &pass, int times)
{
    QStringList passes;
    for (int i = 0; i < times; ++i)
        passes.append(pass);
    return passes;
}

} // namespace

class TestSourceHealth : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object; the global.xml test takes its file path from here.
    Stations m_stations;

private slots:
    void initTestCase()
    {
        // Qt Test runs initTestCase first, and a failed check in it keeps the other tests from
        // running.
        QVERIFY(m_stations.isValid());
        warnWhenPgsqlIsSkipped();
    }

    void stateAfterPasses_data()
    {
        QTest::addColumn<QStringList>("passes");
        QTest::addColumn<int>("daysLater"); // the report's time after the last pass
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("reason"); // a part of it

        // Five passes of 20 links are the fewest here that give a usual count; the row with four
        // shows that one fewer gives none.
        const QStringList healthy = repeated(u"20+2"_s, 5);
        QTest::newRow("never fetched") << QStringList{} << 0 << u"未运行"_s << u"从未采集"_s;
        // The state stays 正常 after a single failure, but the reason already names it. The state
        // changes at the second failure in a row.
        QTest::newRow("one failure is not yet failing") << QStringList{u"20+1"_s, u"F"_s} << 0 << u"正常"_s
                                                        << u"上次失败：没有找到网页 [Not Found]"_s;
        QTest::newRow("two failures in a row") << QStringList{u"20+1"_s, u"F"_s, u"F"_s} << 0 << u"失败"_s
                                               << u"连续2次失败：没有找到网页 [Not Found]"_s;
        QTest::newRow("failing from the first pass") << QStringList{u"F"_s, u"F"_s, u"F"_s} << 0 << u"失败"_s << u"连续3次"_s;
        QTest::newRow("a success ends the failures") << QStringList{u"F"_s, u"F"_s, u"20+1"_s} << 0 << u"正常"_s << QString();
        QTest::newRow("no links after five good passes") << healthy + QStringList{u"0"_s} << 0 << u"无链接"_s
                                                         << u"找到0个链接，通常约20个"_s;
        QTest::newRow("no links after four good passes: no usual count yet")
            << repeated(u"20+2"_s, 4) + QStringList{u"0"_s} << 0 << u"正常"_s << QString();
        // A fifth of the usual 20 is 4: 3 links fall below it and are flagged, while 4 in the next
        // row are not.
        QTest::newRow("under a fifth of the usual links") << healthy + QStringList{u"3"_s} << 0 << u"无链接"_s << u"找到3个"_s;
        QTest::newRow("a fifth of the usual links is enough") << healthy + QStringList{u"4"_s} << 0 << u"正常"_s << QString();
        // 0 is also under a fifth of 4, yet the state stays 正常: a page that usually has so few
        // links is not judged by them.
        QTest::newRow("a page of few links never loses them") << repeated(u"4+1"_s, 5) + QStringList{u"0"_s} << 0
                                                              << u"正常"_s << QString();
        // Twelve empty passes push all the 20s out of a history of ten, and the usual count must
        // still be 20. If the zeros could replace it, the page would come to look normal while
        // still giving no links.
        QTest::newRow("a block page stays flagged beyond the history")
            << healthy + repeated(u"0"_s, 12) << 0 << u"无链接"_s << u"通常约20个"_s;
        QTest::newRow("links back") << healthy + QStringList{u"0"_s, u"0"_s, u"18+1"_s} << 0 << u"正常"_s << QString();
        // The record meets two conditions at once, an empty pass and two failures in a row; the
        // failures decide the state.
        QTest::newRow("failing outranks no links") << healthy + QStringList{u"0"_s, u"F"_s, u"F"_s} << 0 << u"失败"_s
                                                   << u"连续2次"_s;
        // The only new row is at kStart and the report time comes to exactly kStart plus 7 days,
        // so reaching the limit already counts as stalled. The row after it, at 6 days, does not.
        QTest::newRow("no new row for the stall days") << QStringList{u"20+3"_s, u"20"_s, u"20"_s} << 7 << u"停滞"_s
                                                      << u"天没有新记录（最后一条："_s;
        QTest::newRow("no new row for fewer days") << QStringList{u"20+3"_s, u"20"_s, u"20"_s} << 6 << u"正常"_s << QString();
        // Without a first new row there is no date to count from, so even 60 days do not make the
        // page stalled.
        QTest::newRow("a page that never gave new rows is not stalled") << repeated(u"20"_s, 3) << 60 << u"正常"_s
                                                                        << QString();
        QTest::newRow("no links outranks stalled") << healthy + QStringList{u"0"_s} << 30 << u"无链接"_s << u"找到0个链接"_s;
    }
    // Runs once for each row above: replays the passes, judges the record at the shifted time,
    // then checks the state's text and part of the reason.
    void stateAfterPasses()
    {
        QFETCH(QStringList, passes);
        QFETCH(int, daysLater);
        QFETCH(QString, state);
        QFETCH(QString, reason);
        // Stays at kStart for the row without passes, as replay() then sets nothing.
        QDateTime last = kStart;
        const SourceHealth health = replay(passes, &last);
        // The stall days count from the last new row, the first pass here: two hours before the last.
        const HealthVerdict verdict = judgeHealth(health, last.addDays(daysLater).addSecs(-2 * 3600), HealthRules{});
        QCOMPARE(healthStateText(verdict.state), state);
        // An empty expected reason needs its own check: contains() is true for an empty string, so
        // a reason that should not be there would pass.
        if (reason.isEmpty())
            QVERIFY2(verdict.reason.isEmpty(), qPrintable(verdict.reason));
        else
            QVERIFY2(verdict.reason.contains(reason), qPrintable(verdict.reason));
    }

    void recordKeepsTheLastTenPassesAndStartsAfreshAtANewAddress()
    {
        // Link counts 1 to 12, all different, so the history shows which passes were dropped: 1
        // and 2, the oldest.
        QStringList passes;
        for (int links = 1; links <= 12; ++links)
            passes.append(QString::number(links) + u"+1"_s);
        SourceHealth health = replay(passes);
        QCOMPARE(health.linkHistory, (QList<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        // The twelfth pass is eleven hourly steps after the first.
        QCOMPARE(health.lastSuccess, kStart.addSecs(11 * 3600));
        QCOMPARE(health.lastNewRow, kStart.addSecs(11 * 3600));

        // Same name, other address: the old history and last success must go, while the failed
        // pass itself is counted, giving 1 failure and not 0.
        health = recordPass(health, u"要闻"_s, u"http://news.example.cn/new.htm"_s,
                            PassOutcome{kStart.addDays(1), false, u"没有找到服务器"_s, 0, 0});
        QCOMPARE(health.url, u"http://news.example.cn/new.htm"_s);
        QVERIFY(health.linkHistory.isEmpty());
        QVERIFY(!health.lastSuccess.isValid());
        QCOMPARE(health.consecutiveFailures, 1);
    }

    void stallDaysComeFromGlobalXml_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<int>("days");
        QTest::newRow("set") << u"<health stalldays=\"3\"/>"_s << 3;
        // With no health element the limit is 7 days. The unreadable and zero values below must
        // fall back to the same number.
        QTest::newRow("missing") << QString() << 7;
        QTest::newRow("not a number") << u"<health stalldays=\"soon\"/>"_s << 7;
        QTest::newRow("zero") << u"<health stalldays=\"0\"/>"_s << 7;
    }
    void stallDaysComeFromGlobalXml()
    {
        QFETCH(QString, element);
        QFETCH(int, days);
        const QString file = m_stations.uniquePath(u"global"_s) + u".xml"_s;
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><global show_result=\"true\"/>" + element.toLatin1()
                  + "</config>\n");
        // Closing writes out the buffered text, which readHealthRules must find when it opens the
        // file by name.
        out.close();
        QCOMPARE(readHealthRules(file).stallDays, days);
    }

    // Every field survives the database, and two programs recording the same page at once
    // each add their passes: none is lost to the other.
    void storeKeepsRecordsAndConcurrentPassesAllCount_data() { addEngines(); }
    void storeKeepsRecordsAndConcurrentPassesAllCount()
    {
        TARVIC_STATION(st);
        {
            auto store = st->store();
            QVERIFY2(store->isOpen(), qPrintable(store->lastError()));
            SourceHealthStore health(*store);
            // The expected record comes from the same passes in memory, so a difference points to
            // the database side. The loop below must keep the notation and hourly steps of
            // replay().
            const SourceHealth expected = replay(repeated(u"20+2"_s, 5) + QStringList{u"0"_s, u"F"_s});
            const QStringList passes = repeated(u"20+2"_s, 5) + QStringList{u"0"_s, u"F"_s};
            QDateTime at = kStart;
            for (const QString &pass : passes) {
                const bool fetched = pass != u"F"_s;
                QVERIFY2(health.recordPass(u"要闻"_s, kUrl,
                                           PassOutcome{at, fetched, fetched ? u"200"_s : u"没有找到网页 [Not Found]"_s,
                                                       fetched ? pass.section(u'+', 0, 0).toInt() : 0,
                                                       pass.section(u'+', 1, 1).toInt()}),
                         qPrintable(health.lastError()));
                at = at.addSecs(3600);
            }
            // Seven passes of one page leave a single record, keyed by the page's name.
            const auto records = health.readAll();
            QVERIFY(records.has_value());
            QCOMPARE(records->size(), 1);
            const SourceHealth stored = records->value(u"要闻"_s);
            QCOMPARE(stored.url, kUrl);
            QCOMPARE(stored.lastPass, expected.lastPass);
            QCOMPARE(stored.lastResult, u"没有找到网页 [Not Found]"_s);
            QCOMPARE(stored.consecutiveFailures, 1);
            QCOMPARE(stored.lastSuccess, expected.lastSuccess);
            QCOMPARE(stored.lastNewRow, expected.lastNewRow);
            // Seven passes but six entries: the failed one adds no link count, while the fetched
            // page with 0 links does.
            QCOMPARE(stored.linkHistory, (QList<int>{20, 20, 20, 20, 20, 0}));
            // The mean of those six counts would be about 16.7; the empty pass must not pull the
            // usual count down.
            QCOMPARE(stored.usualLinks, 20.0);
        }

        // Opens a ContentStore of its own on each call, so the two threads share only the
        // database. It returns the number of passes recorded, 0 if the store does not open, and
        // the main thread does the checking.
        const auto failingPasses = [&] {
            ContentStore store(st->configDir(), st->protector());
            if (!store.open())
                return 0;
            int recorded = 0;
            SourceHealthStore health(store);
            for (int i = 0; i < 15; ++i)
                recorded += health.recordPass(u"快讯"_s, kUrl, PassOutcome{kStart, false, u"超时"_s, 0, 0}) ? 1 : 0;
            return recorded;
        };
        int first = 0;
        int second = 0;
        std::thread a([&] { first = failingPasses(); });
        std::thread b([&] { second = failingPasses(); });
        // Both threads must have ended before first and second are read.
        a.join();
        b.join();
        QCOMPARE(first + second, 30);
        auto store = st->store();
        // All 30 calls reported success, but the stored count proves it: if both threads read 4
        // and each wrote 5, one pass would be lost and the total would stay under 30.
        QCOMPARE(SourceHealthStore(*store).readAll()->value(u"快讯"_s).consecutiveFailures, 30);
    }

    void tableOutputs()
    {
        PageTable pages;
        for (const auto &[name, url] : {std::pair{u"甲页"_s, u"http://a.cn/"_s}, std::pair{u"乙页"_s, u"http://b.cn/"_s},
                                        std::pair{u"丙页"_s, u"http://c.cn/new"_s}}) {
            MonitorPage page;
            page.name = name;
            page.url = url;
            pages.insertOrReplace(page);
        }
        QHash<QString, SourceHealth> records;
        // replay() fills in its own name and address, so both are replaced to match the page. The
        // tab in lastResult would split the TSV line into a ninth field if it were written as it
        // is.
        SourceHealth failing = replay({u"20+1"_s, u"F"_s, u"F"_s});
        failing.name = u"甲页"_s;
        failing.url = u"http://a.cn/"_s;
        failing.lastResult = u"没有\t找到"_s;
        records.insert(failing.name, failing);
        // Two failures at an address the page no longer has. If they counted, countBroken would
        // give 2 instead of 1.
        SourceHealth moved = replay({u"F"_s, u"F"_s});
        moved.name = u"丙页"_s;
        moved.url = u"http://c.cn/old"_s;
        records.insert(moved.name, moved);
        const QList<HealthReportRow> rows = buildHealthReport(pages, records, kStart.addDays(1), HealthRules{});
        QCOMPARE(rows.size(), 3);
        QCOMPARE(countBroken(rows), 1);
        QCOMPARE(countFlagged(rows), 1);

        const QStringList lines = healthTsv(rows).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // value(0) gives an empty string when no line matches, so a missing row fails the size
        // check below instead of reading past the list.
        const QString failingLine = lines.filter(u"甲页\t"_s).value(0);
        const QStringList fields = failingLine.split(u'\t');
        QCOMPARE(fields.size(), 8);
        QCOMPARE(fields.mid(0, 6), (QStringList{u"甲页"_s, u"http://a.cn/"_s, u"失败"_s, u"2"_s, u"0"_s, u"0"_s}));
        QCOMPARE(fields[6], healthTimeText(kStart));
        QCOMPARE(fields[7], u"连续2次失败：没有 找到"_s);
        // The record of an old address is not the page's: its present address was never fetched.
        QVERIFY2(lines.filter(u"丙页\t"_s).value(0).startsWith(u"丙页\thttp://c.cn/new\t未运行\t0\t"_s), qPrintable(lines.join(u'\n')));

        const QString table = healthTextTable(rows);
        QVERIFY(table.startsWith(u"name"_s));
        // A heading and three pages, each line ended by a newline.
        QCOMPARE(table.count(u'\n'), 4);
        const QByteArray csv = healthCsv(rows);
        // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding of the Chinese text.
        QVERIFY(csv.startsWith("\xEF\xBB\xBF名称,地址,状态"));
        QVERIFY(csv.contains(QString(u"甲页,http://a.cn/,失败,2,0,0,"_s).toUtf8()));
    }
};

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSourceHealth)
#include "tst_sourcehealth.moc"
