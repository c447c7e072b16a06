#include "core/store/contentqueries.h"
#include "core/store/contentstore.h"
#include "core/config/oledate.h"
#include "core/store/schema.h"
#include "storefixture.h"
#include "core/store/titleindexbuilder.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;

namespace {

ContentRecord record(int number, const QString &title, const QString &topclass = u"新闻{+}甲"_s)
{
    return test::record(u"http://news.example.cn/"_s + QString::number(number), title, topclass);
}

// Titles that an index of character pairs could get wrong against LIKE.
const QStringList &trickyTitles()
{
    static const QStringList titles = {
        u"今日要闻：政务公开"_s,         // two-character words, full-width punctuation
        u"要闻"_s,                       // a whole title of two characters
        u"闻今日"_s,                     // the pairs of a word, not in its order
        u"政务 公开"_s,                  // a word split by a space
        u"北京 京城"_s,                  // every pair of 北京城, yet not the word
        u"Breaking NEWS from 北京"_s,     // Latin case, mixed text
        u"news北京2024年GDP增长5.2%"_s,   // digits, a percent sign, a decimal point
        u"增长50%倍"_s,
        u"增长500倍"_s,
        u"a_b测试"_s,
        u"axb测试"_s,
        u"O'Brien访华"_s,
        u"单"_s,                         // one character: no pair at all
        u""_s,
        u"𠀀𠀁古字"_s,                   // characters beyond the basic plane
        u"ÄRGER über Straße"_s,          // non-ASCII Latin letters: LIKE folds ASCII case only
        u"gdp增长放缓"_s,                // the Latin part of a mixed word in another case
        u"ＧＤＰ增长"_s,                  // full-width letters: a case of their own
        u"ẞTRASSE北京"_s,                 // a capital that folds to ß
        u"x"_s.repeated(4200) + u"长标题末尾"_s, // longer than the pairs reach
    };
    return titles;
}

// Words searched in every state of the table, each compared with the plain statement.
const QStringList &searchWords()
{
    static const QStringList words = {
        u"要闻"_s, u"今日"_s, u"闻今"_s, u"政务公开"_s, u"政务 公开"_s, u"闻：政"_s, u"：政务"_s,
        u"北京城"_s, u"news"_s, u"NEWS"_s, u"News 北"_s, u"2024"_s, u"5.2%"_s, u"50%倍"_s, u"a_b"_s, u"GDP增长"_s, u"Gdp增长放缓"_s, u"ｇｄｐ增长"_s, u"ßtrasse北京"_s,
        u"O'Brien"_s, u"单"_s, u"日"_s, u"𠀀𠀁"_s, u"𠀁古"_s, u"ärger"_s, u"ÄRGER"_s, u"über"_s,
        u"长标题末尾"_s, u"xx长标"_s, u"不存在的词"_s, u"今日要闻：政务公开"_s, u"今日要闻：政务公开！"_s,
    };
    return words;
}

} // namespace

class TestTitleSearch : public QObject {
    Q_OBJECT

private:
    Stations m_stations;

    // A database of the station as it was before the title index: the tables and counts only.
    static void createOlderDatabase(Station &st)
    {
        const auto dialect = SqlDialect::create(st.kind());
        QDir().mkpath(QFileInfo(st.sqliteFile()).absolutePath());
        const SchemaScript script = SchemaScript::fromResource(dialect->schemaResource());
        for (const QString &section : {u"contents"_s, u"counts"_s}) {
            for (const QString &statement : script.statements(section))
                QVERIFY2(st.raw().exec(statement), qPrintable(statement));
        }
    }

