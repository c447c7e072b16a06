#include "core/store/alertmarks.h"
#include "core/store/contentqueries.h"
#include "core/store/contentstore.h"
#include "core/alerts/keywordlistwatch.h"
#include "core/store/schema.h"
#include "core/store/schemaversions.h"
#include "storefixture.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;

namespace {

// keyword.xml as the keyword dialog leaves it; a later time each write, so that the watch sees
// every change even when the size stays.
void writeKeywords(const ConfigDir &dir, const QString &entries)
{
    static int generation = 0;
    const QString path = dir.keywordFile();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write keyword.xml");
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>" + entries.toUtf8() + "</config>\n");
    file.setFileTime(QDateTime::currentDateTime().addSecs(++generation), QFileDevice::FileModificationTime);
}

ContentRecord row(int number, const QString &title)
{
    return test::record(u"http://news.example.cn/"_s + QString::number(number), title, u"新闻{+}甲"_s);
}

// What every listing must give: the newest 300 rows whose titles the matcher calls alerts.
QStringList expectedAlerts(RawConnection &raw, const KeywordMatcher &matcher)
{
    QStringList urls;
    QSqlQuery query(raw.db());
    query.exec(u"SELECT url, title FROM contents ORDER BY id DESC"_s);
    while (query.next() && urls.size() < ContentQueries::kSearchRowLimit) {
        if (matcher.alertWeight(query.value(1).toString()) > 0)
            urls.append(query.value(0).toString());
    }
    return urls;
}

ArticleRows listed(ContentStore &store, const KeywordMatcher &matcher)
{
    ArticleRows rows;
    const StoreStatus read =
        store.listAlerts([&](const QString &title) { return matcher.alertWeight(title) > 0; }, matcher.signature(), rows);
    if (!read.ok())
        QTest::qFail(qPrintable(u"alert rows not read: "_s + read.reason()), __FILE__, __LINE__);
    return rows;
}

AlertMarkProgress stepOnce(ContentStore &store, AlertMarking &marking, const KeywordMatcher &matcher, int batch)
{
    AlertMarkProgress progress;
    progress.failed = true;
    store.useConnection(true, [&](QSqlDatabase &db, const SqlDialect &dialect) {
        progress = marking.step(db, dialect, matcher, batch);
        return !progress.failed;
    });
    return progress;
}

// Every row's stored weight against the matcher: the rows that differ, as "title=stored".
QStringList wrongMarks(RawConnection &raw, const KeywordMatcher &matcher)
{
    QStringList wrong;
    QSqlQuery query(raw.db());
    query.exec(u"SELECT title, alert FROM contents ORDER BY id"_s);
    while (query.next()) {
        const QVariant stored = query.value(1);
        if (stored.isNull() || stored.toInt() != matcher.alertWeight(query.value(0).toString()))
            wrong.append(query.value(0).toString() + u'=' + (stored.isNull() ? u"NULL"_s : stored.toString()));
    }
    return wrong;
}

} // namespace

class TestAlertMarks : public QObject {
    Q_OBJECT

    Stations m_stations;

private slots:
    void initTestCase()
    {
        QVERIFY(m_stations.isValid());
        warnWhenPgsqlIsSkipped();
    }

