/*
 * Checks which story each stored row is given, where a story is numbered by the id of its first
 * row. Rows go in through the store, singly or as a page, or straight into contents with SQL when
 * a test needs rows without a story. The tests then compare the story column with the expected
 * row's id over the raw connection. Besides the decision at insert, they cover the length of the
 * window, recovery after stories could not be written, and StoryFill, which works through existing
 * rows in steps.
 */
#include "storefixture.h"
#include "core/store/storyassigner.h"
#include "core/store/storyfiller.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;

// The story of each stored row, decided at insert against the window's rows, on every engine.
class TestStories : public QObject {
    Q_OBJECT

    Stations m_stations;

    // Local time with a two-digit year, the form handed to the store in a record. Rows inserted
    // with SQL below write the year with four digits instead.
    static QString timeDaysAgo(int days)
    {
        return QDateTime::currentDateTime().addDays(-days).toString(u"yy-MM-dd HH:mm:ss"_s);
    }

    // A NULL story converts to 0, so 0 means that no story has been recorded. A row that starts a
    // story has its own id here.
    static qint64 storyOf(Station &station, const QString &url)
    {
        return station.raw().value(u"SELECT story FROM contents WHERE url = ?"_s, {url}).toLongLong();
    }
    static qint64 idOf(Station &station, const QString &url)
    {
        return station.raw().value(u"SELECT id FROM contents WHERE url = ?"_s, {url}).toLongLong();
    }

private slots:
    void initTestCase() { warnWhenPgsqlIsSkipped(); }

