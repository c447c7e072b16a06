/*
 * Runs article searches against real SQLite and PostgreSQL databases and checks which rows come
 * back, in what order and how many. The database tests build a fresh station for each data row,
 * insert articles whose number is the last part of the URL, and compare the numbers found by
 * searchPage() and, in places, countSearch() and forEachSearchRow(), which must agree. Where the
 * title index matters, buildTitleIndexStep() is repeated until it is idle, and the rows found must
 * stay the same. Malformed queries are checked on the parser alone, without a database.
 */
#include "core/store/alertmarks.h"
#include "core/store/articlesearch.h"
#include "core/store/contentstore.h"
#include "core/alerts/keywordlistwatch.h"
#include "storefixture.h"
#include "core/store/titleindex.h"

#include <QSet>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;

namespace {

// The number ends the URL so that numbersOf() can read it back: 12 gives a URL ending in /12.
QString urlOf(int number) { return u"http://news.example.cn/"_s + QString::number(number); }

// Titles where a word, a pattern character or a quote could be read the wrong way.
const QStringList &titles()
{
    // Numbers count from 1, so title n is at index n - 1. The expected sets below use these
    // numbers, so a title put in the middle would shift them; a new one belongs at the end. Titles
    // that differ in one character, such as 4 and 5 or 6 and 7, are there in pairs on purpose.
    static const QStringList list = {
        u"政务公开 北京 新闻"_s,       // 1
        u"北京 天气"_s,                // 2
        u"上海 新闻"_s,                // 3
        u"增长50%倍"_s,                // 4
        u"增长500倍"_s,                // 5: what "50%" finds as a pattern
        u"a_b测试"_s,                  // 6
        u"axb测试"_s,                  // 7: what "a_b" finds as a pattern
        u"他说\"你好\"世界"_s,         // 8
        u"O'Brien访华"_s,              // 9
        u"Breaking NEWS from 北京"_s,  // 10
        u""_s,                         // 11
        u"back\\slash 路径"_s,         // 12: the escape character itself
    };
    return list;
}

// A set drops order and repeats, so a test that cares about either has to check it separately.
QSet<int> numbersOf(const ArticleRows &rows)
{
    QSet<int> numbers;
    for (const ArticleRow &row : rows)
        numbers.insert(row.url.section(u'/', -1).toInt());
    return numbers;
}

// Follows the length of titles(), so a title added there is expected here without a change.
QSet<int> everyTitleBut(const QSet<int> &excluded)
{
    QSet<int> numbers;
    for (int n = 1; n <= titles().size(); ++n)
        if (!excluded.contains(n))
            numbers.insert(n);
    return numbers;
}

// For queries the test itself knows to be well formed; anything else ends the program. Filters and
// order keep their defaults, and callers set them on the result.
ArticleSearch searchFor(const QString &text)
{
    ArticleSearch search;
    SearchQueryError error;
    if (!parseSearchQuery(text, search.query, error))
        qFatal("query not read: %s", qPrintable(error.message()));
    return search;
}

// The limit is far above the row count of any test here, so one page holds the whole result.
ArticleRows allRows(ContentStore &store, const ArticleSearch &search)
{
    ArticleRows rows;
    if (!store.searchPage(search, 0, 100000, rows).ok())
        qWarning("search failed");
    return rows;
}

} // namespace

// QTest pairs the slots by name: the one ending in _data fills a table, and its partner runs once
// for each row of it. The rows share m_stations but never a station, so nothing stored by one row
// is there for the next.
class TestArticleSearch : public QObject {
    Q_OBJECT

private:
    Stations m_stations;

private slots:
    void initTestCase() { warnWhenPgsqlIsSkipped(); }