    // A row is stored with its weight under the list the marks follow; the listing reads those
    // by the index and matches only the rows a program with another list stored, which the
    // marker then marks.
    void weightsAreStoredAtInsert_data() { addEngines(); }
    void weightsAreStoredAtInsert()
    {
        TARVIC_STATION(st);
        writeKeywords(st->configDir(), u"<keyword name=\"腐败\" weight=\"3\"/><keyword name=\"ＧＤＰ\" weight=\"\"/>"_s);
        auto store = st->store();
        QVERIFY2(store->isOpen(), qPrintable(store->lastError()));
        const KeywordMatcher matcher = KeywordListWatch::forFile(st->configDir().keywordFile())->current();
        AlertMarking marking;
        QVERIFY(stepOnce(*store, marking, matcher, 100).switched);

        const QStringList titles{u"某地腐败案开庭"_s, u"今日天气晴"_s, u"gdp增速回升"_s, u"腐败与ｇｄｐ"_s, u"平常新闻"_s};
        QList<ContentRecord> page;
        for (int i = 0; i < titles.size(); ++i)
            page.append(row(i, titles.at(i)));
        for (InsertResult result : store->insertPage(page))
            QCOMPARE(result, InsertResult::Stored);
        QCOMPARE(store->insert(row(99, u"又一起腐败案"_s)), InsertResult::Stored);
        QCOMPARE(wrongMarks(st->raw(), matcher), QStringList());
        QCOMPARE(st->raw().value(u"SELECT alert FROM contents WHERE title = '腐败与ｇｄｐ'"_s).toInt(), 3);
        QCOMPARE(st->raw().value(u"SELECT alert FROM contents WHERE title = 'gdp增速回升'"_s).toInt(), 1);

        const QStringList expected{u"http://news.example.cn/99"_s, u"http://news.example.cn/3"_s,
                                   u"http://news.example.cn/2"_s, u"http://news.example.cn/0"_s};
        QCOMPARE(expectedAlerts(st->raw(), matcher), expected);
        QCOMPARE(urlsOf(listed(*store, matcher)), expected);
        QVERIFY(store->alertMarksComplete(matcher.signature()).value());

        // Rows a program with another list stored: no weight of this list, still listed.
        const auto dialect = SqlDialect::create(st->kind());
        for (const auto &[number, title] : {std::pair{200, u"腐败问题通报"_s}, std::pair{201, u"雨后彩虹"_s}}) {
            QVERIFY(st->raw().exec(u"INSERT INTO contents (url, title, thetime, topclass, alert) VALUES (?, ?, "_s
                                       + dialect->timeParameter() + u", '新闻{+}甲', -1)"_s,
                                   {u"http://news.example.cn/%1"_s.arg(number), title, u"2024-05-13 10:00:00"_s}));
        }
        QVERIFY(!store->alertMarksComplete(matcher.signature()).value());
        QCOMPARE(urlsOf(listed(*store, matcher)), QStringList{u"http://news.example.cn/200"_s} + expected);
        QVERIFY(stepOnce(*store, marking, matcher, 100).complete);
        QCOMPARE(wrongMarks(st->raw(), matcher), QStringList());
        QVERIFY(store->alertMarksComplete(matcher.signature()).value());
        QCOMPARE(urlsOf(listed(*store, matcher)), QStringList{u"http://news.example.cn/200"_s} + expected);
    }

    // A change of keyword.xml reaches the inserts without a restart; until the rows are marked
    // again (a few at a time here) every listing equals matching the titles with the new list,
    // and at the end every stored weight is the new list's.
    void aChangedListIsMarkedAgain_data() { addEngines(); }
    void aChangedListIsMarkedAgain()
    {
        TARVIC_STATION(st);
        writeKeywords(st->configDir(), u"<keyword name=\"腐败\" weight=\"3\"/>"_s);
        auto store = st->store();
        const auto watch = KeywordListWatch::forFile(st->configDir().keywordFile());
        const KeywordMatcher before = watch->current();
        AlertMarking marking;
        QVERIFY(stepOnce(*store, marking, before, 7).switched);
        QList<ContentRecord> page;
        for (int i = 0; i < 40; ++i)
            page.append(row(i, i % 3 == 0 ? u"腐败案第%1起"_s.arg(i) : i % 3 == 1 ? u"洪水来袭%1"_s.arg(i) : u"平常%1"_s.arg(i)));
        store->insertPage(page);
        QCOMPARE(wrongMarks(st->raw(), before), QStringList());

        writeKeywords(st->configDir(), u"<keyword name=\"洪水\" weight=\"2\"/>"_s);
        const KeywordMatcher after = watch->current();
        QVERIFY(after.signature() != before.signature());
        const QStringList expectedAfter = expectedAlerts(st->raw(), after);
        QCOMPARE(expectedAfter.size(), 13);
        // The marks still follow the old list: the titles are matched.
        QCOMPARE(urlsOf(listed(*store, after)), expectedAfter);

        // A row stored now already carries the new list's weight once the list is recorded.
        QVERIFY(stepOnce(*store, marking, after, 7).switched);
        QCOMPARE(store->insert(row(100, u"洪水退去"_s)), InsertResult::Stored);
        QCOMPARE(st->raw().value(u"SELECT alert FROM contents WHERE url = 'http://news.example.cn/100'"_s).toInt(), 2);
        const QStringList expectedNow = expectedAlerts(st->raw(), after);
        int steps = 0;
        for (AlertMarkProgress progress; !progress.complete; ++steps) {
            QCOMPARE(urlsOf(listed(*store, after)), expectedNow);
            QCOMPARE(store->alertMarksComplete(after.signature()).value(), progress.done == 40);
            progress = stepOnce(*store, marking, after, 7);
            QVERIFY(!progress.failed);
            QCOMPARE(progress.total, 40);
        }
        QCOMPARE(steps, 7); // 40 rows by 7, and the step that finds nothing left
        QCOMPARE(wrongMarks(st->raw(), after), QStringList());
        QVERIFY(store->alertMarksComplete(after.signature()).value());
        QCOMPARE(urlsOf(listed(*store, after)), expectedNow);
    }