    void reprintsShareTheFirstRowsStory_data() { addEngines(); }
    void reprintsShareTheFirstRowsStory()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        QVERIFY(store->isOpen());
        // The first, third and fifth titles are one story despite the reprint mark, the site name
        // at the end and the traditional characters. The two rain warnings differ in only two of
        // their eleven characters, the city, and must stay apart.
        const QList<std::pair<QString, QString>> rows = {
            {u"http://a.test/1"_s, u"国务院常务会议部署稳就业"_s},
            {u"http://a.test/2"_s, u"北京市发布暴雨橙色预警"_s},
            {u"http://b.test/1"_s, u"【转载】国务院常务会议部署稳就业_新浪新闻"_s},
            {u"http://b.test/2"_s, u"上海市发布暴雨橙色预警"_s},
            {u"http://c.test/1"_s, u"國務院常務會議部署穩就業"_s},
        };
        for (const auto &[url, title] : rows)
            QCOMPARE(store->insert(record(url, title, u"站{+}页"_s)), InsertResult::Stored);
        const qint64 first = idOf(*st, u"http://a.test/1"_s);
        QCOMPARE(storyOf(*st, u"http://a.test/1"_s), first);
        QCOMPARE(storyOf(*st, u"http://b.test/1"_s), first);
        QCOMPARE(storyOf(*st, u"http://c.test/1"_s), first);
        QCOMPARE(storyOf(*st, u"http://a.test/2"_s), idOf(*st, u"http://a.test/2"_s));
        QCOMPARE(storyOf(*st, u"http://b.test/2"_s), idOf(*st, u"http://b.test/2"_s));
    }

    // The collector stores a page's rows in one transaction: those rows get their stories too.
    void aPageOfRowsGetsItsStories_data() { addEngines(); }
    void aPageOfRowsGetsItsStories()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        QCOMPARE(store->insert(record(u"http://a.test/1"_s, u"国务院常务会议部署稳就业"_s, u"站{+}页"_s)), InsertResult::Stored);
        // The first row of the page belongs to a story stored earlier, while the third belongs to
        // the second row of the same page. Rows must therefore be compared with each other as well
        // as with those already in the table.
        const QList<InsertResult> results = store->insertPage({
            record(u"http://b.test/1"_s, u"【转载】国务院常务会议部署稳就业_新浪新闻"_s, u"站{+}页"_s),
            record(u"http://b.test/2"_s, u"上海市发布暴雨橙色预警"_s, u"站{+}页"_s),
            record(u"http://b.test/3"_s, u"上海市发布暴雨橙色预警_网易新闻"_s, u"站{+}页"_s),
        });
        QCOMPARE(results, QList<InsertResult>(3, InsertResult::Stored));
        QCOMPARE(storyOf(*st, u"http://b.test/1"_s), idOf(*st, u"http://a.test/1"_s));
        QCOMPARE(storyOf(*st, u"http://b.test/2"_s), idOf(*st, u"http://b.test/2"_s));
        QCOMPARE(storyOf(*st, u"http://b.test/3"_s), idOf(*st, u"http://b.test/2"_s));
    }

    void onlyTheWindowCounts_data() { addEngines(); }
    void onlyTheWindowCounts()
    {
        TARVIC_STATION(st);
        {
            auto store = st->store();
            // Ten days is beyond the default window, so the next row starts a story of its own
            // although the title is the same apart from the site name.
            QCOMPARE(store->insert(record(u"http://a.test/old"_s, u"国务院常务会议部署稳就业"_s, u"站{+}页"_s, timeDaysAgo(10))),
                     InsertResult::Stored);
            QCOMPARE(store->insert(record(u"http://a.test/new"_s, u"国务院常务会议部署稳就业_新浪新闻"_s, u"站{+}页"_s)),
                     InsertResult::Stored);
            QCOMPARE(storyOf(*st, u"http://a.test/new"_s), idOf(*st, u"http://a.test/new"_s));
        }
        // A wider window, set in global.xml, reaches the older row.
        {
            // The first store has gone out of scope by now, and the next one is requested only
            // after the file is saved, so it starts with the wider window.
            SettingsFile global(st->configDir().globalFile());
            global.next(u"storywindow").setAttribute(u"days", u"30"_s);
            QVERIFY(global.save());
        }
        auto store = st->store();
        QCOMPARE(store->insert(record(u"http://a.test/newer"_s, u"【转载】国务院常务会议部署稳就业"_s, u"站{+}页"_s)),
                 InsertResult::Stored);
        // Both earlier rows are now inside thirty days and have the same words. The story expected
        // is that of the later one, not that of the ten-day-old row.
        QCOMPARE(storyOf(*st, u"http://a.test/newer"_s), idOf(*st, u"http://a.test/new"_s));
    }

    void rowsStoredWithoutAStoryAreDecidedOnTheWay_data() { addEngines(); }
    void rowsStoredWithoutAStoryAreDecidedOnTheWay()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        QCOMPARE(store->insert(record(u"http://a.test/1"_s, u"北京市发布暴雨橙色预警"_s, u"站{+}页"_s)), InsertResult::Stored);
        // Another program's row, stored without a story.
        QVERIFY(st->raw().exec(u"INSERT INTO contents (url, title, thetime, becollect, topclass) VALUES (?, ?, ?, 0, ?)"_s,
                               {u"http://b.test/1"_s, u"上海市发布暴雨橙色预警_新浪新闻"_s,
                                QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s), u"站{+}页"_s}));
        QCOMPARE(store->insert(record(u"http://c.test/1"_s, u"【快讯】上海市发布暴雨橙色预警"_s, u"站{+}页"_s)),
                 InsertResult::Stored);
        const qint64 other = idOf(*st, u"http://b.test/1"_s);
        // The warning for another city is already stored, so this row starts its own story, and
        // the row inserted after it joins that story.
        QCOMPARE(storyOf(*st, u"http://b.test/1"_s), other);
        QCOMPARE(storyOf(*st, u"http://c.test/1"_s), other);
    }

    // A page's stories are recorded in one transaction; when it fails, no row keeps a story the
    // table lacks: the next decision reads the window again and decides them on the way.
    void aFailedRecordIsDecidedByTheNextInsert_data() { addEngines(); }
    void aFailedRecordIsDecidedByTheNextInsert()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        const bool pgsql = st->kind() == SqlDialect::Kind::Pgsql;
        // The trigger refuses only updates of the story column, so the rows themselves can still
        // be stored. PostgreSQL needs the function before the trigger that calls it, while SQLite
        // keeps the whole body in the trigger.
        const QStringList refuse = pgsql
            ? QStringList{u"CREATE OR REPLACE FUNCTION refuse_story() RETURNS trigger AS $$ BEGIN "
                          u"RAISE EXCEPTION 'no stories now'; END $$ LANGUAGE plpgsql"_s,
                          u"CREATE TRIGGER refuse_story BEFORE UPDATE OF story ON contents FOR EACH ROW "
                          u"EXECUTE FUNCTION refuse_story()"_s}
            : QStringList{u"CREATE TRIGGER refuse_story BEFORE UPDATE OF story ON contents "
                          u"BEGIN SELECT RAISE(ABORT, 'no stories now'); END"_s};
        for (const QString &statement : refuse)
            QVERIFY2(st->raw().exec(statement), qPrintable(statement));
        // Both rows count as stored even though their stories are refused: losing a story must not
        // lose the article.
        QCOMPARE(store->insertPage({record(u"http://a.test/1"_s, u"北京市发布暴雨橙色预警"_s, u"站{+}页"_s),
                                    record(u"http://a.test/2"_s, u"国务院常务会议部署秋粮收购"_s, u"站{+}页"_s)}),
                 (QList<InsertResult>{InsertResult::Stored, InsertResult::Stored}));
        QCOMPARE(storyOf(*st, u"http://a.test/1"_s), 0);
        QCOMPARE(storyOf(*st, u"http://a.test/2"_s), 0);

        // CASCADE also drops the PostgreSQL trigger that depends on the function.
        QVERIFY(st->raw().exec(pgsql ? u"DROP FUNCTION refuse_story() CASCADE"_s : u"DROP TRIGGER refuse_story"_s));
        // One insert has to settle three rows: the two left at 0 each start a story, and the new
        // row joins the first of them.
        QCOMPARE(store->insert(record(u"http://b.test/1"_s, u"【快讯】北京市发布暴雨橙色预警"_s, u"站{+}页"_s)),
                 InsertResult::Stored);
        const qint64 first = idOf(*st, u"http://a.test/1"_s);
        QCOMPARE(storyOf(*st, u"http://a.test/1"_s), first);
        QCOMPARE(storyOf(*st, u"http://a.test/2"_s), idOf(*st, u"http://a.test/2"_s));
        QCOMPARE(storyOf(*st, u"http://b.test/1"_s), first);
    }

    void rowsStoredBeforeAreFilledInSteps_data() { addEngines(); }
    void rowsStoredBeforeAreFilledInSteps()
    {
        TARVIC_STATION(st);
        // Opening the store once brings the tables into being, so the SQL inserts below have a
        // contents table with a story column.
        QVERIFY(st->store()->isOpen());
        // Rows of an older program: no story. Ids ascend with time, as the crawl stores them.
        const QList<std::tuple<QString, QString, int>> older = {
            {u"http://a.test/1"_s, u"国务院常务会议部署稳就业"_s, 40},
            {u"http://a.test/2"_s, u"北京市发布暴雨橙色预警"_s, 39},
            {u"http://b.test/1"_s, u"【转载】国务院常务会议部署稳就业_新浪新闻"_s, 38},
            {u"http://b.test/2"_s, u"上海市发布暴雨橙色预警"_s, 37},
            // Three weeks later the same words are another story.
            {u"http://c.test/1"_s, u"国务院常务会议部署稳就业"_s, 17},
        };
        for (const auto &[url, title, daysAgo] : older) {
            QVERIFY(st->raw().exec(u"INSERT INTO contents (url, title, thetime, becollect, topclass) VALUES (?, ?, ?, 0, ?)"_s,
                                   {url, title,
                                    QDateTime::currentDateTime().addDays(-daysAgo).toString(u"yyyy-MM-dd HH:mm:ss"_s),
                                    u"站{+}页"_s}));
        }
        const std::unique_ptr<SqlDialect> dialect = SqlDialect::create(st->kind());
        StoryFill fill(kDefaultStoryWindowDays);
        // With two rows a step, the first call takes both a.test rows and the second both b.test
        // rows. The reprint at b.test/1 thus has to find a story decided in an earlier step. done
        // adds up over the calls: 2, 4, then 5.
        StoryFillProgress progress = fill.step(st->raw().db(), *dialect, 2);
        QVERIFY(!progress.failed);
        QCOMPARE(progress.total, 5);
        QCOMPARE(progress.done, 2);
        QVERIFY(!progress.complete);
        // Stopping on failure as well keeps a broken step from looping forever; the check after
        // the loop then reports it.
        while (!progress.complete && !progress.failed)
            progress = fill.step(st->raw().db(), *dialect, 2);
        QVERIFY(!progress.failed);
        QCOMPARE(progress.done, 5);
        const qint64 first = idOf(*st, u"http://a.test/1"_s);
        QCOMPARE(storyOf(*st, u"http://b.test/1"_s), first);
        QCOMPARE(storyOf(*st, u"http://a.test/2"_s), idOf(*st, u"http://a.test/2"_s));
        QCOMPARE(storyOf(*st, u"http://b.test/2"_s), idOf(*st, u"http://b.test/2"_s));
        QCOMPARE(storyOf(*st, u"http://c.test/1"_s), idOf(*st, u"http://c.test/1"_s));
        // Nothing left: a new fill is done at once.
        StoryFill again(kDefaultStoryWindowDays);
        // A new object has no memory of the first fill, so a total of 0 shows that the finished
        // work is recorded in the database itself.
        progress = again.step(st->raw().db(), *dialect);
        QVERIFY(progress.complete);
        QCOMPARE(progress.total, 0);
    }
};

QTEST_GUILESS_MAIN(TestStories)
#include "tst_stories.moc"