    // Every word found by the store as by the plain LIKE statement, same rows, same order.
    static void compareWithPlainStatement(Station &st, ContentStore &store, const char *stage)
    {
        const auto dialect = SqlDialect::create(st.kind());
        ContentQueries plain(st.raw().db(), *dialect, ContentQueries::ScopeLookup::PlainScan,
                             ContentQueries::TitleLookup::PlainScan);
        for (const QString &word : searchWords()) {
            ArticleRows indexed;
            ArticleRows scanned;
            QVERIFY(store.searchTitles(word, indexed).ok());
            QVERIFY(plain.searchTitles(word, scanned).ok());
            QVERIFY2(urlsOf(indexed) == urlsOf(scanned),
                     qPrintable(u"%1, word \"%2\": %3 rows by the store, %4 by LIKE"_s.arg(QLatin1String(stage), word)
                                    .arg(indexed.size())
                                    .arg(scanned.size())));
        }
    }

    static TitleIndexProgress buildToTheEnd(ContentStore &store)
    {
        TitleIndexProgress progress;
        for (int step = 0; step < 1000 && !progress.idle; ++step) {
            progress = store.buildTitleIndexStep(progress);
            if (progress.failed)
                break;
        }
        return progress;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_stations.isValid());
        warnWhenPgsqlIsSkipped();
    }

    void searchFindsWhatLikeFinds_data() { addEngines(); }
    // An older database gets the index on first open; the rows that were there are searched by
    // LIKE until the build is done, then through the index; rows inserted afterwards, rows
    // marked read and the rows the deletes remove keep it in step.
    void searchFindsWhatLikeFinds()
    {
        TARVIC_STATION(st);
        createOlderDatabase(*st);
        const auto dialect = SqlDialect::create(st->kind());
        const QString insert = u"INSERT INTO contents (url, title, thetime, topclass, becollect) VALUES (?, ?, "_s
            + dialect->timeParameter() + u", ?, 0)"_s;
        const QStringList &titles = trickyTitles();
        int number = 0;
        for (const QString &title : titles)
            QVERIFY(st->raw().exec(insert, {QVariant(u"http://old.example.cn/"_s + QString::number(++number)), title,
                                            u"2024-05-13 10:00:00"_s, u"旧闻{+}丙"_s}));

        auto store = st->store();
        QVERIFY(store->isOpen());
        QVERIFY(!store->titleIndexComplete());
        compareWithPlainStatement(*st, *store, "before the build");

        const TitleIndexProgress built = buildToTheEnd(*store);
        QVERIFY(built.complete);
        QVERIFY(!built.failed);
        auto searcher = st->store();
        QVERIFY(searcher->titleIndexComplete());
        compareWithPlainStatement(*st, *searcher, "after the build");

        for (const QString &title : titles)
            QCOMPARE(store->insert(record(++number, title)), InsertResult::Stored);
        for (const QString &title : titles)
            QCOMPARE(store->insert(record(++number, title, u"论坛{+}乙"_s)), InsertResult::Stored);
        QVERIFY(store->markRead(u"http://news.example.cn/"_s + QString::number(titles.size() + 1)).ok());
        compareWithPlainStatement(*st, *searcher, "new rows still queued");
        QVERIFY2(store->checkTitleIndex().ok, qPrintable(store->checkTitleIndex().detail));
        QVERIFY(buildToTheEnd(*store).complete);
        QVERIFY(buildToTheEnd(*store).idle);
        compareWithPlainStatement(*st, *searcher, "new rows indexed");
        QVERIFY2(store->checkTitleIndex().ok, qPrintable(store->checkTitleIndex().detail));

        QVERIFY(store->deleteByName(u"乙"_s).ok());
        compareWithPlainStatement(*st, *searcher, "after deleting a page's rows");
        QVERIFY(store->deleteRead().ok());
        compareWithPlainStatement(*st, *searcher, "after deleting the read rows");
        QVERIFY(store->markRead(u"http://old.example.cn/1"_s).ok());
        QVERIFY(store->deleteUnread().ok());
        compareWithPlainStatement(*st, *searcher, "after deleting the unread rows");
        QVERIFY2(store->checkTitleIndex().ok, qPrintable(store->checkTitleIndex().detail));
        ArticleRows rows;
        QVERIFY(searcher->searchTitles(u"政务公开"_s, rows).ok());
        QCOMPARE(urlsOf(rows), QStringList{u"http://old.example.cn/1"_s});

        QVERIFY(store->deleteAll().ok());
        QCOMPARE(store->insert(record(++number, u"删除之后的今日要闻"_s)), InsertResult::Stored);
        compareWithPlainStatement(*st, *searcher, "after deleting every row");
        QVERIFY2(store->checkTitleIndex().ok, qPrintable(store->checkTitleIndex().detail));
    }

    void searchReturnsTheNewestLimit_data() { addEngines(); }
    void searchReturnsTheNewestLimit()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        QVERIFY(store->titleIndexComplete());
        const auto dialect = SqlDialect::create(st->kind());
        // Faster than one store insert per row; the triggers index each row alike.
        QVERIFY(st->raw().db().transaction());
        const QString insert = u"INSERT INTO contents (url, title, thetime, topclass) VALUES (?, ?, "_s
            + dialect->timeParameter() + u", '新闻{+}甲')"_s;
        for (int i = 0; i < 700; ++i) {
            const QString title = i % 2 == 0 ? u"常见词第%1条"_s.arg(i) : u"其他%1"_s.arg(i);
            QVERIFY(st->raw().exec(insert, {QVariant(u"http://a.cn/"_s + QString::number(i)), title, u"2024-05-13 10:00:00"_s}));
        }
        QVERIFY(st->raw().db().commit());
        ArticleRows rows;
        QVERIFY(store->searchTitles(u"常见词"_s, rows).ok());
        QCOMPARE(rows.size(), 300);
        QCOMPARE(rows.first().url, u"http://a.cn/698"_s);
        QCOMPARE(rows.last().url, u"http://a.cn/100"_s);
        compareWithPlainStatement(*st, *store, "many rows queued");
        QVERIFY(buildToTheEnd(*store).idle);
        ArticleRows indexed;
        QVERIFY(store->searchTitles(u"常见词"_s, indexed).ok());
        QCOMPARE(urlsOf(indexed), urlsOf(rows));
        compareWithPlainStatement(*st, *store, "many rows indexed");
    }

    // A word in a few percent of the titles: the index is asked about the newest ids first, and
    // about the whole table when they hold fewer matches than the page. The rows are the same.
    void wordsOfMiddlingShare_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("wordRows"); // the condition on n of the rows holding the word
        for (const QString &engine : engines()) {
            QTest::addRow("%s: spread evenly", qPrintable(engine)) << engine << u"n % 50 = 0"_s;
            QTest::addRow("%s: newest few, then only old rows", qPrintable(engine))
                << engine << u"(n > 36000 AND n % 50 = 0) OR (n <= 6000 AND n % 10 = 0)"_s;
        }
    }
    void wordsOfMiddlingShare()
    {
        QFETCH(QString, wordRows);
        TARVIC_STATION(st);
        auto store = st->store();
        QVERIFY(store->isOpen());
        const QString series = st->kind() == SqlDialect::Kind::Pgsql
            ? u"SELECT generate_series(1, 40000) AS n"_s
            : u"WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 40000) SELECT n FROM s"_s;
        QVERIFY(st->raw().exec(u"INSERT INTO contents (url, title, topclass) SELECT 'http://a.cn/' || n, CASE WHEN "_s
                               + wordRows + u" THEN '中等词第' || n ELSE '其他' || n END, '新闻{+}甲' FROM ("_s + series
                               + u") AS seq"_s));
        if (st->kind() == SqlDialect::Kind::Pgsql) {
            QVERIFY(st->raw().exec(u"ANALYZE contents"_s));
            const auto dialect = SqlDialect::create(st->kind());
            QString statement;
            QVariantList values;
            QVERIFY(TitleIndex::create(*dialect)->searchStatement(st->raw().db(), u"中等词"_s, u"id"_s, 300, statement, values));
            QVERIFY2(statement.contains(u"(SELECT max(id) FROM contents) - 30000"_s), qPrintable(statement));
        }
        const auto dialect = SqlDialect::create(st->kind());
        ContentQueries plain(st->raw().db(), *dialect, ContentQueries::ScopeLookup::PlainScan,
                             ContentQueries::TitleLookup::PlainScan);
        ArticleRows indexed;
        ArticleRows scanned;
        QVERIFY(store->searchTitles(u"中等词"_s, indexed).ok());
        QVERIFY(plain.searchTitles(u"中等词"_s, scanned).ok());
        QCOMPARE(indexed.size(), 300);
        QCOMPARE(urlsOf(indexed), urlsOf(scanned));
    }

    // The alert listing reads the titles newest first a batch at a time: it goes on past a batch
    // without enough alerts down to the oldest row, and stops at the newest limit.
    void alertListingScansBatchesNewestFirst_data() { addEngines(); }
    void alertListingScansBatchesNewestFirst()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        const auto dialect = SqlDialect::create(st->kind());
        // Many rows per statement: a server round trip per row would make this slow.
        constexpr int kRowsPerInsert = 100;
        const QString oneRow = u"(?, ?, "_s + dialect->timeParameter() + u", '新闻{+}甲')"_s;
        QStringList rowsOfInsert(kRowsPerInsert, oneRow);
        const QString insert = u"INSERT INTO contents (url, title, thetime, topclass) VALUES "_s + rowsOfInsert.join(u", "_s);
        const int rowCount = 2 * ContentQueries::kAlertScanBatch + 100;
        const auto fill = [&](int from, int to, const std::function<bool(int)> &isAlertRow) {
            QVERIFY((to - from) % kRowsPerInsert == 0);
            QVERIFY(st->raw().db().transaction());
            QVariantList values;
            for (int i = from; i < to; ++i) {
                const QString title = isAlertRow(i) ? u"预警第%1条"_s.arg(i) : u"平常%1"_s.arg(i);
                values << QVariant(u"http://a.cn/"_s + QString::number(i)) << title << u"2024-05-13 10:00:00"_s;
                if (values.size() == 3 * kRowsPerInsert) {
                    QVERIFY(st->raw().exec(insert, values));
                    values.clear();
                }
            }
            QVERIFY(st->raw().db().commit());
        };
        const auto isAlert = [](const QString &title) { return title.startsWith(u"预警"); };

        // Alerts only at the very end of the scan and in its middle.
        fill(0, rowCount, [&](int i) { return i == 0 || i == ContentQueries::kAlertScanBatch + 7; });
        ArticleRows rows;
        QVERIFY(store->listAlerts(isAlert, {}, rows).ok());
        QCOMPARE(urlsOf(rows), (QStringList{u"http://a.cn/%1"_s.arg(ContentQueries::kAlertScanBatch + 7),
                                            u"http://a.cn/0"_s}));
        QCOMPARE(rows.first().title, u"预警第%1条"_s.arg(ContentQueries::kAlertScanBatch + 7));

        // More alerts than the limit: the newest ones, newest first.
        fill(rowCount, rowCount + 400, [](int i) { return i % 4 != 0; });
        rows.clear();
        QVERIFY(store->listAlerts(isAlert, {}, rows).ok());
        QCOMPARE(rows.size(), ContentQueries::kSearchRowLimit);
        QCOMPARE(rows.first().url, u"http://a.cn/%1"_s.arg(rowCount + 399));
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY(rows.at(i - 1).id > rows.at(i).id);
        QVERIFY(std::all_of(rows.cbegin(), rows.cend(), [&](const ArticleRow &row) { return isAlert(row.title); }));

        // No alert at all: nothing, and no failure.
        rows.clear();
        QVERIFY(store->listAlerts([](const QString &) { return false; }, {}, rows).ok());
        QVERIFY(rows.isEmpty());
    }

    // The searches really go through the index: a row taken out of it behind the triggers' back
    // is no longer found, and the integrity command tells.
    void damagedIndexIsSeenByTheCheck()
    {
        Station st(m_stations.uniquePath(u"damaged"_s), SqlDialect::Kind::Sqlite);
        auto store = st.store();
        QCOMPARE(store->insert(record(1, u"今日要闻"_s)), InsertResult::Stored);
        QCOMPARE(store->insert(record(2, u"昨日要闻"_s)), InsertResult::Stored);
        QVERIFY(buildToTheEnd(*store).complete);
        QVERIFY2(store->checkTitleIndex().ok, qPrintable(store->checkTitleIndex().detail));
        const QVariant id = st.raw().value(u"SELECT id FROM contents WHERE title = '今日要闻'"_s);
        QVERIFY(st.raw().exec(u"INSERT INTO title_index (title_index, rowid, grams) SELECT 'delete', ?, "
                              u"(SELECT grams FROM (SELECT group_concat(printf('%x', unicode(substr(t, n, 1)) * 1114112 "
                              u"+ unicode(substr(t, n + 1, 1))), ' ') AS grams FROM title_gram_positions, "
                              u"(SELECT '今日要闻' AS t) WHERE n < length(t)))"_s,
                              {id}));
        ArticleRows rows;
        QVERIFY(store->searchTitles(u"要闻"_s, rows).ok());
        QCOMPARE(urlsOf(rows), QStringList{u"http://news.example.cn/2"_s});
        const TitleIndexCheck check = store->checkTitleIndex();
        QVERIFY(!check.ok);
        QVERIFY2(check.detail.contains(u"differs"_s), qPrintable(check.detail));
    }

    // The integrity command while a writer stores rows and the builder indexes them: each
    // comparison sees one state of the database, so a sound index is never reported damaged.
    void checkDuringCollectionAgrees()
    {
        Station st(m_stations.uniquePath(u"busy"_s), SqlDialect::Kind::Sqlite);
        auto store = st.store();
        for (int i = 0; i < 2000; ++i)
            QCOMPARE(store->insert(record(i, u"第%1号政务要闻"_s.arg(i))), InsertResult::Stored);
        QVERIFY(buildToTheEnd(*store).complete);

        TitleIndexBuilder builder(st.configDir(), st.protector(), {});
        builder.setPauses(std::chrono::milliseconds(1), std::chrono::milliseconds(1), std::chrono::milliseconds(10));
        builder.start();
        std::atomic<bool> stop{false};
        std::atomic<int> stored{0};
        std::thread writer([&] {
            ContentStore own(st.configDir(), st.protector());
            if (!own.open())
                return;
            for (int i = 100000; !stop; ++i) {
                if (own.insert(record(i, u"新的第%1号政务要闻"_s.arg(i))) == InsertResult::Stored)
                    ++stored;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        QStringList differing;
        for (int round = 0; round < 40; ++round) {
            const TitleIndexCheck check = store->checkTitleIndex();
            if (!check.ok)
                differing.append(check.detail);
        }
        stop = true;
        writer.join();
        builder.stop();
        QVERIFY(stored > 40);
        QVERIFY2(differing.isEmpty(), qPrintable(u"%1 of 40 checks: "_s.arg(differing.size()) + differing.join(u"; "_s)));
        // Left alone, the rows and the index agree as well.
        QVERIFY2(store->checkTitleIndex().ok, qPrintable(store->checkTitleIndex().detail));
    }

    // The steps of the index build empty a log grown past the limit (on a database of ten
    // million rows the build alone writes gigabytes through it): here the log the older rows
    // were written with.
    void buildingTheIndexKeepsTheLogSmall()
    {
        Station st(m_stations.uniquePath(u"log"_s), SqlDialect::Kind::Sqlite);
        createOlderDatabase(st);
        auto store = st.store();
        QVERIFY(st.raw().db().transaction());
        // Titles of many different character pairs, as real ones are.
        for (int i = 0; i < 40000; ++i) {
            QString title;
            for (int c = 0; c < 60; ++c)
                title.append(QChar(0x4E00 + (i * 7919 + c * 104729) % 6000));
            QVERIFY(st.raw().exec(u"INSERT INTO contents (url, title, thetime, topclass) VALUES (?, ?, '2024-05-13 10:00:00', '旧闻{+}丙')"_s,
                                  {QVariant(u"http://old.example.cn/"_s + QString::number(i)), title}));
        }
        QVERIFY(st.raw().db().commit());
        // The store's connection stays open: nothing else empties the log.
        const QString log = st.sqliteFile() + u"-wal"_s;
        QVERIFY2(QFileInfo(log).size() > ContentStore::kLongWriteLogLimit, qPrintable(QString::number(QFileInfo(log).size())));
        TitleIndexProgress progress;
        for (int step = 0; step < 1000 && !progress.idle; ++step) {
            progress = store->buildTitleIndexStep(progress);
            QVERIFY(!progress.failed);
            QVERIFY2(QFileInfo(log).size() <= ContentStore::kLongWriteLogLimit, qPrintable(QString::number(QFileInfo(log).size())));
        }
        QVERIFY(progress.complete);
    }

    void builderIndexesBesideTheWriters_data() { addEngines(); }
    // The builder runs on its own thread while a writer goes on storing rows: every row lands,
    // the progress only grows and ends complete, and the search then uses the index.
    void builderIndexesBesideTheWriters()
    {
        TARVIC_STATION(st);
        createOlderDatabase(*st);
        const auto dialect = SqlDialect::create(st->kind());
        QVERIFY(st->raw().db().transaction());
        const QString insert = u"INSERT INTO contents (url, title, thetime, topclass) VALUES (?, ?, "_s
            + dialect->timeParameter() + u", '旧闻{+}丙')"_s;
        constexpr int kOlderRows = 20000;
        for (int i = 0; i < kOlderRows; ++i) {
            QVERIFY(st->raw().exec(insert, {QVariant(u"http://old.example.cn/"_s + QString::number(i)),
                                            u"旧闻第%1条政务要闻"_s.arg(i), u"2024-05-13 10:00:00"_s}));
        }
        QVERIFY(st->raw().db().commit());
        QVERIFY(!st->store()->titleIndexComplete());

        std::mutex mutex;
        QList<TitleIndexProgress> reports;
        TitleIndexBuilder builder(st->configDir(), st->protector(), [&](const TitleIndexProgress &progress) {
            std::lock_guard lock(mutex);
            reports.append(progress);
        });
        builder.setPauses(std::chrono::milliseconds(1), std::chrono::milliseconds(20), std::chrono::milliseconds(50));
        builder.start();
        auto writer = st->store();
        int stored = 0;
        for (int i = 0; i < 100; ++i)
            stored += writer->insert(record(i, u"新的政务要闻%1"_s.arg(i))) == InsertResult::Stored ? 1 : 0;
        QCOMPARE(stored, 100);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::lock_guard lock(mutex);
                return !reports.isEmpty() && reports.last().complete;
            }(),
            120000);
        builder.stop();
        for (qsizetype i = 1; i < reports.size(); ++i)
            QVERIFY(reports[i].done >= reports[i - 1].done);
        if (st->kind() == SqlDialect::Kind::Sqlite) {
            QVERIFY(reports.size() > 2); // more than one step, so writers had their turns
            QCOMPARE(reports.last().done, qint64(kOlderRows));
        }
        auto searcher = st->store();
        QVERIFY(searcher->titleIndexComplete());
        compareWithPlainStatement(*st, *searcher, "after the builder");
        ArticleRows rows;
        QVERIFY(searcher->searchTitles(u"第19999条"_s, rows).ok());
        QCOMPARE(urlsOf(rows), QStringList{u"http://old.example.cn/19999"_s});
        QVERIFY2(searcher->checkTitleIndex().ok, qPrintable(searcher->checkTitleIndex().detail));
    }
};

QTEST_GUILESS_MAIN(TestTitleSearch)
#include "tst_titlesearch.moc"
