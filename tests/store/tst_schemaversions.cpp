/*
 * Builds station databases in the layout used before versions were recorded and checks what
 * happens when they are upgraded, on each engine that engines() names. landedStation() runs the
 * schema statements and inserts three rows over the raw connection, so no store has touched the
 * database when a test starts. A test then either opens the store, which upgrades with the
 * station's own steps, or calls upgradeSchema() directly with the probe steps from twoSteps().
 * Results are mostly read back with plain SQL, independently of the store. The tests share only a
 * temporary directory and a running station number.
 */
#include "core/store/contentstore.h"
#include "core/config/oledate.h"
#include "core/store/schema.h"
#include "core/store/schemaversions.h"
#include "core/store/sqldialect.h"
#include "storefixture.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;

namespace {

ContentRecord record(int n, const QString &topclass)
{
    // taskname is the last part of topclass, so 新闻{+}甲 gives 甲. The landed rows carry the same
    // taskname, which is why a record stored later is counted together with them under 甲.
    ContentRecord r;
    r.url = u"http://a.cn/"_s + QString::number(n);
    r.title = u"标题"_s + QString::number(n);
    r.befrom = u"a.cn"_s;
    // The year has two digits here, while the rows written with SQL in landedStation() have the
    // four-digit form.
    r.thetime = u"24-05-13 10:30:00"_s;
    r.taskname = topclass.section(u"{+}"_s, -1);
    r.topclass = topclass;
    r.editor = u"编辑"_s;
    return r;
}

// Two steps beyond the baseline: a new table with a column added to `contents`, then a function
// that fills the new table from the rows already there.
QList<SchemaStep> twoSteps(std::atomic<int> *fillRuns = nullptr)
{
    SchemaStep table;
    // Versions must continue from the baseline in list order, because the fill step inserts into
    // the table this step creates.
    table.version = 2;
    table.purpose = u"probe table"_s;
    table.sqlite = {u"CREATE TABLE upgrade_probe (url TEXT)"_s, u"ALTER TABLE contents ADD COLUMN probe INTEGER"_s};
    table.pgsql = {u"CREATE TABLE upgrade_probe (url text)"_s, u"ALTER TABLE contents ADD COLUMN probe integer"_s};
    SchemaStep fill;
    fill.version = 3;
    fill.purpose = u"fill the probe table"_s;
    // One function serves both engines, since its SQL is plain enough for either. The counter goes
    // up before the insert and is not undone by a rollback, so it counts attempts rather than
    // committed fills. The pointer is captured as it is, so the counter must outlive the steps.
    fill.run = [fillRuns](QSqlDatabase &db, const SqlDialect &) {
        if (fillRuns)
            ++*fillRuns;
        return QSqlQuery(db).exec(u"INSERT INTO upgrade_probe (url) SELECT url FROM contents"_s);
    };
    return {table, fill};
}

} // namespace

class TestSchemaVersions : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Raised for each landed station, so that no two of them share a directory under m_dir.
    int m_stations = 0;

    // A station whose database has the layout the station created before versions were recorded,
    // with three rows, one of them read.
    std::unique_ptr<Station> landedStation(const QString &engine)
    {
        auto st = std::make_unique<Station>(m_dir.filePath(u"station"_s + QString::number(++m_stations)),
                                            engineKind(engine));
        const auto dialect = SqlDialect::create(st->kind());
        // SQLite creates a missing database file but not its missing folders, so the path has to
        // exist before the first statement runs.
        QDir().mkpath(QFileInfo(st->sqliteFile()).absolutePath());
        const SchemaScript script = SchemaScript::fromResource(dialect->schemaResource());
        // Only these two sections are run, which leaves the database without a schema_version
        // table: that absence is what marks the landed layout in these tests.
        for (const QString &section : {u"contents"_s, u"counts"_s}) {
            for (const QString &statement : script.statements(section)) {
                // QVERIFY returns without a value and cannot be used in a function that returns a
                // station, so a broken layout ends the whole program here.
                if (!st->raw().exec(statement))
                    qFatal("landed schema: %s", qPrintable(statement));
            }
        }
        // Only n = 1 gets becollect 1, so there are three rows in all and two unread; the expected
        // counts in the tests below start from these numbers.
        for (int n = 1; n <= 3; ++n) {
            st->raw().exec(u"INSERT INTO contents (url, title, befrom, weight, thetime, taskname, outport, becollect, "
                           u"topclass, editor) VALUES (?, ?, 'a.cn', 5, '2024-05-13 10:30:00', ?, 0, ?, ?, 'e')"_s,
                           {QString(u"http://a.cn/"_s + QString::number(n)), QString(u"标题"_s + QString::number(n)), u"甲"_s,
                            QVariant(n == 1 ? 1 : 0), u"新闻{+}甲"_s});
        }
        return st;
    }

    static void addEngines()
    {
        QTest::addColumn<QString>("engine");
        for (const QString &engine : engines())
            QTest::newRow(qPrintable(engine)) << engine;
    }