    // Once every row is marked, a step only reads: the collectors' inserts never wait for an idle
    // marker (here another connection holds the write lock throughout the step).
    void anIdleStepTakesNoWriteLock()
    {
        const auto st = m_stations.next(u"sqlite"_s);
        writeKeywords(st->configDir(), u"<keyword name=\"腐败\" weight=\"3\"/>"_s);
        auto store = st->store();
        const KeywordMatcher matcher = KeywordListWatch::forFile(st->configDir().keywordFile())->current();
        AlertMarking marking;
        QVERIFY(stepOnce(*store, marking, matcher, 100).switched);
        QCOMPARE(store->insert(row(1, u"某地腐败案开庭"_s)), InsertResult::Stored);
        QVERIFY(store->alertMarksComplete(matcher.signature()).value());
        QVERIFY(st->raw().exec(u"BEGIN IMMEDIATE"_s));
        const AlertMarkProgress idle = stepOnce(*store, marking, matcher, 100);
        QVERIFY(st->raw().exec(u"COMMIT"_s));
        QVERIFY(!idle.failed);
        QVERIFY(idle.complete);
    }

    // A database at version 3 gets step 4, then step 5; its rows are marked beside the work by
    // the marker, which also follows a later edit of keyword.xml on its own.
    void olderDatabaseIsUpgradedAndMarkedBesideTheWork_data() { addEngines(); }
    void olderDatabaseIsUpgradedAndMarkedBesideTheWork()
    {
        TARVIC_STATION(st);
        writeKeywords(st->configDir(), u"<keyword name=\"事故\" weight=\"2\"/>"_s);
        const auto dialect = SqlDialect::create(st->kind());
        QDir().mkpath(QFileInfo(st->sqliteFile()).absolutePath());
        const SchemaScript script = SchemaScript::fromResource(dialect->schemaResource());
        for (const QString &section : {u"contents"_s, u"counts"_s}) {
            for (const QString &statement : script.statements(section))
                QVERIFY2(st->raw().exec(statement), qPrintable(statement));
        }
        for (int n = 1; n <= 30; ++n) {
            QVERIFY(st->raw().exec(u"INSERT INTO contents (url, title, thetime, topclass) VALUES (?, ?, "_s
                                       + dialect->timeParameter() + u", '新闻{+}甲')"_s,
                                   {u"http://a.cn/%1"_s.arg(n), n % 4 == 0 ? u"交通事故%1"_s.arg(n) : u"平常%1"_s.arg(n),
                                    u"2024-05-13 10:00:00"_s}));
        }
        QList<SchemaStep> upToThree;
        for (const SchemaStep &step : stationSchemaSteps()) {
            if (step.version <= 3)
                upToThree.append(step);
        }
        QCOMPARE(upgradeSchema(st->raw().db(), *dialect, upToThree).version, 3);

        auto store = st->store();
        QVERIFY2(store->isOpen(), qPrintable(store->lastError()));
        QCOMPARE(readSchemaVersion(st->raw().db(), *dialect), latestSchemaVersion(stationSchemaSteps()));
        QVERIFY(st->raw().exec(u"SELECT alert, story FROM contents WHERE 1 = 0"_s));
        QCOMPARE(st->raw().value(u"SELECT count(*) FROM contents WHERE alert IS NULL"_s).toInt(), 30);
        QCOMPARE(st->raw().value(u"SELECT marked_below FROM alert_marks"_s).toInt(), 31);

        const auto watch = KeywordListWatch::forFile(st->configDir().keywordFile());
        QList<AlertMarkProgress> reports;
        std::mutex reportsMutex;
        AlertMarker marker(st->configDir(), st->protector(), [&](const AlertMarkProgress &progress) {
            std::lock_guard lock(reportsMutex);
            reports.append(progress);
        });
        marker.start();
        QTRY_VERIFY_WITH_TIMEOUT(store->alertMarksComplete(watch->current().signature()).value(), 20000);
        QCOMPARE(wrongMarks(st->raw(), watch->current()), QStringList());
        const auto lastReport = [&] {
            std::lock_guard lock(reportsMutex);
            return reports.isEmpty() ? AlertMarkProgress() : reports.last();
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastReport().complete, 5000);
        QCOMPARE(lastReport().total, 30);
        QCOMPARE(lastReport().done, 30);
        QCOMPARE(urlsOf(listed(*store, watch->current())).size(), 7);

        writeKeywords(st->configDir(), u"<keyword name=\"平常\" weight=\"5\"/>"_s);
        QTRY_VERIFY_WITH_TIMEOUT(store->alertMarksComplete(watch->current().signature()).value(), 20000);
        marker.stop();
        QCOMPARE(wrongMarks(st->raw(), watch->current()), QStringList());
        QCOMPARE(st->raw().value(u"SELECT count(*) FROM contents WHERE alert = 5"_s).toInt(), 23);
    }
};

QTEST_GUILESS_MAIN(TestAlertMarks)
#include "tst_alertmarks.moc"