    void queryLanguage_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QSet<int>>("expected");
        // Each case gives a query and the title numbers it must find. For example 新闻 -"公开 北京"
        // starts from titles 1 and 3, which contain 新闻, and loses 1 to the phrase, leaving 3. The
        // query -北京 leaves 3 to 9, 11 and 12, so the empty title 11 has to survive a NOT. In the
        // doubled quote case the phrase reads 说"你好"世, which is part of title 8.
        const QList<std::tuple<const char *, QString, QSet<int>>> cases = {
            {"word", u"北京"_s, {1, 2, 10}},
            {"words are all required", u"北京 新闻"_s, {1}},
            {"OR", u"北京 OR 上海"_s, {1, 2, 3, 10}},
            {"OR binds closer than AND", u"新闻 北京 OR 上海"_s, {1, 3}},
            {"lower-case or is a word", u"北京 or 上海"_s, {}},
            {"NOT", u"北京 -天气"_s, {1, 10}},
            {"NOT alone keeps untitled rows", u"-北京"_s, everyTitleBut({1, 2, 10})},
            {"phrase", u"\"政务公开 北京\""_s, {1}},
            {"phrase in another order", u"\"新闻 北京\""_s, {}},
            {"NOT a phrase", u"新闻 -\"公开 北京\""_s, {3}},
            {"percent is literal", u"50%"_s, {4}},
            {"underscore is literal", u"a_b"_s, {6}},
            {"quote inside a word", u"说\"你好"_s, {8}},
            {"doubled quote in a phrase", u"\"说\"\"你好\"\"世\""_s, {8}},
            {"apostrophe", u"O'Brien"_s, {9}},
            {"ASCII case ignored", u"news"_s, {10}},
            {"backslash", u"back\\slash"_s, {12}},
            {"empty query", u"  "_s, everyTitleBut({})},
        };
        // The engine goes into the row name, as in "sqlite: word", which keeps the names distinct
        // and shows which engine failed. The 18 cases make 36 rows.
        for (const QString &engine : engines())
            for (const auto &[name, query, expected] : cases)
                QTest::addRow("%s: %s", qPrintable(engine), name) << engine << query << expected;
    }
    void queryLanguage()
    {
        QFETCH(QString, query);
        QFETCH(QSet<int>, expected);
        TARVIC_STATION(st);
        auto store = st->store();
        QVERIFY(store->isOpen());
        for (int n = 1; n <= titles().size(); ++n)
            QCOMPARE(store->insert(record(urlOf(n), titles().at(n - 1), u"新闻{+}甲"_s)), InsertResult::Stored);

        // Searched once before the index loop below and once after it, so the result may not
        // depend on how far the index has been built.
        const ArticleSearch search = searchFor(query);
        QCOMPARE(numbersOf(allRows(*store, search)), expected);
        // Each number stands for one inserted row, so the size of the set is also the expected
        // count.
        QCOMPARE(store->countSearch(search).value(), qint64(expected.size()));

        // Once the rows are in the title index, the words' candidates come from it: the same rows.
        while (!store->buildTitleIndexStep({}).idle) {
        }
        const auto dialect = SqlDialect::create(st->kind());
        // Equal rows alone would not show that the index was used, so narrow() is asked directly.
        // It must say yes exactly when the query has groups the index can look up; a query without
        // any, such as the empty one, must give no.
        TitleNarrowing narrowing;
        QCOMPARE(TitleIndex::create(*dialect)->narrow(st->raw().db(), indexableGroups(search.query),
                                                      search::kCandidateCap, narrowing),
                 !indexableGroups(search.query).isEmpty());
        QCOMPARE(numbersOf(allRows(*store, search)), expected);
        QCOMPARE(store->countSearch(search).value(), qint64(expected.size()));
        ArticleRows streamed;
        // Returning true asks for the next row; the comparison needs the whole result.
        QVERIFY(store->forEachSearchRow(search, [&](const ArticleRow &row) {
            streamed.append(row);
            return true;
        }).ok());
        QCOMPARE(numbersOf(streamed), expected);
    }

    // The alert filter reads the stored weights, beside the words and the other filters.
    void alertRowsOnly_data() { addEngines(); }
    void alertRowsOnly()
    {
        TARVIC_STATION(st);
        QFile keywords(st->configDir().keywordFile());
        QVERIFY(keywords.open(QIODevice::WriteOnly));
        keywords.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><keyword name=\"天气\" weight=\"2\"/>"
                       "<keyword name=\"ＮＥＷＳ\" weight=\"1\"/></config>\n");
        // Closed before the list is read below, so that the buffered text has reached the file.
        keywords.close();
        auto store = st->store();
        const KeywordMatcher matcher = KeywordListWatch::forFile(st->configDir().keywordFile())->current();
        AlertMarking marking;
        // This step must come before the inserts: it makes the marks follow this keyword list, and
        // the rows are then stored with their weights. That is why the marks are complete further
        // down without another step.
        QVERIFY(store->useConnection(true, [&](QSqlDatabase &db, const SqlDialect &dialect) {
            return marking.step(db, dialect, matcher).switched;
        }));
        for (int n = 1; n <= titles().size(); ++n)
            QCOMPARE(store->insert(record(urlOf(n), titles().at(n - 1), u"新闻{+}甲"_s)), InsertResult::Stored);
        QVERIFY(store->alertMarksComplete(matcher.signature()).value());

        ArticleSearch search;
        search.filters.alertsOnly = true;
        // Title 2 contains 天气 and title 10 contains NEWS, which the full-width keyword ＮＥＷＳ
        // matches as well.
        QCOMPARE(numbersOf(allRows(*store, search)), (QSet<int>{2, 10}));
        search = searchFor(u"北京"_s);
        // The assignment above replaced the whole search, filters included, so the flag has to be
        // set again.
        search.filters.alertsOnly = true;
        QCOMPARE(numbersOf(allRows(*store, search)), (QSet<int>{2, 10}));
        search = searchFor(u"北京 -天气"_s);
        search.filters.alertsOnly = true;
        // The words alone give titles 1 and 10, and of these only 10 is an alert.
        QCOMPARE(numbersOf(allRows(*store, search)), (QSet<int>{10}));
        QCOMPARE(store->countSearch(search).value(), 1);
    }

    void badQueries_data()
    {
        QTest::addColumn<QString>("query");
        // The position of the offending character, counted from 1. In 北京 OR OR 上海 the second OR
        // starts at 7; for an unclosed phrase it is the opening quote, even behind a minus, so
        // -"北京 gives 2.
        QTest::addColumn<int>("position");
        QTest::newRow("unclosed phrase") << u"\"北京"_s << 1;
        QTest::newRow("unclosed later") << u"北京 \"上海 新闻"_s << 4;
        QTest::newRow("unclosed after a doubled quote") << u"\"a\"\""_s << 1;
        QTest::newRow("NOT of an unclosed phrase") << u"-\"北京"_s << 2;
        QTest::newRow("empty phrase") << u"北京 \"\""_s << 4;
        QTest::newRow("OR first") << u"OR 北京"_s << 1;
        QTest::newRow("OR last") << u"北京 OR"_s << 4;
        QTest::newRow("OR twice") << u"北京 OR OR 上海"_s << 7;
        QTest::newRow("lone minus") << u"北京 - 上海"_s << 4;
        QTest::newRow("minus at the end") << u"北京 -"_s << 4;
    }
    void badQueries()
    {
        QFETCH(QString, query);
        QFETCH(int, position);
        SearchQuery parsed;
        SearchQueryError error;
        QVERIFY(!parseSearchQuery(query, parsed, error));
        QCOMPARE(error.position, position);
        QVERIFY(error.message().startsWith(u"第 "_s + QString::number(position) + u" 个字符："_s));
        // A rejected query leaves nothing behind that could be run by mistake as half a query.
        QVERIFY(parsed.isEmpty());
    }

    void filters_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("classPath");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // The number is cast to SearchFilters::Read in the test: 0 filters nothing, 1 wants unread
        // rows and 2 read ones. The cast ties these rows to the order of that enumeration.
        QTest::addColumn<int>("read");
        QTest::addColumn<QSet<int>>("expected");
        // An empty text or a null date leaves that filter off. The path 政务/财经 finds rows 1 and 2,
        // but not 3, whose second level is 财经2, nor 4, where the same names sit below 新闻. The site
        // must match as a whole, so neither xa.example.cn nor a.example.cn.evil counts as
        // a.example.cn.
        const QList<std::tuple<const char *, QString, QString, QDate, QDate, int, QSet<int>>> cases = {
            {"category subtree", u"政务/财经"_s, {}, {}, {}, 0, {1, 2}},
            {"page", u"政务/财经/页A"_s, {}, {}, {}, 0, {1}},
            {"top category", u" 政务 / "_s, {}, {}, {}, 0, {1, 2, 3, 5}},
            {"pattern characters in a category", u"政_务"_s, {}, {}, {}, 0, {}},
            {"site, ASCII case ignored", {}, u"A.example.cn"_s, {}, {}, 0, {1, 3}},
            {"from a day on", {}, {}, QDate(2026, 3, 2), {}, 0, {2, 3, 4}},
            {"up to a day, its evening included", {}, {}, {}, QDate(2026, 3, 2), 0, {1, 2, 3, 5}},
            {"one day", {}, {}, QDate(2026, 3, 2), QDate(2026, 3, 2), 0, {2, 3}},
            {"unread", {}, {}, {}, {}, 1, {1, 2, 4, 5}},
            {"read", {}, {}, {}, {}, 2, {3}},
            {"all together", u"政务"_s, u"a.example.cn"_s, QDate(2026, 3, 2), {}, 2, {3}},
        };
        for (const QString &engine : engines())
            for (const auto &[name, path, site, from, to, read, expected] : cases)
                QTest::addRow("%s: %s", qPrintable(engine), name) << engine << path << site << from << to << read
                                                                 << expected;
    }
    void filters()
    {
        QFETCH(QString, classPath);
        QFETCH(QString, site);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, read);
        QFETCH(QSet<int>, expected);
        TARVIC_STATION(st);
        auto store = st->store();
        QVERIFY(store->isOpen());
        struct Row {
            QString topclass, site, time;
        };
        // The times sit on the edges of a day. For 2 March rows 2 and 3, at 00:00:00 and 23:59:59,
        // are inside, while row 1 is one second too early and row 4 one second too late.
        const QList<Row> rows = {
            {u"政务{+}财经{+}页A"_s, u"a.example.cn"_s, u"2026-03-01 23:59:59"_s},
            {u"政务{+}财经{+}页B"_s, u"b.example.cn"_s, u"2026-03-02 00:00:00"_s},
            {u"政务{+}财经2{+}页C"_s, u"a.example.cn"_s, u"2026-03-02 23:59:59"_s},
            {u"新闻{+}政务{+}财经{+}页D"_s, u"xa.example.cn"_s, u"2026-03-03 00:00:00"_s},
            {u"政务{+}页E"_s, u"a.example.cn.evil"_s, u"2026-02-01 08:00:00"_s},
        };
        for (int n = 1; n <= rows.size(); ++n) {
            ContentRecord r = record(urlOf(n), u"标题"_s, rows.at(n - 1).topclass, rows.at(n - 1).time);
            // Replaces the fixed site that record() fills in, which would be the same for each
            // row.
            r.befrom = rows.at(n - 1).site;
            QCOMPARE(store->insert(r), InsertResult::Stored);
        }
        // Row 3 is the only one marked, so the unread case expects the other four.
        QVERIFY(store->markReadByUrls({urlOf(3)}).ok());

        // The query stays empty, so the filters alone decide which rows are found.
        ArticleSearch search;
        search.filters.classPath = parseClassPath(classPath);
        search.filters.site = site;
        search.filters.from = from;
        search.filters.to = to;
        search.filters.read = SearchFilters::Read(read);
        QCOMPARE(numbersOf(allRows(*store, search)), expected);
        QCOMPARE(store->countSearch(search).value(), qint64(expected.size()));
    }

    // Pages of one size, read in turn, give every row once in the search's order, whatever the
    // ties of the sorted column.
    // A word in more rows than the index should hand over is searched without it (reading the
    // newest rows finds its newest matches sooner); a rare one through it. The rows are the same.
    void commonWordsLeaveTheIndex_data() { addEngines(); }
    void commonWordsLeaveTheIndex()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        QVERIFY(store->isOpen());
        constexpr int kRows = 300;
        // Each row is one minute later than the one before, so the newest row has the highest
        // number.
        const QDateTime start(QDate(2026, 3, 1), QTime(8, 0));
        for (int n = 1; n <= kRows; ++n) {
            // The 150 even rows share 政务公开, row 7 alone has 罕见词组, and the other odd rows have
            // neither.
            const QString title = n % 2 == 0 ? u"政务公开 第"_s + QString::number(n) + u"期"_s
                : n == 7                     ? u"罕见词组 出现"_s
                                             : u"其他新闻 "_s + QString::number(n);
            QCOMPARE(store->insert(record(urlOf(n), title, u"新闻{+}甲"_s,
                                          start.addSecs(60 * n).toString(u"yyyy-MM-dd HH:mm:ss"_s))),
                     InsertResult::Stored);
        }
        while (!store->buildTitleIndexStep({}).idle) {
        }
        // A second handle on the station's raw connection. Being declared after the station, it is
        // gone before the station removes that connection.
        QSqlDatabase db = st->raw().db();
        if (st->kind() == SqlDialect::Kind::Pgsql) // the server's row estimate, as autovacuum keeps it
            QVERIFY(QSqlQuery(db).exec(u"ANALYZE contents"_s));

        const auto dialect = SqlDialect::create(st->kind());
        const auto index = TitleIndex::create(*dialect);
        // Lies between the two words: 150 rows are more than 20 and 1 row is fewer.
        constexpr qint64 kCap = 20;
        TitleNarrowing narrowing;
        // Words inside one group are alternatives, and the groups must all hold. The rare word
        // together with the common one in a single group still means 151 rows, so the index is
        // left out; as two groups, the rare one alone brings the candidates under the cap.
        QVERIFY(!index->narrow(db, {{u"政务公开"_s}}, kCap, narrowing));
        QVERIFY(!index->narrow(db, {{u"罕见词组"_s, u"政务公开"_s}}, kCap, narrowing));
        QVERIFY(index->narrow(db, {{u"罕见词组"_s}}, kCap, narrowing));
        QVERIFY(index->narrow(db, {{u"政务公开"_s}, {u"罕见词组"_s}}, kCap, narrowing));

        ArticleSearch search = searchFor(u"政务公开"_s);
        ArticleRows page;
        QVERIFY(store->searchPage(search, 0, 100, page).ok());
        QCOMPARE(page.size(), 100);
        // Newest first and even numbers only: the page runs from 300 and 298 down to 102.
        for (int i = 0; i < page.size(); ++i)
            QCOMPARE(page.at(i).url, urlOf(kRows - 2 * i));
        QCOMPARE(store->countSearch(search).value(), qint64(kRows / 2));
    }

    // Reads 650 rows page by page and checks that no row is lost or repeated where one page ends
    // and the next begins, once by time and once by title.
    void pagesPastThreeHundred_data() { addEngines(); }
    void pagesPastThreeHundred()
    {
        TARVIC_STATION(st);
        auto store = st->store();
        QVERIFY(store->isOpen());
        constexpr int kRows = 650;
        QStringList expectedTitles;
        // Gives 13 titles with 50 rows each and 3 times with 216 or 217 rows each, so ties run
        // across page borders.
        for (int n = 1; n <= kRows; ++n) {
            // Few distinct times and titles: the order rests on the tie-break.
            const QString title = u"行"_s + QString::number((n * 7) % 13);
            expectedTitles.append(title);
            QCOMPARE(store->insert(record(urlOf(n), title, u"新闻{+}甲"_s,
                                          u"2026-03-0"_s + QString::number(1 + n % 3) + u" 10:00:00"_s)),
                     InsertResult::Stored);
        }
        for (const SearchOrder order : {SearchOrder::Time, SearchOrder::Title}) {
            ArticleSearch search = searchFor(u"行"_s);
            search.order = order;
            // Time is read newest first and title in rising order, which covers both directions of
            // the tie-break.
            search.descending = order == SearchOrder::Time;
            ArticleRows rows;
            for (qint64 offset = 0;; offset += search::kPageRows) {
                ArticleRows page;
                QVERIFY(store->searchPage(search, offset, search::kPageRows, page).ok());
                rows += page;
                // A page that is not full is the last one. If the rows filled the pages exactly,
                // one more empty page would end the loop.
                if (page.size() < search::kPageRows)
                    break;
            }
            QCOMPARE(rows.size(), kRows);
            // Both sizes are needed: the first shows that the number of rows is right, the second
            // that none of them came twice in place of another.
            QCOMPARE(numbersOf(rows).size(), kRows);
            for (int i = 1; i < rows.size(); ++i) {
                const ArticleRow &a = rows.at(i - 1);
                const ArticleRow &b = rows.at(i);
                // The id breaks ties in the direction of the sort: falling with time, rising with
                // title.
                if (order == SearchOrder::Time)
                    QVERIFY(a.time > b.time || (a.time == b.time && a.id > b.id));
                else
                    QVERIFY(a.title < b.title || (a.title == b.title && a.id < b.id));
            }
            // The whole result read at once holds the same rows in the same order.
            ArticleRows streamed;
            QVERIFY(store->forEachSearchRow(search, [&](const ArticleRow &row) {
                streamed.append(row);
                return true;
            }).ok());
            // Compared as lists, so a different order among equal times or titles would fail too.
            QCOMPARE(urlsOf(streamed), urlsOf(rows));
        }
    }
};

// The SQL drivers need an application object but no display, so the main function without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestArticleSearch)
#include "tst_articlesearch.moc"
