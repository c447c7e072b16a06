/*
 * Checks ContentStore against real databases: opening and creating tables, inserts, lists, counts,
 * searches, read marks, deletes, and the reasons given for failures. A test takes a fresh station,
 * works through the store, and then compares the store's answers with SQL run on the station's raw
 * connection or with ContentQueries doing plain scans. The per-topclass counts are a second record
 * of the same rows, so many tests end by checking that both still agree. Tests with an engine
 * column run once per engine; those about the write-ahead log or file damage use SQLite alone.
 */
#include "core/store/contentqueries.h"
#include "core/store/contentstore.h"
#include "core/config/oledate.h"
#include "core/store/schema.h"
#include "storefixture.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;

namespace {

QStringList titlesOf(const ArticleRows &rows)
{
    QStringList titles;
    for (const ArticleRow &row : rows)
        titles.append(row.title);
    return titles;
}

} // namespace

// Qt Test runs the private slots in order, and a slot named with _data fills the table for the one
// it is named after. Each test makes its own station, so the order of the tests carries no data
// from one to the next.
class TestContentStore : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the temporary folder outlasts the stations that the
    // tests hold as local variables.
    Stations m_stations;

    // The per-topclass counts agree with the rows themselves.
    static bool countsMatchRows(RawConnection &raw) { return countMismatches(raw) == 0; }