// Must stand directly in the test function: it declares engine from the data row, and QSKIP leaves
// the function it is written in. The last statement has no semicolon, so the caller supplies it.
#define TARVIC_ENGINE()                                                                            \
    QFETCH(QString, engine);                                                                       \
    if (engine == u"pgsql"_s && pgsqlTestServer().isEmpty())                                       \
    QSKIP(kPgsqlSkip)

    // Collects the first column of any query as text, not only urls. A failed query gives an empty
    // list, which the comparisons with expected names then report.
    static QStringList urls(RawConnection &raw, const QString &statement)
    {
        QStringList result;
        QSqlQuery query(raw.db());
        if (query.exec(statement)) {
            while (query.next())
                result.append(query.value(0).toString());
        }
        return result;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void openingTheLandedLayoutRecordsItsVersionAndKeepsTheRows_data() { addEngines(); }
    void openingTheLandedLayoutRecordsItsVersionAndKeepsTheRows()
    {
        TARVIC_ENGINE();
        auto st = landedStation(engine);
        auto store = st->store();
        QVERIFY2(store->isOpen(), qPrintable(store->lastError()));
        QVERIFY(!store->isReadOnly());
        QCOMPARE(readSchemaVersion(st->raw().db(), *SqlDialect::create(st->kind())),
                 latestSchemaVersion(stationSchemaSteps()));
        // The version is kept in a single row, however many steps led to it.
        QCOMPARE(st->raw().value(u"SELECT count(*) FROM schema_version"_s).toInt(), 1);
        QCOMPARE(store->countArticles(kScopeAll.toString()).value(), 3);
        QCOMPARE(store->countArticles(kScopeAllUnread.toString()).value(), 2);
        QCOMPARE(store->insert(record(4, u"新闻{+}甲"_s)), InsertResult::Stored);
        QCOMPARE(store->countArticles(u"甲"_s).value(), 4);
    }

    // The counts of a database upgraded from the landed layout (its triggers counted row by row)
    // stay those of the rows through statements of many rows over several pages, read and unread:
    // inserted, marked, deleted, and inserted and deleted in one transaction.
    void countsFollowStatementsOfManyRowsAfterTheUpgrade_data() { addEngines(); }
    void countsFollowStatementsOfManyRowsAfterTheUpgrade()
    {
        TARVIC_ENGINE();
        auto st = landedStation(engine);
        QVERIFY(st->store()->isOpen());
        RawConnection &raw = st->raw();
        // Both forms yield the numbers 10 to 3009, 3000 rows in one statement. SQLite gets a
        // recursive query in place of generate_series.
        const QString series = st->kind() == SqlDialect::Kind::Pgsql
            ? u"SELECT generate_series(10, 3009) AS n"_s
            : u"WITH RECURSIVE s(n) AS (SELECT 10 UNION ALL SELECT n + 1 FROM s WHERE n < 3009) SELECT n FROM s"_s;
        QVERIFY(raw.exec(u"INSERT INTO contents (url, title, topclass, becollect) SELECT 'http://b.cn/' || n, 't', "
                         u"CASE n % 3 WHEN 0 THEN '新闻{+}甲' WHEN 1 THEN '论坛{+}乙' ELSE '' END, n % 2 FROM ("_s
                         + series + u") AS seq"_s));
        QCOMPARE(countMismatches(raw), 0);
        // Of the numbers 10 to 3009, 1000 are divisible by 3 (12 to 3009), and the three landed
        // rows have the same topclass: 1003.
        QCOMPARE(raw.value(u"SELECT total FROM topclass_counts WHERE topclass = '新闻{+}甲'"_s).toInt(), 1003);
        QVERIFY(raw.exec(u"UPDATE contents SET becollect = 1 WHERE id % 4 = 0"_s));
        // AND binds tighter than OR, so this removes every fifth id whatever its class, and beyond
        // those only the read rows of 论坛{+}乙.
        QVERIFY(raw.exec(u"DELETE FROM contents WHERE id % 5 = 0 OR topclass = '论坛{+}乙' AND becollect = 1"_s));
        QCOMPARE(countMismatches(raw), 0);
        QVERIFY(raw.db().transaction());
        QVERIFY(raw.exec(u"INSERT INTO contents (url, title, topclass) SELECT 'http://c.cn/' || n, 't', '新闻{+}甲' FROM ("_s
                         + series + u") AS seq"_s));
        // Matches the numbers beginning with 1: 10 to 19, 100 to 199 and 1000 to 1999. That takes
        // back 1110 of the 3000 rows inserted in the same transaction, and the counts must come
        // out right for the 1890 that remain.
        QVERIFY(raw.exec(u"DELETE FROM contents WHERE url LIKE 'http://c.cn/1%'"_s));
        QVERIFY(raw.db().commit());
        QCOMPARE(countMismatches(raw), 0);
        QVERIFY(raw.exec(u"DELETE FROM contents"_s));
        // A class without rows may keep its line in topclass_counts, so the check looks for
        // numbers other than zero rather than for an empty table.
        QCOMPARE(raw.value(u"SELECT count(*) FROM topclass_counts WHERE total <> 0 OR unread <> 0 OR readcount <> 0"_s).toInt(), 0);
        if (st->kind() == SqlDialect::Kind::Pgsql) {
            // Counted per statement: bit 0 of tgtype marks a row trigger.
            QCOMPARE(urls(raw, u"SELECT tgname FROM pg_trigger WHERE tgrelid = 'contents'::regclass "
                               u"AND NOT tgisinternal AND tgtype & 1 = 0 ORDER BY tgname"_s),
                     (QStringList{u"contents_counts_delete"_s, u"contents_counts_insert"_s}));
        }
    }

    void stepsRunInOrderInOneTransactionKeepingTheRows_data() { addEngines(); }
    void stepsRunInOrderInOneTransactionKeepingTheRows()
    {
        TARVIC_ENGINE();
        auto st = landedStation(engine);
        const auto dialect = SqlDialect::create(st->kind());
        std::atomic<int> fillRuns{0};
        const SchemaVersionResult result = upgradeSchema(st->raw().db(), *dialect, twoSteps(&fillRuns));
        QCOMPARE(result.outcome, SchemaVersionResult::Outcome::Current);
        QCOMPARE(result.version, 3);
        QCOMPARE(readSchemaVersion(st->raw().db(), *dialect), 3);
        QCOMPARE(urls(st->raw(), u"SELECT url FROM upgrade_probe ORDER BY url"_s),
                 (QStringList{u"http://a.cn/1"_s, u"http://a.cn/2"_s, u"http://a.cn/3"_s}));
        // Adding a column to contents must not disturb what the rows held: the one read row is
        // still the only one read.
        QCOMPARE(urls(st->raw(), u"SELECT url FROM contents WHERE becollect = 1"_s), QStringList{u"http://a.cn/1"_s});
        // At the latest version already: nothing runs again.
        QCOMPARE(upgradeSchema(st->raw().db(), *dialect, twoSteps(&fillRuns)).outcome,
                 SchemaVersionResult::Outcome::Current);
        QCOMPARE(fillRuns.load(), 1);
    }

    void aFailingStepLeavesNothingOfTheUpgrade_data() { addEngines(); }
    void aFailingStepLeavesNothingOfTheUpgrade()
    {
        TARVIC_ENGINE();
        auto st = landedStation(engine);
        const auto dialect = SqlDialect::create(st->kind());
        QList<SchemaStep> steps = twoSteps();
        // Only the second step is replaced. The first has by then created upgrade_probe and
        // altered contents, so there is real work for the rollback to undo.
        steps[1].run = [](QSqlDatabase &db, const SqlDialect &) {
            return QSqlQuery(db).exec(u"INSERT INTO no_such_table VALUES (1)"_s);
        };
        const SchemaVersionResult result = upgradeSchema(st->raw().db(), *dialect, steps);
        QCOMPARE(result.outcome, SchemaVersionResult::Outcome::Failed);
        QVERIFY(result.reason.contains(u"step 3"_s));
        // With no schema_version table the version reads as the baseline, so the database looks as
        // it did before the attempt and can be upgraded again.
        QCOMPARE(readSchemaVersion(st->raw().db(), *dialect), kBaselineSchemaVersion);
        QVERIFY(!tableExists(st->raw().db(), *dialect, u"upgrade_probe"_s));
        QVERIFY(!tableExists(st->raw().db(), *dialect, u"schema_version"_s));
        QCOMPARE(st->raw().value(u"SELECT count(*) FROM contents"_s).toInt(), 3);
        // The failed step mended, the upgrade runs whole.
        QCOMPARE(upgradeSchema(st->raw().db(), *dialect, twoSteps()).version, 3);
    }

    void twoProgramsUpgradingAtOnceRunEachStepOnce_data() { addEngines(); }
    void twoProgramsUpgradingAtOnceRunEachStepOnce()
    {
        TARVIC_ENGINE();
        auto st = landedStation(engine);
        std::atomic<int> fillRuns{0};
        // Sized before the threads start, so each writes its own element and the list never grows
        // under them.
        QList<SchemaVersionResult> results(2);
        QList<QThread *> threads;
        for (int i = 0; i < 2; ++i) {
            // i is captured by value because the loop variable has changed by the time the thread
            // runs; everything else outlives the threads and is shared by reference.
            threads.append(QThread::create([&, i] {
                // A Qt SQL connection may only be used in the thread that created it, so each
                // thread opens its own, as two separate programs would.
                RawConnection own(st->kind(), st->sqliteFile());
                results[i] = upgradeSchema(own.db(), *SqlDialect::create(st->kind()), twoSteps(&fillRuns));
            }));
        }
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        QCOMPARE(fillRuns.load(), 1);
        for (const SchemaVersionResult &result : results) {
            QVERIFY2(result.outcome == SchemaVersionResult::Outcome::Current, qPrintable(result.reason));
            QCOMPARE(result.version, 3);
        }
        // A second fill would have left six rows. The program that comes later finds version 3
        // recorded and has nothing to run.
        QCOMPARE(st->raw().value(u"SELECT count(*) FROM upgrade_probe"_s).toInt(), 3);
    }

    void aNewerDatabaseIsReadButNeverWritten_data() { addEngines(); }
    void aNewerDatabaseIsReadButNeverWritten()
    {
        TARVIC_ENGINE();
        auto st = landedStation(engine);
        // The first opening creates and fills schema_version; without it the UPDATE below would
        // have no table to change.
        QVERIFY(st->store()->isOpen());
        QVERIFY(st->raw().exec(u"UPDATE schema_version SET version = ?"_s, {latestSchemaVersion(stationSchemaSteps()) + 1}));

        auto store = st->store();
        QVERIFY(store->isOpen());
        QVERIFY(store->isReadOnly());
        QVERIFY2(store->lastError().contains(u"newer"_s), qPrintable(store->lastError()));
        ArticleRows rows;
        // The value returned is 2, the number of unread rows, while the list receives all three.
        QCOMPARE(store->listArticles(u"甲"_s, &rows).value(), 2);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(store->insert(record(9, u"新闻{+}甲"_s)), InsertResult::Failed);
        QVERIFY(store->markRead(u"http://a.cn/2"_s).reason().contains(u"newer"_s));
        QVERIFY(store->deleteAll().reason().contains(u"newer"_s));
        // Each refused call would show here: the insert would make four rows, deleteAll() none,
        // and markRead() a second read row.
        QCOMPARE(st->raw().value(u"SELECT count(*) FROM contents"_s).toInt(), 3);
        QCOMPARE(st->raw().value(u"SELECT count(*) FROM contents WHERE becollect = 1"_s).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSchemaVersions)
#include "tst_schemaversions.moc"