private slots:
    // Qt Test calls this before the other tests; if the temporary folder could not be made, the
    // check fails here and the tests do not run.
    void initTestCase()
    {
        QVERIFY(m_stations.isValid());
        warnWhenPgsqlIsSkipped();
    }

    void openCreatesTheTables_data() { addEngines(); }
    void openCreatesTheTables()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        QVERIFY(store->isOpen());
        for (const QString &table : {u"contents"_s, u"contents1"_s, u"topclass_counts"_s}) {
            // The raw connection asks the database itself, so the check does not rest on the
            // store's own view of its tables.
            QVERIFY2(st->raw().value(SqlDialect::create(st->kind())->tableExistsQuery(), {table}).toInt() == 1,
                     qPrintable(table));
        }
        if (st->kind() == SqlDialect::Kind::Sqlite) {
            QVERIFY(QFileInfo::exists(st->sqliteFile()));
            // WAL mode is kept in the database file, so a connection that did not set it still
            // reports it.
            QCOMPARE(st->raw().value(u"PRAGMA journal_mode"_s).toString(), u"wal"_s);
        }
        // A second store finds the tables there and leaves them as they are.
        QVERIFY(store->insert(record(u"http://a.cn/1"_s, u"一"_s, u"新闻{+}甲"_s)) == InsertResult::Stored);
        auto second = st->store();
        QVERIFY(second->isOpen());
        // A count of 1 shows that the second open neither emptied nor rebuilt the tables.
        QCOMPARE(second->countArticles(kScopeAll.toString()).value(), 1);
    }

    void insertStoresEveryField_data() { addEngines(); }
    // Stores one row with awkward text and follows it through the lists, a read mark and the raw
    // columns; then stores a row with most fields unset.
    void insertStoresEveryField()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        // Quotes, an ampersand and SQL text in the values must come back unchanged, which they do
        // only when they reach the database as values and not as part of the statement.
        ContentRecord r = record(u"http://news.example.cn/a?id=1&q='x'"_s, u"他说'你好'\"引号\"; DROP TABLE contents"_s,
                                 u"新闻{+}人民网"_s, u"24-05-13 10:30:00"_s);
        QVERIFY(store->insert(r) == InsertResult::Stored);

        ArticleRows rows;
        // The lists return the number of unread rows in the scope, not the number of rows listed.
        // Here both are 1; after the read mark below, listRead() gives 0 while it lists one row.
        QCOMPARE(store->listArticles(u"人民网"_s, &rows).value(), 1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].title, r.title);
        QCOMPARE(rows[0].url, r.url);
        // The two-digit year 24 was given and comes back as 2024, in the full form the lists use.
        QCOMPARE(rows[0].time, u"2024-05-13 10:30:00"_s);
        QCOMPARE(rows[0].taskName, u"人民网"_s);
        QCOMPARE(rows[0].editor, u"值班编辑"_s);
        QCOMPARE(rows[0].read, false);
        QCOMPARE(rows[0].source, u"news.example.cn"_s);
        QCOMPARE(rows[0].id, st->raw().value(u"SELECT id FROM contents"_s).toLongLong());
        // Packs three columns into one comparison: with one-digit values, 500 means weight 5,
        // outport 0 and becollect 0, the defaults of a new row.
        QCOMPARE(st->raw().value(u"SELECT weight * 100 + outport * 10 + becollect FROM contents"_s).toInt(), 500);
        QCOMPARE(st->raw().value(u"SELECT befrom FROM contents"_s).toString(), u"news.example.cn"_s);

        QVERIFY(store->markRead(r.url).ok());
        rows.clear();
        QCOMPARE(store->listRead(u"人民网"_s, &rows).value(), 0);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].read, true);

        // Texts the caller left null are stored empty, and a two-digit year 30-99 is 19xx.
        ContentRecord sparse;
        sparse.url = u"http://news.example.cn/b"_s;
        sparse.thetime = u"99-12-31 23:59:59"_s;
        QVERIFY(store->insert(sparse) == InsertResult::Stored);
        rows.clear();
        QVERIFY(store->listLatestUnread(rows).ok());
        // The first article has been marked read, so only the sparse one is left among the unread.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].time, u"1999-12-31 23:59:59"_s);
        // A null and an empty QString compare equal, so this does not tell which of the two the
        // list returns.
        QCOMPARE(rows[0].title, QString());
    }

    // Grows the write-ahead log with 200 separate commits, then checks both sides of the size
    // limit that checkpoint() takes.
    void checkpointEmptiesTheWriteAheadLog()
    {
        const auto st = m_stations.next(u"sqlite"_s);
        auto writer = st->store();
        auto reader = st->store(); // another open connection, so no close empties the log
        QVERIFY(reader->isOpen());
        const QString log = st->sqliteFile() + u"-wal"_s;
        for (int i = 0; i < 200; ++i)
            QCOMPARE(writer->insert(record(u"http://a.cn/%1"_s.arg(i), u"t"_s, u"新闻{+}甲"_s)), InsertResult::Stored);
        // The commits themselves leave the log alone: twenty busy writers would never reset it.
        const qint64 grown = QFileInfo(log).size();
        // The log must have grown clearly, or the comparison with its size after the checkpoints
        // would prove little.
        QVERIFY(grown > 100 * 1024);
        QVERIFY(writer->checkpoint(grown)); // not above the limit: left as it is
        QCOMPARE(QFileInfo(log).size(), grown);
        // One byte below the current size puts the log above the limit, so now it is written into
        // the database and cut to 0 bytes.
        QVERIFY(writer->checkpoint(grown - 1));
        QCOMPARE(QFileInfo(log).size(), 0);
        // The reader was open throughout and must find the 200 rows in the database file now that
        // the log is empty.
        QCOMPARE(reader->countArticles(kScopeAll.toString()).value(), 200);
    }

    void damagedFileIsRefusedAndLeftAsItIs_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("garbage in the middle") << u"garbage"_s;
        QTest::newRow("cut short") << u"cut"_s;
        QTest::newRow("header overwritten") << u"header"_s;
    }
    // The check runs at the first open of a file in the process: the damaged file is a copy at a
    // path this process has not opened yet.
    void damagedFileIsRefusedAndLeftAsItIs()
    {
        // Builds a sound database in one station, copies it to another, damages the copy in the
        // way the row names, and expects the store to refuse it without changing a byte.
        QFETCH(QString, damage);
        const auto source = m_stations.next(u"sqlite"_s);
        {
            auto store = source->store();
            QVERIFY(store->isOpen());
            for (int i = 0; i < 3000; ++i) {
                QCOMPARE(store->insert(record(u"http://a.cn/%1"_s.arg(i), u"第%1号关于做好重点工作的通知"_s.arg(i), u"新闻{+}甲"_s)),
                         InsertResult::Stored);
            }
            // Only the main file is copied below, so the rows must first move out of the
            // write-ahead log. The end of this block also closes the store before the copy.
            QVERIFY(store->checkpoint());
        }
        const auto st = m_stations.next(u"sqlite"_s);
        // No store has opened in this station yet, so the data folder for the copy has to be made
        // here.
        QVERIFY(QDir().mkpath(QFileInfo(st->sqliteFile()).absolutePath()));
        QVERIFY(QFile::copy(source->sqliteFile(), st->sqliteFile()));
        QByteArray bytes;
        {
            QFile file(st->sqliteFile());
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 size = file.size();
            // The size gives the damage room: in a file of just over 256 KB the garbage would
            // start at 128 KB and end at 192 KB, inside the file and away from its header.
            QVERIFY(size > 256 * 1024);
            if (damage == u"garbage") {
                QVERIFY(file.seek(size / 2));
                file.write(QByteArray(64 * 1024, 'Z'));
            } else if (damage == u"cut") {
                // Keeps the first 60 percent, so the header is intact but describes more pages
                // than the file still has.
                QVERIFY(file.resize(size * 6 / 10));
            } else {
                // The file was just opened, so this writes at position 0. SQLite's header is the
                // first 100 bytes, and without it the file is not recognised as a database.
                file.write(QByteArray(100, 'Z'));
            }
            file.close();
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Taken after the damage and before any open; the last check compares the file with
            // these bytes.
            bytes = file.readAll();
        }

        ContentStore store(st->configDir(), st->protector());
        QVERIFY(!store.open());
        QVERIFY(store.isDamaged());
        const QString reason = store.lastError();
        QVERIFY2(reason.contains(QDir::toNativeSeparators(st->sqliteFile()) + u" is damaged ("_s), qPrintable(reason));
        // The brackets hold the detail of the check; empty ones would leave the user without the
        // cause.
        QVERIFY2(!reason.contains(u"damaged ()"_s), qPrintable(reason));
        QVERIFY2(reason.contains(u".recover"_s) && reason.contains(u"backup"_s), qPrintable(reason));
        // An insert on a store that refused to open must report a failure, not a duplicate, or the
        // caller would take the article as already stored.
        QCOMPARE(store.insert(record(u"http://a.cn/new"_s, u"t"_s, u"新闻{+}甲"_s)), InsertResult::Failed);
        // Asked again in the same process, the file is still refused.
        QVERIFY(!st->store()->isOpen());
        QFile file(st->sqliteFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
    }

    void insertTellsDuplicatesFromFailures_data() { addEngines(); }
    // Separates the three outcomes of an insert. The caller may forget a duplicate, but a failure
    // means that the article was not stored, and lastError() must say why.
    void insertTellsDuplicatesFromFailures()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        QCOMPARE(store->insert(record(u"http://a.cn/1"_s, u"first"_s, u"新闻{+}甲"_s)), InsertResult::Stored);
        // The same link seen again by the next crawl, or by another page.
        QCOMPARE(store->insert(record(u"http://a.cn/1"_s, u"again"_s, u"新闻{+}甲"_s)), InsertResult::Duplicate);
        QCOMPARE(store->insert(record(u"http://a.cn/1"_s, u"other page"_s, u"论坛{+}乙"_s)), InsertResult::Duplicate);
        // A time the database could not read loses the row: not a duplicate.
        QCOMPARE(store->insert(record(u"http://a.cn/2"_s, u"bad time"_s, u"新闻{+}甲"_s, u"yesterday"_s)), InsertResult::Failed);
        // The reason quotes the text that could not be read as a time, so the bad value can be
        // found.
        QVERIFY(store->lastError().contains(u"yesterday"_s));
        QCOMPARE(store->insert(record(u"http://a.cn/3"_s, u"no time"_s, u"新闻{+}甲"_s, QString())), InsertResult::Failed);
        // Addresses differing in case only are two articles.
        QCOMPARE(store->insert(record(u"http://a.cn/A"_s, u"upper"_s, u"新闻{+}甲"_s)), InsertResult::Stored);
        QCOMPARE(store->insert(record(u"http://a.cn/a"_s, u"lower"_s, u"新闻{+}甲"_s)), InsertResult::Stored);
        // The three are /1, /A and /a. The check on 论坛 after it shows that the duplicate offered
        // under another topclass was not filed there either.
        QCOMPARE(store->countArticles(kScopeAll.toString()).value(), 3);
        QCOMPARE(store->countArticles(u"论坛"_s).value(), 0);
        // Refused and duplicate inserts must leave the counts alone as well as the rows.
        QVERIFY(countsMatchRows(st->raw()));

        // The database refuses a new row for another reason (here a trigger standing in for a
        // full disk or a dropped connection): a failure with the driver's reason.
        if (st->kind() == SqlDialect::Kind::Sqlite) {
            // The trigger refuses only addresses containing "/lost", so the same store can go on
            // to show that other inserts still end as usual.
            QVERIFY(st->raw().exec(u"CREATE TRIGGER refuse BEFORE INSERT ON contents WHEN NEW.url LIKE '%/lost%' "
                                   u"BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s));
        } else {
            QVERIFY(st->raw().exec(u"CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                   u"$$BEGIN IF NEW.url LIKE '%/lost%' THEN RAISE EXCEPTION 'disk full'; END IF; "
                                   u"RETURN NEW; END$$"_s));
            QVERIFY(st->raw().exec(u"CREATE TRIGGER refuse BEFORE INSERT ON contents FOR EACH ROW EXECUTE FUNCTION refuse()"_s));
        }
        QCOMPARE(store->insert(record(u"http://a.cn/lost"_s, u"t"_s, u"新闻{+}甲"_s)), InsertResult::Failed);
        QVERIFY2(store->lastError().contains(u"disk full"_s), qPrintable(store->lastError()));
        // With the trigger in place and a failure just before, a known address must still be told
        // as a duplicate.
        QCOMPARE(store->insert(record(u"http://a.cn/1"_s, u"t"_s, u"新闻{+}甲"_s)), InsertResult::Duplicate);
        QCOMPARE(store->insert(record(u"http://a.cn/kept"_s, u"t"_s, u"新闻{+}甲"_s)), InsertResult::Stored);
        QVERIFY(countsMatchRows(st->raw()));
    }

    // A page's rows in one transaction: each row still ends as it would alone, and a refused one
    // (a duplicate, an unreadable time, a row the database refuses) takes no other row with it.
    void aPageOfRowsEndsRowByRow_data() { addEngines(); }
    // Sends six rows through insertPage() that between them meet every outcome, and checks that
    // the results come back in the order of the rows.
    void aPageOfRowsEndsRowByRow()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        QCOMPARE(store->insert(record(u"http://b.cn/known"_s, u"known"_s, u"新闻{+}甲"_s)), InsertResult::Stored);
        if (st->kind() == SqlDialect::Kind::Sqlite) {
            QVERIFY(st->raw().exec(u"CREATE TRIGGER refuse BEFORE INSERT ON contents WHEN NEW.url LIKE '%/lost%' "
                                   u"BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s));
        } else {
            QVERIFY(st->raw().exec(u"CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                   u"$$BEGIN IF NEW.url LIKE '%/lost%' THEN RAISE EXCEPTION 'disk full'; END IF; "
                                   u"RETURN NEW; END$$"_s));
            QVERIFY(st->raw().exec(u"CREATE TRIGGER refuse BEFORE INSERT ON contents FOR EACH ROW EXECUTE FUNCTION refuse()"_s));
        }
        // Besides a good row at each end, the page has an address stored earlier, one the trigger
        // refuses, one with an unreadable time, and one that repeats the first row of this same
        // page.
        const QList<ContentRecord> page{
            record(u"http://b.cn/1"_s, u"one"_s, u"新闻{+}甲"_s),
            record(u"http://b.cn/known"_s, u"again"_s, u"新闻{+}甲"_s),
            record(u"http://b.cn/lost"_s, u"refused"_s, u"新闻{+}甲"_s),
            record(u"http://b.cn/2"_s, u"bad time"_s, u"新闻{+}甲"_s, u"yesterday"_s),
            record(u"http://b.cn/1"_s, u"twice on the page"_s, u"新闻{+}甲"_s),
            record(u"http://b.cn/3"_s, u"three"_s, u"新闻{+}甲"_s),
        };
        const QList<InsertResult> results = store->insertPage(page);
        const QList<InsertResult> expected{InsertResult::Stored, InsertResult::Duplicate, InsertResult::Failed,
                                           InsertResult::Failed, InsertResult::Duplicate, InsertResult::Stored};
        QCOMPARE(results, expected);
        // Two rows fail, first by the trigger and then by the time. lastError() keeps the later
        // reason, and the duplicate and the stored row after it do not clear it.
        QVERIFY2(store->lastError().contains(u"yesterday"_s), qPrintable(store->lastError()));
        // The three are the row known before the page, /1 and /3.
        QCOMPARE(st->raw().value(u"SELECT count(*) FROM contents"_s).toInt(), 3);
        // The second row for the same address was a duplicate, so the title of the first one
        // stays.
        QCOMPARE(st->raw().value(u"SELECT title FROM contents WHERE url = 'http://b.cn/1'"_s).toString(), u"one"_s);
        QVERIFY(countsMatchRows(st->raw()));
        // An empty page gives an empty list of results, not an error.
        QVERIFY(store->insertPage({}).isEmpty());

        // A page whose transaction cannot begin (another connection holds the write lock past
        // the busy time-out, here shortened) fails every row with the reason.
        if (st->kind() == SqlDialect::Kind::Sqlite) {
            // Set on the store's own connection, so that the insert gives up after 50 milliseconds
            // and the test need not sit through the normal wait.
            QVERIFY(QSqlQuery(*store->connection()).exec(u"PRAGMA busy_timeout = 50"_s));
            // BEGIN IMMEDIATE takes SQLite's write lock at once, without having to write anything.
            QVERIFY(st->raw().exec(u"BEGIN IMMEDIATE"_s));
            const QList<InsertResult> locked = store->insertPage({record(u"http://b.cn/4"_s, u"four"_s, u"新闻{+}甲"_s),
                                                                  record(u"http://b.cn/5"_s, u"five"_s, u"新闻{+}甲"_s)});
            // The lock is given back before the results are compared, because a failed comparison
            // leaves the test at once.
            QVERIFY(st->raw().exec(u"ROLLBACK"_s));
            QCOMPARE(locked, QList<InsertResult>(2, InsertResult::Failed));
            QVERIFY2(store->lastError().contains(u"locked"_s), qPrintable(store->lastError()));
        }
    }

    // Each case names a scope text and the pages it must select, and is run on both engines. The
    // text may stand anywhere in the topclass, with "%" and "_" acting as patterns.
    void scopes_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QList<int>>("pages"); // indexes into the fixture's topclasses; -1: every one
        // "新闻" picks pages 0, 1, 2 and 4, since it also stands inside 地方新闻 and 新闻评论; with the
        // separator after it, page 4 drops out. "50%专栏" also finds 50年专栏, because "%" stands for
        // any text, and "a_b" also finds axb, because "_" stands for one character.
        const QList<std::tuple<const char *, QString, QList<int>>> cases = {
            {"category name anywhere", u"新闻"_s, {0, 1, 2, 4}},
            {"page", u"人民网"_s, {0}},
            {"category with separator", u"新闻{+}"_s, {0, 1, 2}},
            {"single quote", u"O'Brien"_s, {9}},
            {"percent is a pattern", u"50%专栏"_s, {5, 6}},
            {"underscore is a pattern", u"a_b"_s, {7, 8}},
            {"ASCII case ignored", u"tech"_s, {10}},
            {"ASCII case ignored across separator", u"TECH{+}cnn"_s, {10}},
            {"backslash is plain", u"C:\\x"_s, {11}},
            {"bracket is plain", u"[置顶]"_s, {12}},
            {"no match", u"不存在"_s, {}},
            {"root", kScopeAll.toString(), {-1}},
            {"all-unread text is a plain scope in lists", kScopeAllUnread.toString(), {}},
        };
        for (const QString &engine : engines()) {
            for (const auto &[name, scope, pages] : cases)
                QTest::addRow("%s: %s", qPrintable(engine), name) << engine << scope << pages;
        }
    }
    // Every scope operation, through the store and through the plain statements on the same data.
    void scopes()
    {
        TARVIC_STATION(st);
        QFETCH(QString, scope);
        QFETCH(QList<int>, pages);
        // The indexes in scopes_data() point into this list, so new entries belong at the end.
        // 其他{+}杂项 is selected by none of the named scopes, only by the root.
        const QStringList topclasses = {
            u"新闻{+}人民网"_s, u"新闻{+}新华网"_s, u"地方新闻{+}南方网"_s, u"论坛{+}天涯"_s,
            u"论坛{+}新闻评论"_s, u"博客{+}50%专栏"_s, u"博客{+}50年专栏"_s, u"博客{+}a_b"_s,
            u"博客{+}axb"_s, u"O'Brien{+}页面"_s, u"Tech{+}CNN"_s, u"C:\\x{+}页"_s, u"[置顶]{+}页"_s,
            u"其他{+}杂项"_s,
        };
        // The marker -1 is replaced by every index, so the root case need not repeat the length of
        // the list.
        if (pages == QList<int>{-1}) {
            pages.clear();
            for (int i = 0; i < topclasses.size(); ++i)
                pages.append(i);
        }
        // Three rounds over every page, so that pages interleave in id order; round 2 is read.
        QStringList all, unread, read;
        {
            // This store is closed at the end of the block; the lists below are read by a new one,
            // from what was really saved.
            auto store = st->store();
            QVERIFY(store->isOpen());
            for (int round = 0; round < 3; ++round) {
                for (int page = 0; page < topclasses.size(); ++page) {
                    const QString url = u"http://site.cn/%1/%2"_s.arg(page).arg(round);
                    QVERIFY(store->insert(record(url, u"标题"_s, topclasses[page])) == InsertResult::Stored);
                    if (round == 2)
                        QVERIFY(store->markRead(url).ok());
                    if (!pages.contains(page))
                        continue;
                    // Rows are inserted oldest first and the lists give the newest first, so each
                    // address is put at the front. Rounds 0 and 1 go to the unread list, round 2
                    // to the read one.
                    all.prepend(url);
                    (round == 2 ? read : unread).prepend(url);
                }
            }
        }

        auto store = st->store();
        const auto dialect = SqlDialect::create(st->kind());
        // The plain scan works without the counts table and serves as the reference for the
        // store's answers.
        ContentQueries plain(st->raw().db(), *dialect, ContentQueries::ScopeLookup::PlainScan);
        const int expectedUnread = unread.size();
        // countArticles() treats the all-unread text as a special scope: 14 pages with 2 unread
        // rows each give 28. The lists take the same text as an ordinary scope, which matches no
        // topclass, so they expect nothing.
        const int expectedCount = scope == kScopeAllUnread ? 2 * int(topclasses.size()) : all.size();

        using State = ContentQueries::ReadState;
        const QList<std::tuple<State, QStringList>> lists = {
            {State::Any, all}, {State::Unread, unread}, {State::Read, read}};
        // Whichever rows a list is asked for, its result stays the number of unread rows in the
        // scope: for the root that is 28, while the lists hold 42, 28 and 14 rows.
        for (const auto &[state, expected] : lists) {
            ArticleRows viaStore, viaPlain;
            const int storeResult = state == State::Any ? store->listArticles(scope, &viaStore).value()
                : state == State::Unread                ? store->listUnread(scope, &viaStore).value()
                                                        : store->listRead(scope, &viaStore).value();
            QCOMPARE(storeResult, expectedUnread);
            QCOMPARE(urlsOf(viaStore), expected);
            QCOMPARE(plain.listScope(scope, state, &viaPlain).value(), expectedUnread);
            QCOMPARE(urlsOf(viaPlain), expected);
        }
        // Without a list to fill, the call still gives the unread count.
        QCOMPARE(store->listArticles(scope, nullptr).value(), expectedUnread);
        QCOMPARE(store->countArticles(scope).value(), expectedCount);
        QCOMPARE(plain.countArticles(scope).value(), expectedCount);
    }

    void scopesOfManyPagesAndForeignStates_data() { addEngines(); }
    // A scope over hundreds of pages, and rows whose state another program set to neither 0
    // nor 1, still list exactly what the plain statements list.
    void scopesOfManyPagesAndForeignStates()
    {
        // Compares the store with the plain scan over 690 rows on 230 pages, where a shortcut
        // through the counts could start to differ.
        TARVIC_STATION(st);
        auto store = st->store();
        for (int round = 0; round < 3; ++round) {
            for (int page = 0; page < 230; ++page) {
                const QString url = u"http://a.cn/%1/%2"_s.arg(page).arg(round);
                // Page numbers are padded to three digits, so "页面006" names one page and "页面00"
                // the ten pages 000 to 009.
                QVERIFY(store->insert(record(url, u"t"_s, u"分类{+}页面%1"_s.arg(page, 3, 10, QChar(u'0')))) == InsertResult::Stored);
                // Exactly one round of each page satisfies this, so each page starts with one read
                // and two unread rows.
                if ((page + round) % 3 == 0)
                    QVERIFY(store->markRead(url).ok());
            }
        }
        // Page 6 has round 0 read and rounds 1 and 2 unread; round 1 now gets state 2. It then
        // belongs to the total but to neither the unread nor the read count.
        QVERIFY(st->raw().exec(u"UPDATE contents SET becollect = 2 WHERE url = ?"_s, {u"http://a.cn/6/1"_s}));
        QVERIFY(countsMatchRows(st->raw()));

        const auto dialect = SqlDialect::create(st->kind());
        ContentQueries plain(st->raw().db(), *dialect, ContentQueries::ScopeLookup::PlainScan);
        using State = ContentQueries::ReadState;
        // The scopes cover 230, 10, 1 and 100 pages: in the last one "_" stands for any one
        // character, so it takes pages 100 to 199.
        for (const QString &scope : {u"页面"_s, u"页面00"_s, u"页面006"_s, u"页面1_"_s}) {
            for (const State state : {State::Any, State::Unread, State::Read}) {
                ArticleRows viaStore, viaPlain;
                const int storeResult = state == State::Any ? store->listArticles(scope, &viaStore).value()
                    : state == State::Unread                ? store->listUnread(scope, &viaStore).value()
                                                            : store->listRead(scope, &viaStore).value();
                QCOMPARE(storeResult, plain.listScope(scope, state, &viaPlain).value());
                QCOMPARE(urlsOf(viaStore), urlsOf(viaPlain));
                // Two empty lists would agree as well, so each case must find something.
                QVERIFY(!viaStore.isEmpty());
            }
            QCOMPARE(store->countArticles(scope).value(), plain.countArticles(scope).value());
        }
        ArticleRows rows;
        // Of page 6 only round 2 is still unread, yet the full list also shows the read row and
        // the one with state 2.
        QCOMPARE(store->listArticles(u"页面006"_s, &rows).value(), 1);
        QCOMPARE(urlsOf(rows), (QStringList{u"http://a.cn/6/2"_s, u"http://a.cn/6/1"_s, u"http://a.cn/6/0"_s}));
    }

    void limitsAndNewestFirst_data() { addEngines(); }
    // Uses more rows than the lists may return, to check the limits, which rows are cut off, and
    // that the unread count covers the whole scope and not just the rows listed.
    void limitsAndNewestFirst()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        // Page 甲: 520 rows, the oldest 505 read; page 乙: 320 unread rows inserted after them.
        auto url = [](QStringView page, int i) -> QString { return u"http://site.cn/"_s + page + u"/"_s + QString::number(i); };
        for (int i = 0; i < 520; ++i)
            QVERIFY(store->insert(record(url(u"甲", i), u"标题甲"_s + QString::number(i), u"新闻{+}甲"_s)) == InsertResult::Stored);
        for (int i = 0; i < 320; ++i)
            QVERIFY(store->insert(record(url(u"乙", i), u"标题乙"_s + QString::number(i), u"论坛{+}乙"_s)) == InsertResult::Stored);
        for (int i = 0; i < 505; ++i)
            QVERIFY(store->markRead(url(u"甲", i)).ok());

        // Row k must carry the number newest - k. With newest 519 the rows must be 519, 518, 517
        // and so on, without a gap or a row of the other page.
        auto newestFirst = [&](const ArticleRows &rows, QStringView page, int newest) {
            for (int k = 0; k < rows.size(); ++k) {
                if (rows[k].url != url(page, newest - k))
                    return false;
            }
            return true;
        };
        ArticleRows rows;
        // 520 rows less 505 read ones leave 15 unread. The list stops at 500 rows, from 519 down
        // to 20.
        QCOMPARE(store->listArticles(u"甲"_s, &rows).value(), 15);
        QCOMPARE(rows.size(), 500);
        QVERIFY(newestFirst(rows, u"甲", 519));

        rows.clear();
        // The read rows are 504 down to 0; the limit cuts off the five oldest. The result is still
        // the 15 unread ones.
        QCOMPARE(store->listRead(u"甲"_s, &rows).value(), 15);
        QCOMPARE(rows.size(), 500);
        QVERIFY(newestFirst(rows, u"甲", 504));

        rows.clear();
        QCOMPARE(store->listUnread(u"甲"_s, &rows).value(), 15);
        QCOMPARE(rows.size(), 15);
        QVERIFY(newestFirst(rows, u"甲", 519));

        rows.clear();
        // 320 unread rows of 乙 and 15 of 甲 make 335. The 500 rows listed are the 320 of 乙, which
        // were inserted later, followed by 180 of 甲.
        QCOMPARE(store->listArticles(kScopeAll.toString(), &rows).value(), 335);
        QCOMPARE(rows.size(), 500);
        QVERIFY(newestFirst(rows.mid(0, 320), u"乙", 319));
        QVERIFY(newestFirst(rows.mid(320), u"甲", 519));

        rows.clear();
        QCOMPARE(store->listRead(kScopeAll.toString(), &rows).value(), 335);
        QCOMPARE(rows.size(), 500);
        QVERIFY(newestFirst(rows, u"甲", 504));

        rows.clear();
        QCOMPARE(store->listUnread(kScopeAll.toString(), &rows).value(), 335);
        // Below the limit of 500, so nothing is cut off.
        QCOMPARE(rows.size(), 335);

        rows.clear();
        QVERIFY(store->listLatestUnread(rows).ok());
        // This list, the title search and the recent list stop at 300 rows instead of 500. There
        // are 320 unread rows in 乙, so the newest 300 come from that page alone.
        QCOMPARE(rows.size(), 300);
        QVERIFY(newestFirst(rows, u"乙", 319));

        rows.clear();
        QVERIFY(store->searchTitles(u"标题"_s, rows).ok());
        QCOMPARE(rows.size(), 300);
        QVERIFY(newestFirst(rows, u"乙", 319));

        rows.clear();
        QVERIFY(store->listRecent(1, rows).ok());
        QCOMPARE(rows.size(), 300);

        QCOMPARE(store->countArticles(kScopeAll.toString()).value(), 840);
        QCOMPARE(store->countArticles(kScopeAllUnread.toString()).value(), 335);
        QCOMPARE(store->countArticles(u"甲"_s).value(), 520);
        QVERIFY(countsMatchRows(st->raw()));
    }

    // With 0 days the range starts at the last full hour, and each further day moves the start
    // back by 24 hours. There is no upper end, so a time in the future is listed too.
    void listRecentCountsHourBoundaries_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("days");
        QTest::addColumn<QStringList>("expected");
        for (const QString &engine : engines()) {
            QTest::addRow("%s: days 0", qPrintable(engine))
                << engine << 0 << QStringList{u"future"_s, u"now"_s, u"hour start"_s};
            QTest::addRow("%s: days 1", qPrintable(engine))
                << engine << 1
                << QStringList{u"future"_s, u"now"_s, u"hour start"_s, u"before hour"_s, u"day back"_s};
        }
    }
    void listRecentCountsHourBoundaries()
    {
        TARVIC_STATION(st);
        QFETCH(int, days);
        QFETCH(QStringList, expected);
        auto store = st->store();
        const auto dialect = SqlDialect::create(st->kind());
        // The articles are placed around the database's clock and not the test machine's, since a
        // server may run on another clock or time zone.
        auto databaseNow = [&] {
            return QDateTime::fromString(st->raw().value(dialect->currentTimeQuery()).toString(), u"yyyy-MM-dd HH:mm:ss"_s);
        };
        QDateTime now = databaseNow();
        QVERIFY(now.isValid());
        // Keep clear of the next hour boundary while the rows are written and read.
        if (now.time().minute() == 59 && now.time().second() >= 50) {
            // The hour must not change between reading the clock and listing. At 59:50 this waits
            // 11 seconds and at 59:59 it waits 2, so the test goes on one second into the new
            // hour.
            QTest::qWait((61 - now.time().second()) * 1000);
            now = databaseNow();
        }
        const QDateTime hourStart(now.date(), QTime(now.time().hour(), 0));
        // Each limit is tested from both sides: a row exactly on it, which belongs to the range,
        // and one a second earlier, which does not.
        const QList<std::pair<QString, QDateTime>> times = {
            {u"future"_s, now.addSecs(2 * 3600)},
            {u"now"_s, now},
            {u"hour start"_s, hourStart},
            {u"before hour"_s, hourStart.addSecs(-1)},
            {u"day back"_s, hourStart.addSecs(-24 * 3600)},
            {u"before day back"_s, hourStart.addSecs(-24 * 3600 - 1)},
            {u"long ago"_s, now.addDays(-400)},
        };
        for (const auto &[title, time] : times)
            QVERIFY(store->insert(record(u"http://a.cn/"_s + title, title, u"新闻{+}甲"_s, oledate::format(time))) == InsertResult::Stored);
        ArticleRows rows;
        QVERIFY(store->listRecent(days, rows).ok());
        QStringList titles = titlesOf(rows);
        // Both lists are sorted because this test is about which rows are chosen, not their order.
        titles.sort();
        expected.sort();
        QCOMPARE(titles, expected);
    }

    void searchTitles_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("expected"); // newest first
        // "50%倍" also finds 增长500倍, as "%" covers the second 0, and "a_b" finds axb测试. Where two
        // titles match, the one inserted later is expected first.
        const QList<std::tuple<const char *, QString, QStringList>> cases = {
            {"plain word", u"要闻"_s, {u"今日要闻"_s}},
            {"single quote", u"O'Brien"_s, {u"O'Brien访华"_s}},
            {"percent is a pattern", u"50%倍"_s, {u"增长500倍"_s, u"增长50%倍"_s}},
            {"underscore is a pattern", u"a_b"_s, {u"axb测试"_s, u"a_b测试"_s}},
            {"ASCII case ignored", u"news"_s, {u"Breaking NEWS"_s}},
            {"no match", u"不存在"_s, {}},
        };
        for (const QString &engine : engines()) {
            for (const auto &[name, word, expected] : cases)
                QTest::addRow("%s: %s", qPrintable(engine), name) << engine << word << expected;
        }
    }
    // Inserts the same seven titles for each case and compares the titles found, in order.
    void searchTitles()
    {
        TARVIC_STATION(st);
        QFETCH(QString, word);
        QFETCH(QStringList, expected);
        auto store = st->store();
        const QStringList titles = {u"今日要闻"_s, u"O'Brien访华"_s, u"增长50%倍"_s, u"增长500倍"_s,
                                    u"a_b测试"_s, u"axb测试"_s, u"Breaking NEWS"_s};
        for (int i = 0; i < titles.size(); ++i)
            QVERIFY(store->insert(record(u"http://a.cn/"_s + QString::number(i), titles[i], u"新闻{+}甲"_s)) == InsertResult::Stored);
        ArticleRows rows;
        QVERIFY(store->searchTitles(word, rows).ok());
        QCOMPARE(titlesOf(rows), expected);
    }

    void markReadMatchesTheWholeAddressAsAPattern_data() { addEngines(); }
    // The address works as a LIKE pattern with nothing added at either end, so it must cover the
    // stored address from start to finish, while "_" stands for any one character and ASCII case
    // is ignored.
    void markReadMatchesTheWholeAddressAsAPattern()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        const QStringList urls = {u"http://a.cn/x_1"_s, u"http://a.cn/xy1"_s, u"http://a.cn/x_1/more"_s,
                                  u"HTTP://A.CN/Q"_s, u"http://a.cn/it's"_s};
        for (const QString &url : urls)
            QVERIFY(store->insert(record(url, u"t"_s, u"新闻{+}甲"_s)) == InsertResult::Stored);
        QVERIFY(store->markRead(u"http://a.cn/x_1"_s).ok());
        QVERIFY(store->markRead(u"http://a.cn/q"_s).ok());
        QVERIFY(store->markRead(u"http://a.cn/it's"_s).ok());
        ArticleRows rows;
        // "x_1" also marks "xy1", and the small "q" marks the address in capitals. "x_1/more" is
        // longer than the pattern and is the one article left unread.
        QCOMPARE(store->listRead(kScopeAll.toString(), &rows).value(), 1);
        QCOMPARE(urlsOf(rows), (QStringList{u"http://a.cn/it's"_s, u"HTTP://A.CN/Q"_s, u"http://a.cn/xy1"_s,
                                            u"http://a.cn/x_1"_s}));
        QCOMPARE(store->countArticles(kScopeAllUnread.toString()).value(), 1);
        QVERIFY(countsMatchRows(st->raw()));
    }

    void deletes_data() { addEngines(); }
    // Starts with 16 rows, four for each topclass, of which rounds 1 and 3 are read, and follows
    // the counts through each kind of delete.
    void deletes()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        const QStringList topclasses = {u"新闻{+}人民网"_s, u"新闻{+}新华网"_s, u"其他{+}新闻"_s, u"论坛{+}天涯"_s};
        for (int round = 0; round < 4; ++round) {
            for (const QString &topclass : topclasses) {
                const QString url = u"http://a.cn/"_s + topclass + u"/"_s + QString::number(round);
                QVERIFY(store->insert(record(url, u"t"_s, topclass)) == InsertResult::Stored);
                if (round % 2)
                    QVERIFY(store->markRead(url).ok());
            }
        }
        QVERIFY(store->deleteByName(u"人民网"_s).ok());
        QCOMPARE(store->countArticles(u"人民网"_s).value(), 0);
        QCOMPARE(store->countArticles(kScopeAll.toString()).value(), 12);
        // A category's name deletes only rows whose topclass ends with it.
        QVERIFY(store->deleteByName(u"新闻"_s).ok());
        // "新闻" is the last part only of 其他{+}新闻, whose four rows go. 新闻{+}新华网 has it as its
        // category and keeps its rows, so 12 becomes 8.
        QCOMPARE(store->countArticles(u"其他"_s).value(), 0);
        QCOMPARE(store->countArticles(u"新华网"_s).value(), 4);
        QCOMPARE(store->countArticles(kScopeAll.toString()).value(), 8);
        QVERIFY(countsMatchRows(st->raw()));

        QVERIFY(store->deleteRead().ok());
        // Half of the eight rows left were read, so four unread ones remain for deleteUnread().
        QCOMPARE(store->countArticles(kScopeAll.toString()).value(), 4);
        QCOMPARE(store->countArticles(kScopeAllUnread.toString()).value(), 4);
        QVERIFY(store->deleteUnread().ok());
        QCOMPARE(store->countArticles(kScopeAll.toString()).value(), 0);

        // One read and one unread row, so deleteAll() has both states to remove.
        QVERIFY(store->insert(record(u"http://a.cn/again"_s, u"t"_s, u"论坛{+}天涯"_s)) == InsertResult::Stored);
        QVERIFY(store->markRead(u"http://a.cn/again"_s).ok());
        QVERIFY(store->insert(record(u"http://a.cn/new"_s, u"t"_s, u"论坛{+}天涯"_s)) == InsertResult::Stored);
        QVERIFY(countsMatchRows(st->raw()));
        QVERIFY(store->deleteAll().ok());
        QCOMPARE(store->countArticles(kScopeAll.toString()).value(), 0);
        QCOMPARE(st->raw().value(u"SELECT count(*) FROM contents"_s).toInt(), 0);
        // After deleteAll() the counts table holds no rows at all, not rows with a total of 0.
        QCOMPARE(st->raw().value(u"SELECT count(*) FROM topclass_counts"_s).toInt(), 0);
    }

    // Deletes of many rows keep the write-ahead log near its limit instead of holding the whole
    // delete in it, and still delete exactly their rows.
    void deletesOfManyRowsKeepTheLogSmall()
    {
        const auto st = m_stations.next(u"sqlite"_s);
        auto store = st->store();
        auto reader = st->store(); // another open connection, so no close empties the log
        QVERIFY(reader->isOpen());
        // The rows go in through the raw connection in a single transaction; 60,000 inserts with a
        // commit for each would take far longer.
        RawConnection &raw = st->raw();
        // About 70 MB of rows: two pages, every second row read.
        QVERIFY(raw.db().transaction());
        // 11 characters of three bytes each in UTF-8, repeated 30 times, make 990 bytes a title,
        // or about 59 MB for the 60,000 rows.
        const QString title = u"关于做好重点工作的通知"_s.repeated(30);
        for (int i = 0; i < 60000; ++i) {
            QVERIFY(raw.exec(u"INSERT INTO contents (url, title, thetime, topclass, becollect) VALUES (?, ?, '2024-05-13 10:00:00', ?, ?)"_s,
                             {u"http://a.cn/%1"_s.arg(i), title, i % 3 ? u"新闻{+}甲"_s : u"论坛{+}乙"_s, i % 2}));
        }
        QVERIFY(raw.db().commit());
        // Empties the log of the large insert, so that its size later shows only what the deletes
        // wrote.
        QVERIFY(store->checkpoint());
        const QString log = st->sqliteFile() + u"-wal"_s;
        // Leaves 8 MB above the store's limit, because the log can pass the limit before it is
        // next emptied.
        const qint64 bound = ContentStore::kLongWriteLogLimit + 8 * 1024 * 1024;
        // The database has to be much larger than the bound, or a small log would prove nothing.
        QVERIFY2(QFileInfo(st->sqliteFile()).size() > 2 * bound, qPrintable(QString::number(QFileInfo(st->sqliteFile()).size())));

        QVERIFY(store->deleteRead().ok());
        // The odd numbers were read, so 30,000 rows stay. The other connection does the counting,
        // which shows that the delete has been committed.
        QCOMPARE(reader->countArticles(kScopeAll.toString()).value(), 30000);
        QCOMPARE(reader->countArticles(kScopeAllUnread.toString()).value(), 30000);
        QVERIFY2(QFileInfo(log).size() < bound, qPrintable(QString::number(QFileInfo(log).size())));
        QVERIFY(store->deleteByName(u"乙"_s).ok());
        // 乙 holds the numbers divisible by 3. Of these only the even ones are left, that is the
        // multiples of 6, so 10,000 more rows go and 20,000 stay.
        QCOMPARE(reader->countArticles(kScopeAll.toString()).value(), 20000);
        QCOMPARE(reader->countArticles(u"乙"_s).value(), 0);
        QVERIFY(countsMatchRows(raw));
        QVERIFY2(QFileInfo(log).size() < bound, qPrintable(QString::number(QFileInfo(log).size())));
        QVERIFY(store->deleteAll().ok());
        QCOMPARE(raw.value(u"SELECT count(*) FROM contents"_s).toInt(), 0);
        QCOMPARE(raw.value(u"SELECT count(*) FROM topclass_counts"_s).toInt(), 0);
        QVERIFY2(QFileInfo(log).size() < bound, qPrintable(QString::number(QFileInfo(log).size())));
    }

    // A failure that every row meets (here a trigger standing in for a full disk) is logged
    // when it starts, not once per row; a stored row in between makes the next one news again.
    void aFailureOfEveryRowIsLoggedOnce()
    {
        const auto st = m_stations.next(u"sqlite"_s);
        auto store = st->store();
        const QString refuse = u"CREATE TRIGGER full BEFORE INSERT ON contents BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"_s;
        QVERIFY(st->raw().exec(refuse));
        // Qt takes the message handler as a plain function pointer, so the lambda cannot capture
        // anything; a static list is one it can still reach.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (context.category && QByteArray(context.category) == "tarvic.store")
                logged.append(text);
        });
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(store->insert(record(u"http://a.cn/%1"_s.arg(i), u"t"_s, u"新闻{+}甲"_s)), InsertResult::Failed);
            QVERIFY(store->lastError().contains(u"database or disk is full"_s));
        }
        // Noted before the trigger is dropped, so the messages of the first run of failures are
        // counted apart from the later one.
        const qsizetype whileFull = logged.size();
        QVERIFY(st->raw().exec(u"DROP TRIGGER full"_s));
        QCOMPARE(store->insert(record(u"http://a.cn/kept"_s, u"t"_s, u"新闻{+}甲"_s)), InsertResult::Stored);
        QVERIFY(st->raw().exec(refuse));
        QCOMPARE(store->insert(record(u"http://a.cn/again"_s, u"t"_s, u"新闻{+}甲"_s)), InsertResult::Failed);
        // Qt's former handler is put back before the counts are checked, so that their failures
        // are reported in the usual way.
        qInstallMessageHandler(previous);
        QCOMPARE(whileFull, 1);
        // One message for the 50 failures in a row and one for the failure after the stored row.
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged.first().contains(u"database or disk is full"_s), qPrintable(logged.first()));
    }

    void aDroppedServerConnectionKeepsItsReason()
    {
        // This test has no engine column, so it looks for the server itself instead of using
        // TARVIC_STATION.
        if (pgsqlTestServer().isEmpty())
            QSKIP(kPgsqlSkip);
        Station st(m_stations.uniquePath(u"dropped"_s), SqlDialect::Kind::Pgsql);
        auto store = st.store();
        QVERIFY(store->isOpen());
        QCOMPARE(store->insert(record(u"http://a.cn/1"_s, u"t"_s, u"新闻{+}甲"_s)), InsertResult::Stored);
        // Ends the other sessions of this user in this database, the store's among them. The raw
        // connection leaves out its own process and so can still clean up afterwards.
        QVERIFY(st.raw().exec(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                              u"AND usename = current_user AND pid <> pg_backend_pid()"_s));
        // The driver closes the connection at the first failure; every later row still says why.
        for (int i = 2; i < 5; ++i) {
            QCOMPARE(store->insert(record(u"http://a.cn/%1"_s.arg(i), u"t"_s, u"新闻{+}甲"_s)), InsertResult::Failed);
            // Only some text is required, as the wording comes from the driver; a reason of mere
            // blanks counts as none.
            QVERIFY2(!store->lastError().trimmed().isEmpty(), "no reason");
        }
    }

    // A statement the database refuses on an open store fails with the driver's reason (here
    // the table is gone under the store), and a list keeps no rows of it.
    void aRefusedStatementGivesTheDriversReason_data() { addEngines(); }
    void aRefusedStatementGivesTheDriversReason()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        QCOMPARE(store->insert(record(u"http://a.cn/1"_s, u"标题"_s, u"新闻{+}甲"_s)), InsertResult::Stored);
        // The rename goes through the other connection, so the store learns of it only when its
        // next statement fails.
        QVERIFY(st->raw().exec(u"ALTER TABLE contents RENAME TO contents_away"_s));
        // Back in place whatever happens: the stations of the next tests share the server.
        const auto putBack = qScopeGuard([&] { st->raw().exec(u"ALTER TABLE contents_away RENAME TO contents"_s); });
        ArticleRows rows;
        ArticleSearch search;
        SearchQueryError error;
        QVERIFY(parseSearchQuery(u"标题"_s, search.query, error));
        // The calls run in this order while the list is being built, and their reasons are checked
        // afterwards. Each must name the table "contents", which the database's own message does
        // and a general phrase would not.
        const QList<std::pair<const char *, QString>> reasons{
            {"list of all", store->listArticles(kScopeAll.toString(), &rows).reason()},
            {"title search", store->searchTitles(u"标题"_s, rows).reason()},
            {"recent", store->listRecent(1, rows).reason()},
            {"advanced search", store->countSearch(search).reason()},
            {"read mark", store->markReadByIds({1}).reason()},
            {"delete", store->deleteAll().reason()},
        };
        for (const auto &[verb, reason] : reasons)
            QVERIFY2(reason.contains(u"contents"_s), qPrintable(QLatin1StringView(verb) + u": "_s + reason));
        QVERIFY(rows.isEmpty());
    }

    void insertArticleTextStoresEveryViewing_data() { addEngines(); }
    // Viewing the same article twice keeps two rows: contents1 does not refuse a repeated address
    // as contents does.
    void insertArticleTextStoresEveryViewing()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        const QString text = u"正文第一段。\n第二段 'quoted' \"double\""_s;
        QVERIFY(store->insertArticleText(u"http://a.cn/1"_s, u"标题"_s, text, u"24-05-13 10:30:00"_s, u"编辑"_s).ok());
        QVERIFY(store->insertArticleText(u"http://a.cn/1"_s, u"标题"_s, text, u"24-05-13 10:31:00"_s, u"编辑"_s).ok());
        QCOMPARE(st->raw().value(u"SELECT count(*) FROM contents1 WHERE url = ? AND title = ? AND contents = ? AND editor = ?"_s,
                                 {u"http://a.cn/1"_s, u"标题"_s, text, u"编辑"_s}).toInt(),
                 2);
        // The time is kept here as the text it was given, with its two-digit year, while the
        // article lists show 2024.
        QCOMPARE(st->raw().value(u"SELECT min(thetime) FROM contents1"_s).toString(), u"24-05-13 10:30:00"_s);
    }

    void concurrentWritersAllLand_data() { addEngines(); }
    // Eight threads open stores and insert at the same time; each of the 1,200 rows must be
    // stored, and the counts must have missed no update.
    void concurrentWritersAllLand()
    {
        TARVIC_STATION(st);
        // No store has opened the database yet: the writers also race to create it.
        constexpr int kThreads = 8;
        constexpr int kPages = 5;
        constexpr int kLinks = 30;
        std::atomic<int> failures{0};
        QList<QThread *> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value, because the loop changes it while the thread
            // is running. The rest is shared by reference and outlives the threads, which are
            // waited for below.
            threads.append(QThread::create([&, t] {
                // As the crawl jobs do: one store per page, one insert per link.
                for (int page = 0; page < kPages; ++page) {
                    // The store is made inside the thread, since a Qt database connection may be
                    // used only in the thread that created it.
                    ContentStore store(st->configDir(), st->protector());
                    if (!store.open()) {
                        // A page that cannot be opened loses all its links, so they are counted
                        // together.
                        failures += kLinks;
                        continue;
                    }
                    for (int link = 0; link < kLinks; ++link) {
                        const QString url = u"http://a.cn/%1/%2/%3"_s.arg(t).arg(page).arg(link);
                        if (store.insert(record(url, u"t"_s, u"分类{+}页面"_s + QString::number(t))) != InsertResult::Stored)
                            ++failures;
                    }
                    QVERIFY(store.countArticles(u"页面"_s + QString::number(t)).ok());
                }
            }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            // Two minutes bound a deadlock: the test then fails instead of hanging. A thread
            // object is deleted only after its thread has ended.
            QVERIFY(thread->wait(120000));
            delete thread;
        }
        QCOMPARE(failures.load(), 0);
        // 8 threads with 5 pages of 30 links make 1,200 rows.
        QCOMPARE(st->store()->countArticles(kScopeAll.toString()).value(), kThreads * kPages * kLinks);
        QVERIFY(countsMatchRows(st->raw()));
    }

    void tablesWithoutCountsGetThem_data() { addEngines(); }
    // A database filled before the counts existed: the first open adds and fills them.
    void tablesWithoutCountsGetThem()
    {
        TARVIC_STATION(st);
        const auto dialect = SqlDialect::create(st->kind());
        QDir().mkpath(QFileInfo(st->sqliteFile()).absolutePath());
        const SchemaScript script = SchemaScript::fromResource(dialect->schemaResource());
        // Only the "contents" section of the schema is run, which leaves a database with articles
        // but without the counts.
        for (const QString &statement : script.statements(u"contents"_s))
            QVERIFY2(st->raw().exec(statement), qPrintable(statement));
        // The time placeholder comes from the dialect, because the engines take a bound time in
        // different forms.
        const QString insert = u"INSERT INTO contents (url, title, thetime, topclass, becollect) VALUES (?, 't', "_s
            + dialect->timeParameter() + u", ?, ?)"_s;
        QVERIFY(st->raw().exec(insert, {u"http://a.cn/1"_s, u"2024-05-13 10:00:00"_s, u"新闻{+}甲"_s, 0}));
        QVERIFY(st->raw().exec(insert, {u"http://a.cn/2"_s, u"2024-05-13 10:00:00"_s, u"新闻{+}甲"_s, 1}));
        QVERIFY(st->raw().exec(insert, {u"http://a.cn/3"_s, u"2024-05-13 10:00:00"_s, u"论坛{+}乙"_s, 0}));

        auto store = st->store();
        QVERIFY(store->isOpen());
        QVERIFY(tableExists(st->raw().db(), *dialect, u"topclass_counts"_s));
        QVERIFY(countsMatchRows(st->raw()));
        ArticleRows rows;
        // 甲 has one unread and one read row from before the counts, so they must have been
        // computed from the rows already there.
        QCOMPARE(store->listArticles(u"甲"_s, &rows).value(), 1);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(store->countArticles(kScopeAll.toString()).value(), 3);
        // After the upgrade, a new article must also move the counts, not just the ones filled in
        // at the start.
        QVERIFY(store->insert(record(u"http://a.cn/4"_s, u"t"_s, u"论坛{+}乙"_s)) == InsertResult::Stored);
        QVERIFY(countsMatchRows(st->raw()));
    }

    void databaseWithoutCountsIsStillServed_data() { addEngines(); }
    // When the counts table cannot be made (here: the name is taken by a view), the store
    // answers with the plain statements instead of failing.
    void databaseWithoutCountsIsStillServed()
    {
        TARVIC_STATION(st);
        const auto dialect = SqlDialect::create(st->kind());
        QDir().mkpath(QFileInfo(st->sqliteFile()).absolutePath());
        const SchemaScript script = SchemaScript::fromResource(dialect->schemaResource());
        for (const QString &statement : script.statements(u"contents"_s))
            QVERIFY2(st->raw().exec(statement), qPrintable(statement));
        // The view takes the name, so no table can be created under it, and its single column x is
        // of no use as a count.
        QVERIFY(st->raw().exec(u"CREATE VIEW topclass_counts AS SELECT 1 AS x"_s));

        auto store = st->store();
        QVERIFY(store->isOpen());
        // The name exists, but as a view, and tableExists() must not take that for a table.
        QVERIFY(!tableExists(st->raw().db(), *dialect, u"topclass_counts"_s));
        QVERIFY(store->insert(record(u"http://a.cn/1"_s, u"t"_s, u"新闻{+}甲"_s)) == InsertResult::Stored);
        QVERIFY(store->insert(record(u"http://a.cn/2"_s, u"t"_s, u"新闻{+}甲"_s)) == InsertResult::Stored);
        QVERIFY(store->insert(record(u"http://a.cn/3"_s, u"t"_s, u"论坛{+}乙"_s)) == InsertResult::Stored);
        QVERIFY(store->markRead(u"http://a.cn/1"_s).ok());
        ArticleRows rows;
        QCOMPARE(store->listArticles(u"甲"_s, &rows).value(), 1);
        // The read article is listed too, behind the newer unread one, just as with the counts in
        // place.
        QCOMPARE(urlsOf(rows), (QStringList{u"http://a.cn/2"_s, u"http://a.cn/1"_s}));
        QCOMPARE(store->countArticles(kScopeAll.toString()).value(), 3);
        QCOMPARE(store->countArticles(kScopeAllUnread.toString()).value(), 2);
        QVERIFY(store->deleteByName(u"甲"_s).ok());
        // Both rows of the category were on page 甲, so the category is now empty and only the row
        // of 乙 is left.
        QCOMPARE(store->countArticles(u"新闻"_s).value(), 0);
        QCOMPARE(store->countArticles(kScopeAll.toString()).value(), 1);
    }

    void readMarksOfManyRowsAreOneStatementPerBatch_data() { addEngines(); }
    void readMarksOfManyRowsAreOneStatementPerBatch()
    {
        TARVIC_STATION(st);
        // The temporary store creates the tables and closes again at the end of this statement;
        // the rest runs on the raw connection.
        QVERIFY(st->store()->isOpen());
        RawConnection &raw = st->raw();
        const int rowCount = 1300;
        QVERIFY(raw.db().transaction());
        for (int i = 0; i < rowCount; ++i) {
            QVERIFY(raw.exec(u"INSERT INTO contents (url, title, thetime, becollect, topclass) VALUES (?, 't', "
                             u"'2024-05-13 10:30:00', 0, ?)"_s,
                             {QString(u"http://a.cn/x_"_s + QString::number(i)), i % 2 ? u"新闻{+}甲"_s : u"论坛{+}乙"_s}));
        }
        // A decoy for the marks by address: if "_" were a pattern there, "x_1" would mark this row
        // too.
        QVERIFY(raw.exec(u"INSERT INTO contents (url, title, thetime, becollect, topclass) VALUES "
                         u"('http://a.cn/xa1', 't', '2024-05-13 10:30:00', 0, '新闻{+}甲')"_s));
        QVERIFY(raw.db().commit());
        QList<qint64> ids;
        QSqlQuery query(raw.db());
        // The escaped underscore is an ordinary character, so the decoy stays out of the list and
        // exactly 1,300 ids come back.
        QVERIFY(query.exec(u"SELECT id FROM contents WHERE url LIKE 'http://a.cn/x\\_%' ESCAPE '\\' ORDER BY id"_s));
        while (query.next())
            ids.append(query.value(0).toLongLong());
        // Lets go of the finished query, so that it keeps no statement open on the connection that
        // does the marking next.
        query = QSqlQuery();
        QCOMPARE(ids.size(), rowCount);

        const auto dialect = SqlDialect::create(st->kind());
        // ContentQueries is used directly because it counts its statements, which this test is
        // about.
        ContentQueries queries(raw.db(), *dialect, ContentQueries::ScopeLookup::TopclassCounts);
        const int first = queries.statementsRun();
        QVERIFY(queries.markReadByIds(ids.mid(0, 1100)).ok());
        // 1,100 rows: slices of at most 1,000 rows and at least kMinMarkSlice, whatever their pace.
        const int statements = queries.statementsRun() - first;
        // 1,100 rows do not fit into one slice of 1,000, so at least two statements are needed.
        // The upper bound holds when each slice has the smallest size.
        QVERIFY2(statements >= 2 && statements <= 1100 / ContentQueries::kMinMarkSlice, qPrintable(QString::number(statements)));
        QCOMPARE(raw.value(u"SELECT count(*) FROM contents WHERE becollect = 1"_s).toInt(), 1100);
        QVERIFY(countsMatchRows(raw));

        // Rows without an id are marked by their exact address, one statement for the lot: "_"
        // is no pattern here.
        const int second = queries.statementsRun();
        // Of the three addresses, x_1200 lies beyond the 1,100 rows marked above, x_1 is already
        // read, and the last one does not exist. That is no error, and the number of read rows
        // goes up by one, to 1,101.
        QVERIFY(queries.markReadByUrls({u"http://a.cn/x_1200"_s, u"http://a.cn/x_1"_s, u"http://a.cn/none"_s}).ok());
        QCOMPARE(queries.statementsRun() - second, 1);
        QCOMPARE(raw.value(u"SELECT becollect FROM contents WHERE url = 'http://a.cn/x_1200'"_s).toInt(), 1);
        QCOMPARE(raw.value(u"SELECT becollect FROM contents WHERE url = 'http://a.cn/xa1'"_s).toInt(), 0);
        QCOMPARE(raw.value(u"SELECT count(*) FROM contents WHERE becollect = 1"_s).toInt(), 1101);
        QVERIFY(countsMatchRows(raw));
        // An empty list is a success with nothing to do.
        QVERIFY(queries.markReadByIds({}).ok());
    }

    // A mark of many rows is committed slice by slice (the collector stores between them): a
    // slice the database refuses ends the mark with its reason, the slices before it stay marked.
    void aMarkOfManyRowsCommitsSliceBySlice_data() { addEngines(); }
    void aMarkOfManyRowsCommitsSliceBySlice()
    {
        TARVIC_STATION(st);
        QVERIFY(st->store()->isOpen());
        RawConnection &raw = st->raw();
        const int rowCount = 3000;
        QVERIFY(raw.db().transaction());
        for (int i = 0; i < rowCount; ++i) {
            QVERIFY(raw.exec(u"INSERT INTO contents (url, title, thetime, becollect, topclass) VALUES (?, 't', "
                             u"'2024-05-13 10:30:00', 0, '新闻{+}甲')"_s,
                             {QString(u"http://a.cn/s"_s + QString::number(i))}));
        }
        QVERIFY(raw.db().commit());
        if (st->kind() == SqlDialect::Kind::Sqlite) {
            // Refuses the mark of one row only, the last inserted, so the slices before it go
            // through.
            QVERIFY(raw.exec(u"CREATE TRIGGER refuse_mark BEFORE UPDATE OF becollect ON contents "
                             u"WHEN NEW.url = 'http://a.cn/s2999' BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s));
        } else {
            QVERIFY(raw.exec(u"CREATE OR REPLACE FUNCTION refuse_mark() RETURNS trigger LANGUAGE plpgsql AS "
                             u"$$BEGIN IF NEW.url = 'http://a.cn/s2999' THEN RAISE EXCEPTION 'disk full'; END IF; "
                             u"RETURN NEW; END$$"_s));
            QVERIFY(raw.exec(u"CREATE TRIGGER refuse_mark BEFORE UPDATE ON contents FOR EACH ROW EXECUTE FUNCTION refuse_mark()"_s));
        }
        QList<qint64> ids;
        QSqlQuery query(raw.db());
        // Ordered by id, which puts the refused row at the end of the list and so in the last
        // slice.
        QVERIFY(query.exec(u"SELECT id FROM contents ORDER BY id"_s));
        while (query.next())
            ids.append(query.value(0).toLongLong());
        query = QSqlQuery();
        QCOMPARE(ids.size(), rowCount);

        auto store = st->store();
        const StoreStatus refused = store->markReadByIds(ids); // the refused row comes last
        QVERIFY2(refused.reason().contains(u"disk full"_s), qPrintable(refused.reason()));
        const int marked = raw.value(u"SELECT count(*) FROM contents WHERE becollect = 1"_s).toInt();
        // At least the first slice was committed before the refusal. The slice with the refused
        // row is undone as a whole, so fewer than 3,000 rows are marked.
        QVERIFY2(marked >= ContentQueries::kFirstMarkSlice && marked < rowCount, qPrintable(QString::number(marked)));
        // The counts must have been undone together with the rows of the refused slice.
        QVERIFY(countsMatchRows(raw));
    }

    // Each row is a set of connection values that cannot be opened. The paths are relative to the
    // program folder, so "config" is the folder the station has just made and "config/global.xml"
    // its own settings file.
    void failedOpenFailsEveryOperationWithItsReason_data()
    {
        QTest::addColumn<QString>("selectdb");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("accserver");
        QTest::addColumn<QString>("password");
        QTest::newRow("embedded without file name") << u"access"_s << QString() << QString() << QString();
        QTest::newRow("embedded file is a folder") << u"access"_s << QString() << u"config"_s << QString();
        QTest::newRow("embedded file is no database") << u"access"_s << QString() << u"config/global.xml"_s << QString();
        QTest::newRow("sql server, no driver here") << u"mssql"_s << u"127.0.0.1"_s << QString() << u"pw"_s;
        QTest::newRow("empty kind is sql server") << QString() << u"127.0.0.1"_s << QString() << u"pw"_s;
        QTest::newRow("postgresql port closed") << u"pgsql"_s << u"127.0.0.1:1"_s << QString() << u"pw"_s;
        // "*" is replaced in the test by the address of the test server, which is known only when
        // it runs; without a server the row is skipped.
        QTest::newRow("postgresql wrong password") << u"pgsql"_s << u"*"_s << QString() << u"wrong password"_s;
    }
    void failedOpenFailsEveryOperationWithItsReason()
    {
        QFETCH(QString, selectdb);
        QFETCH(QString, server);
        QFETCH(QString, accserver);
        QFETCH(QString, password);
        const auto pg = pgsqlTestServer();
        if (server == u"*") {
            if (pg.isEmpty())
                QSKIP(kPgsqlSkip);
            server = pg.value(u"host"_s) + u":"_s + pg.value(u"port"_s);
        }
        // The station is of the SQLite kind even for the server rows, so it leaves the shared
        // PostgreSQL tables alone; its settings are then overwritten with the values of the row.
        Station st(m_stations.uniquePath(u"failed"_s), SqlDialect::Kind::Sqlite);
        DatabaseSettings settings;
        settings.selectdb = selectdb;
        settings.server = server;
        settings.accserver = accserver;
        settings.dbname = pg.value(u"dbname"_s, u"tarvic"_s);
        settings.username = pg.value(u"user"_s, u"tarvic"_s);
        settings.password = password;
        st.writeSettings(settings);
        // Read after the settings were written. One row offers this very file as the database, and
        // the final check shows that the attempt did not change it.
        const QByteArray globalBefore = [&] {
            QFile file(st.configDir().globalFile());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const auto connectionsBefore = QSqlDatabase::connectionNames().size();
        {
            ContentStore store(st.configDir(), st.protector());
            QVERIFY(!store.open());
            QVERIFY(!store.isOpen());
            QCOMPARE(store.insert(record(u"http://a.cn/1"_s, u"t"_s, u"新闻{+}甲"_s)), InsertResult::Failed);
            QVERIFY(!store.lastError().isEmpty());
            // The reason may be shown or logged, so it must not carry the password. An empty
            // password is left out, since every text contains the empty string.
            QVERIFY(password.isEmpty() || !store.lastError().contains(password));
            // Every verb fails with the reason the store did not open, and adds no rows.
            ArticleRows rows{ArticleRow{0, u"kept"_s, {}, false, {}, {}, {}, {}}};
            const auto failsWithReason = [&](const QString &reason) {
                return !reason.isEmpty() && reason.contains(u"not open"_s);
            };
            QVERIFY(failsWithReason(store.listArticles(u"甲"_s, &rows).reason()));
            QVERIFY(failsWithReason(store.listUnread(kScopeAll.toString(), &rows).reason()));
            QVERIFY(failsWithReason(store.listRead(u"甲"_s, &rows).reason()));
            QVERIFY(failsWithReason(store.countArticles(kScopeAll.toString()).reason()));
            QVERIFY(failsWithReason(store.countArticles(kScopeAllUnread.toString()).reason()));
            QVERIFY(failsWithReason(store.listRecent(1, rows).reason()));
            QVERIFY(failsWithReason(store.listLatestUnread(rows).reason()));
            QVERIFY(failsWithReason(store.searchTitles(u"t"_s, rows).reason()));
            QCOMPARE(rows.size(), 1);
            QVERIFY(failsWithReason(store.markRead(u"http://a.cn/1"_s).reason()));
            QVERIFY(failsWithReason(store.deleteByName(u"甲"_s).reason()));
            QVERIFY(failsWithReason(store.deleteRead().reason()));
            QVERIFY(failsWithReason(store.deleteUnread().reason()));
            QVERIFY(failsWithReason(store.deleteAll().reason()));
            QVERIFY(failsWithReason(
                store.insertArticleText(u"u"_s, u"t"_s, u"x"_s, u"24-05-13 10:30:00"_s, u"e"_s).reason()));
            QVERIFY(failsWithReason(store.alertMarksComplete(u"k"_s).reason()));
        }
        // The store's block has ended, so its connection must be gone from Qt's registry even
        // though opening it failed.
        QCOMPARE(QSqlDatabase::connectionNames().size(), connectionsBefore);
        // A file that is no database is left as it was.
        QFile file(st.configDir().globalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), globalBefore);
    }

    void passwordsWithSpecialCharactersConnect_data()
    {
        QTest::addColumn<QString>("password");
        // If the value were pasted into a connection string, the text after the semicolon would be
        // read as further options and lead to another server.
        QTest::newRow("semicolon and another option") << u"pw;host=10.0.0.1 port=1 dbname=postgres"_s;
        QTest::newRow("quotes and backslashes") << u"it's \"q\" \\' \\\\ x"_s;
        QTest::newRow("braces, equals and blanks at both ends") << u"  {br}}ace}=x  "_s;
    }
    // The connection values reach the server as they are: the right password with any of these
    // characters connects, the same with one character more does not.
    void passwordsWithSpecialCharactersConnect()
    {
        QFETCH(QString, password);
        if (pgsqlTestServer().isEmpty())
            QSKIP(kPgsqlSkip);
        const QString original = pgsqlTestServer().value(u"password"_s);
        Station st(m_stations.uniquePath(u"pw"_s), SqlDialect::Kind::Pgsql);
        // Opened before the password changes. PostgreSQL asks for it only when connecting, so this
        // session stays usable and can set the old password again.
        RawConnection admin(SqlDialect::Kind::Pgsql, {});
        QVERIFY(admin.isOpen());
        auto setPassword = [&](const QString &value) {
            const QString statement =
                admin.value(u"SELECT format('ALTER ROLE %I PASSWORD %L', current_user, CAST(? AS text))"_s, {value})
                    .toString();
            return !statement.isEmpty() && admin.exec(statement);
        };
        QVERIFY(setPassword(password));
        // Puts the old password back on leaving the test, also after a failed check. Being
        // declared last, it runs first, while the admin connection is still open and before the
        // station's destructor has to connect to drop the tables.
        struct Restore {
            std::function<bool(const QString &)> set;
            QString value;
            ~Restore() { set(value); }
        } restore{setPassword, original};

        DatabaseSettings settings = st.settings();
        settings.password = password;
        st.writeSettings(settings);
        // Checks the way through global.xml and the protector on its own, so that a failure to
        // connect afterwards points at the connection values.
        QCOMPARE(st.settings().password, password);
        QVERIFY(st.store()->isOpen());

        settings.password = password + u"x"_s;
        st.writeSettings(settings);
        // The wrong password must be refused; on a server that lets anyone in, the success above
        // would say nothing.
        QVERIFY(!st.store()->isOpen());
    }
};

// Makes a main() with a QCoreApplication, so the tests need no display. The moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestContentStore)
#include "tst_contentstore.moc"
