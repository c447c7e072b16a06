/*
 * Runs page crawls end to end against a local web server and a test station, then checks the
 * outcome from three sides: the report the job returns, the rows in the database, and the calls
 * the observer recorded. A test first sets pages, flags and configuration, then passes a monitored
 * page and a context to runCrawlJob or scanPageJob. Station, site and observer are rebuilt before
 * a test runs, so no rows or recorded calls carry over. Where the behaviour depends on timing, the
 * job runs on a second thread while the test changes the flags or the database server under it.
 */
#include "core/collection/crawljob.h"
#include "localsite.h"
#include "core/crawl/prowebcode.h"
#include "recordingobserver.h"
#include "sitepages.h"
#include "stationfixture.h"
#include "core/store/contentstore.h"
#include "core/store/storewriter.h"
#include "core/config/xmldocument.h"
#include "tests/store/pgsqltestserver.h"

#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <future>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;
using namespace std::chrono_literals;

namespace {

const QString kEditor = u"责任编辑：张三"_s;

// Fields not set here keep their defaults, so a test that depends on another one, such as
// useKeyword, has to set it itself. The topclass is built from the name: 省政府 gives 要闻{+}省政府, which
// is compared with the stored row.
MonitorPage monitored(const QString &name, const QString &url)
{
    MonitorPage page;
    page.name = name;
    page.url = url;
    page.editor = kEditor;
    page.topclass = u"要闻{+}"_s + name;
    return page;
}

} // namespace

// Qt Test calls the private slots by name: initTestCase once at the start, init before a test or
// data row, and a slot ending in _data to fill the table for the test with the same prefix.
// Helpers therefore stay outside that section, or they would run as tests.
class TestCrawlJob : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Station> m_station;
    std::unique_ptr<LocalSite> m_site;
    // Its public lists are read without the mutex, so read them only after the job has ended.
    // While a job is still running, use the locking getters such as stepCount().
    std::unique_ptr<RecordingObserver> m_observer;
    // Unlike the three pointers above, this object lives through all the tests. Tests change it,
    // even during a job, and init puts the three switches back.
    CrawlFlags m_flags;

    // The writer is left at its default; only the test about a shared writer fills it in. A zero
    // pause keeps the ordinary tests quick, and the timing tests pass a longer one to gain time to
    // act while links are being handled.
    CrawlContext context(std::chrono::milliseconds pause = 0ms)
    {
        return CrawlContext{m_station->configDir(), m_station->protector(), *m_observer, m_flags, pause};
    }
    QString host() const { return m_site->host(); }
    QString url(const QString &path) const { return m_site->url(path); }
    // Opens no view of its own: it reads the station's rows afresh, in the order rows() returns
    // them.
    QStringList storedUrls()
    {
        QStringList urls;
        for (const auto &row : m_station->rows())
            urls.append(row.at(u"url"_s));
        return urls;
    }

private slots:
    void initTestCase()
    {
        // Process-wide setup, done here so that it is finished before a test starts a job on a
        // second thread.
        initialiseXmlLibrary();
        initialiseNetworkLibrary();
    }

    void init()
    {
        // make_unique builds the new object before the assignment destroys the old one, so two
        // stations and two sites exist for a moment. A fixture tied to one fixed port or folder
        // would collide with its predecessor here.
        m_station = std::make_unique<Station>();
        m_site = std::make_unique<LocalSite>();
        m_observer = std::make_unique<RecordingObserver>();
        m_flags.setPeriodicRunActive(true);
        m_flags.setShowResult(true);
        m_flags.setUseKeyword(false);
    }

    void gbkPageIsStoredWithThePagesValues()
    {
        // Four links go in and two count as found: the one on another host and the one with a
        // three-character title are dropped. The two kept ones also cover both address forms,
        // relative to the page's folder and relative to the host's root.
        m_site->set(u"/gbk/list.htm"_s, page(gbkPage({{u"a1.htm"_s, u"甘肃省召开全省经济工作会议"_s},
                                                      {u"/gbk/a2.htm"_s, u"兰州新区产业项目建设加快推进"_s},
                                                      {u"http://elsewhere.example/x.htm"_s, u"别的网站的一条足够长的新闻"_s},
                                                      {u"a3.htm"_s, u"短标题"_s}})));
        const CrawlReport report = runCrawlJob(monitored(u"省政府"_s, url(u"/gbk/list.htm"_s)), context());

        QVERIFY(report.fetched);
        QCOMPARE(report.linksFound, 2);
        QCOMPARE(report.rowsStored, 2);
        // The titles as stored, for the window's alert notice.
        QCOMPARE(report.storedTitles, (QStringList{u"甘肃省召开全省经济工作会议"_s, u"兰州新区产业项目建设加快推进"_s}));
        const auto rows = m_station->rows();
        QCOMPARE(rows.size(), 2);
        // Title order (GBK bytes): 甘 (B8CA) before 兰 (C0BC).
        QCOMPARE(rows[0].at(u"url"_s), url(u"/gbk/a1.htm"_s));
        QCOMPARE(rows[0].at(u"title"_s), u"甘肃省召开全省经济工作会议"_s);
        QCOMPARE(rows[1].at(u"url"_s), url(u"/gbk/a2.htm"_s));
        QCOMPARE(rows[1].at(u"title"_s), u"兰州新区产业项目建设加快推进"_s);
        for (const auto &row : rows) {
            QCOMPARE(row.at(u"befrom"_s), host());
            QCOMPARE(row.at(u"taskname"_s), u"省政府"_s);
            QCOMPARE(row.at(u"topclass"_s), u"要闻{+}省政府"_s);
            QCOMPARE(row.at(u"editor"_s), kEditor);
            QCOMPARE(row.at(u"weight"_s), u"5"_s);
            // 0 marks a row as unread; the label test below sets 1 and sees the unread count fall.
            QCOMPARE(row.at(u"becollect"_s), u"0"_s);
            QVERIFY(!row.at(u"thetime"_s).isEmpty());
        }
        QCOMPARE(m_observer->statuses, QStringList{u"省政府.."_s});
        // One step for each link found, whereas the status text above is shown once for the page.
        QCOMPARE(m_observer->steps, 2);
        QCOMPARE(m_observer->previews.size(), 2);
        const ArticleRow &preview = m_observer->previews[0];
        QCOMPARE(preview.url, url(u"/gbk/a1.htm"_s));
        QCOMPARE(preview.read, false);
        QCOMPARE(preview.source, host());
        QCOMPARE(preview.taskName, u"省政府"_s);
        QCOMPARE(preview.editor, kEditor);
        // Unread rows come first, then all rows of the page.
        QCOMPARE(m_observer->labels, QStringList{u"省政府(2/2)"_s});
    }

    // Jobs sharing one writer store each page's rows in one transaction; each row still ends on
    // its own: a known address is no new row, a row the database refuses is counted with the
    // reason, and the rows beside them are stored. Two pages at once, as two workers hand them in.
    void pagesThroughTheSharedWriterEndRowByRow()
    {
        StoreWriter writer(m_station->configDir(), m_station->protector());
        m_site->set(u"/known.htm"_s, page(utf8Page({{u"k.htm"_s, u"各地持续推进政务服务改革"_s}})));
        CrawlContext shared = context();
        shared.writer = &writer;
        // Stores /k.htm in advance, so the link to it on both later pages meets a known address.
        QCOMPARE(runCrawlJob(monitored(u"先"_s, url(u"/known.htm"_s)), shared).rowsStored, 1);
        // A failed QVERIFY in this lambda returns from the lambda only; the test is marked as
        // failed but carries on.
        writer.run([](ContentStore &store) {
            QVERIFY(store.isOpen());
            // RAISE(ABORT) undoes just the refused INSERT and leaves the surrounding transaction
            // open, which lets the page's other rows still be committed. The pattern matches
            // /one/lost.htm and /two/lost.htm.
            QVERIFY(QSqlQuery(*store.connection())
                        .exec(u"CREATE TRIGGER refuse BEFORE INSERT ON contents WHEN NEW.url LIKE '%/lost%' "
                              u"BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s));
        });
        // The prefix keeps the addresses and titles of the two pages apart, except for the shared
        // /k.htm. The refused link stands between two good ones, so a row after the failure is
        // checked as well as one before it.
        const auto links = [](const QString &prefix) {
            return QList<std::pair<QString, QString>>{{u"/k.htm"_s, u"各地持续推进政务服务改革"_s},
                                                      {prefix + u"/a.htm"_s, prefix + u"基层治理能力现代化建设综述"_s},
                                                      {prefix + u"/lost.htm"_s, prefix + u"城乡居民收入稳步增长态势"_s},
                                                      {prefix + u"/b.htm"_s, prefix + u"市场监管总局发布最新抽检结果"_s}};
        };
        m_site->set(u"/one.htm"_s, page(utf8Page(links(u"one"_s))));
        m_site->set(u"/two.htm"_s, page(utf8Page(links(u"two"_s))));
        auto second = std::async(std::launch::async, [&] { return runCrawlJob(monitored(u"乙"_s, url(u"/two.htm"_s)), shared); });
        const CrawlReport first = runCrawlJob(monitored(u"甲"_s, url(u"/one.htm"_s)), shared);
        // second.get() waits for the other job, so both have ended before the rows and labels are
        // read. Of the 4 links, 2 are stored and 1 fails; the known address counts as neither.
        for (const CrawlReport &report : {first, second.get()}) {
            QCOMPARE(report.linksFound, 4);
            QCOMPARE(report.rowsStored, 2);
            QCOMPARE(report.rowsFailed, 1);
            QVERIFY2(report.databaseError.contains(u"disk full"_s), qPrintable(report.databaseError));
            QCOMPARE(report.storedTitles.size(), 2);
        }
        QCOMPARE(first.storedTitles, (QStringList{u"one基层治理能力现代化建设综述"_s, u"one市场监管总局发布最新抽检结果"_s}));
        // One row from the first crawl plus two from each of the two pages: 1 + 2 + 2 = 5.
        QCOMPARE(m_station->rows().size(), 5);
        QVERIFY(m_observer->labels.contains(u"甲(2/2)"_s));
        QVERIFY(m_observer->labels.contains(u"乙(2/2)"_s));
    }

    void utf8PageTitlesAreCleanedAndReplacedBeforeStoring()
    {
        // The first title goes through both stages: cleaning cuts the leading 返回查看全部地区, then the
        // first rule turns 大检查 into 检查. The second rule has an empty replacement and so deletes
        // its text.
        m_station->setReplaceRules(u"<replace name=\"大检查\" replname=\"检查\"/><replace name=\"【广告】\" replname=\"\"/>"_s);
        m_site->set(u"/utf8/list.htm"_s, page(utf8Page({{u"n1.htm"_s, u"返回查看全部地区关于开展安全生产大检查的通知"_s},
                                                       {u"n2.htm"_s, u"【广告】市场监管总局发布最新抽检结果"_s}})));
        runCrawlJob(monitored(u"网信办"_s, url(u"/utf8/list.htm"_s)), context());

        QStringList titles;
        for (const auto &row : m_station->rows())
            titles.append(row.at(u"title"_s));
        // Both lists are sorted the same way because rows() orders by GBK bytes, which need not
        // agree with QString's order.
        titles.sort();
        QStringList expected{u"关于开展安全生产检查的通知"_s, u"市场监管总局发布最新抽检结果"_s};
        expected.sort();
        QCOMPARE(titles, expected);
        QCOMPARE(m_observer->previews.size(), 2);
        QVERIFY(expected.contains(m_observer->previews[0].title));
    }

    void refreshStubIsFollowedAndEachPartKeepsItsCharset()
    {
        // The stub declares GB2312, the target is UTF-8: both parts are decoded right.
        m_site->set(u"/r/stub.htm"_s,
                    page(gbk::encode(u"<html><head><meta charset=\"gb2312\"><META HTTP-EQUIV=\"REFRESH\" "
                                     "CONTENT=\"0; URL=target/list.htm\"></head><body>正在跳转</body></html>"_s)));
        m_site->set(u"/r/target/list.htm"_s, page(utf8Page({{u"t1.htm"_s, u"全省春耕备耕工作全面展开"_s}})));
        const CrawlReport report = runCrawlJob(monitored(u"跳转页"_s, url(u"/r/stub.htm"_s)), context());

        QVERIFY(report.fetched);
        // Following the stub must cost a single request for the target.
        QCOMPARE(m_site->requests(u"/r/target/list.htm"_s), 1);
        const auto rows = m_station->rows();
        QCOMPARE(rows.size(), 1);
        // t1.htm is resolved against the target's folder; resolved against the stub it would have
        // become /r/t1.htm.
        QCOMPARE(rows[0].at(u"url"_s), url(u"/r/target/t1.htm"_s));
        QCOMPARE(rows[0].at(u"title"_s), u"全省春耕备耕工作全面展开"_s);
        QCOMPARE(rows[0].at(u"befrom"_s), host());
    }

    void afterARedirectRelativeLinksResolveAgainstTheFinalAddress_data()
    {
        QTest::addColumn<int>("missingBytes");
        QTest::newRow("complete page") << 0;
        // The complete lines of a broken transfer are crawled; they too came from the target.
        QTest::newRow("broken transfer") << 100;
    }

    void afterARedirectRelativeLinksResolveAgainstTheFinalAddress()
    {
        QFETCH(int, missingBytes);
        // The redirect changes the folder on purpose: a.htm must become /news/dir/a.htm, while
        // resolving it against /moved would give /a.htm.
        m_site->set(u"/moved"_s, SiteAnswer{302, "text/html", {}, "/news/dir/list.htm"});
        SiteAnswer target = page(utf8Page({{u"a.htm"_s, u"重点项目建设现场推进会召开"_s}}));
        target.missingBytes = missingBytes;
        m_site->set(u"/news/dir/list.htm"_s, target);
        runCrawlJob(monitored(u"转址"_s, url(u"/moved"_s)), context());

        QCOMPARE(storedUrls(), QStringList{url(u"/news/dir/a.htm"_s)});
        // Indexing row 0 relies on the comparison above, which leaves the test if nothing was
        // stored.
        QCOMPARE(m_station->rows()[0].at(u"befrom"_s), host());
    }

    void aFailingPageLeavesOnlyTheStatusText()
    {
        // No page was set for this address. The status text comes out even so, which means it is
        // shown without waiting for a successful fetch.
        const CrawlReport report = runCrawlJob(monitored(u"坏页"_s, url(u"/missing.htm"_s)), context());
        QVERIFY(!report.fetched);
        QCOMPARE(m_observer->statuses, QStringList{u"坏页.."_s});
        QCOMPARE(m_observer->steps, 0);
        QVERIFY(m_observer->previews.isEmpty());
        QVERIFY(m_observer->labels.isEmpty());
        // jobFinished is called for a failed page too, so code that counts finished jobs still
        // reaches its total.
        QCOMPARE(m_observer->reports.size(), 1);
        QVERIFY(m_station->rows().isEmpty());
    }

    void withShowResultOffAWorkerJobSendsNoPreview()
    {
        m_flags.setShowResult(false);
        m_site->set(u"/p.htm"_s, page(utf8Page({{u"x.htm"_s, u"各地持续推进政务服务改革"_s}})));
        runCrawlJob(monitored(u"无预览"_s, url(u"/p.htm"_s)), context());
        QVERIFY(m_observer->previews.isEmpty());
        // The switch affects the preview alone; the step and the stored row stay.
        QCOMPARE(m_observer->steps, 1);
        QCOMPARE(m_station->rows().size(), 1);
    }

    void theKeywordSwitchesReachTheLinkFilter()
    {
        // With usekeyword on, a page watching keywords yields nothing while keyword.xml is empty.
        m_flags.setUseKeyword(true);
        m_site->set(u"/p.htm"_s, page(utf8Page({{u"x.htm"_s, u"各地持续推进政务服务改革"_s}})));
        MonitorPage watched = monitored(u"关键词页"_s, url(u"/p.htm"_s));
        watched.useKeyword = true;
        QCOMPARE(runCrawlJob(watched, context()).linksFound, 0);
        // A page that was fetched but yielded no links still gets a label, unlike a page that
        // could not be fetched.
        QCOMPARE(m_observer->labels, QStringList{u"关键词页(0/0)"_s});
        // The global switch stays on, so this run shows that both switches are needed for the
        // filter to act. The first run stored nothing, so the address is still new and counts as
        // one stored row.
        watched.useKeyword = false;
        QCOMPARE(runCrawlJob(watched, context()).rowsStored, 1);
    }

    void labelCountsUnreadAndAllRowsOfThePage()
    {
        m_site->set(u"/p.htm"_s, page(utf8Page({{u"x.htm"_s, u"各地持续推进政务服务改革"_s},
                                                 {u"y.htm"_s, u"基层治理能力现代化建设综述"_s},
                                                 {u"z.htm"_s, u"城乡居民收入稳步增长态势"_s}})));
        const MonitorPage target = monitored(u"计数"_s, url(u"/p.htm"_s));
        runCrawlJob(target, context());
        QCOMPARE(m_observer->labels.last(), u"计数(3/3)"_s);

        // A row read by the operator: the next crawl stores nothing new (the addresses are known)
        // and counts one read row.
        {
            // The block ends the lives of db and query before removeDatabase, which requires that
            // nothing still uses the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"mark"_s);
            db.setDatabaseName(m_station->databaseFile());
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(u"UPDATE contents SET becollect = 1 WHERE url LIKE '%/y.htm'"_s));
        }
        QSqlDatabase::removeDatabase(u"mark"_s);
        const CrawlReport again = runCrawlJob(target, context());
        QCOMPARE(again.rowsStored, 0);
        QVERIFY(again.storedTitles.isEmpty()); // rows refused as known are not new
        QCOMPARE(m_observer->labels.last(), u"计数(2/3)"_s);
        QCOMPARE(m_station->rows().size(), 3);
    }

    void switchingCollectionOffStopsTheJobWithinOnePause()
    {
        QList<std::pair<QString, QString>> links;
        for (int i = 0; i < 8; ++i)
            links.append({u"s%1.htm"_s.arg(i), u"第%1条关于防汛抗旱工作的通知"_s.arg(i)});
        m_site->set(u"/slow.htm"_s, page(utf8Page(links)));

        // The future from std::async waits for the job in its destructor. If a check below fails
        // and returns early, the job still ends before the objects it refers to are replaced.
        auto job = std::async(std::launch::async, [&] {
            return runCrawlJob(monitored(u"慢页"_s, url(u"/slow.htm"_s)), context(300ms));
        });
        // Eight links with 300 ms pauses take about two seconds, which leaves time to switch off
        // after the second step.
        QTRY_VERIFY_WITH_TIMEOUT(m_observer->stepCount() >= 2, 20000);
        m_flags.setPeriodicRunActive(false);
        // Ten seconds is only a guard against a hanging job, not a measure of the pause.
        QCOMPARE(job.wait_for(10s), std::future_status::ready);
        const CrawlReport report = job.get();

        const int stored = int(m_station->rows().size());
        // The exact number depends on timing: two steps had been seen before the switch, and
        // reaching 8 would mean it had no effect.
        QVERIFY2(stored >= 2 && stored < 8, qPrintable(QString::number(stored)));
        QCOMPARE(report.rowsStored, stored);
        QCOMPARE(m_observer->stepCount(), stored); // no link after the switch
        QVERIFY(m_observer->labels.isEmpty()); // the label keeps its old counts
    }

    void scanStoresTheSchemeWithTheHostAndAlwaysPreviews()
    {
        m_flags.setShowResult(false);
        m_flags.setPeriodicRunActive(false); // a scan runs whatever the collection state
        // The same absolute address serves as link and as title, the case that is previewed but
        // not stored.
        const QString selfTitled = url(u"/scan/self.htm"_s);
        m_site->set(u"/scan/list.htm"_s, page(utf8Page({{u"a.htm"_s, u"市委常委会召开专题会议研究部署"_s},
                                                        {selfTitled, selfTitled}})));
        const CrawlReport report = scanPageJob(monitored(u"扫描页"_s, url(u"/scan/list.htm"_s)), context(10s));

        QCOMPARE(report.linksFound, 2);
        QCOMPARE(m_observer->previews.size(), 2);
        // A scan puts the scheme in front of the host, where runCrawlJob gives the bare host.
        for (const ArticleRow &row : std::as_const(m_observer->previews))
            QCOMPARE(row.source, u"http://"_s + host());
        // The link whose address is also a title is shown but not stored.
        const auto rows = m_station->rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].at(u"url"_s), url(u"/scan/a.htm"_s));
        QCOMPARE(rows[0].at(u"befrom"_s), u"http://"_s + host());
        // Two previews but (1/1): the label counts stored rows, not links shown.
        QCOMPARE(m_observer->labels, QStringList{u"扫描页(1/1)"_s});
    }

    void aShortOutageOfTheServerLosesNoRow_data()
    {
        QTest::addColumn<int>("outageMs");
        QTest::addColumn<bool>("allStored");
        QTest::newRow("back after 1.5 s") << 1500 << true;
        QTest::newRow("away for the rest of the page") << 60000 << false;
    }
    // The server drops the job's connection and refuses new ones for a while (the limit of the
    // test's database set to 0, its other sessions ended).
    void aShortOutageOfTheServerLosesNoRow()
    {
        QFETCH(int, outageMs);
        QFETCH(bool, allStored);
        const QHash<QString, QString> server = tarvic::test::pgsqlTestServer();
        if (server.isEmpty())
            QSKIP("TARVIC_TEST_PGSQL is not set");
        QSqlDatabase admin = tarvic::test::addPgsqlTestConnection(u"admin"_s, server);
        QVERIFY(admin.open());
        const auto run = [&admin](const QString &statement) { return QSqlQuery(admin).exec(statement); };
        // Returns -1 when the query fails, for instance while the job has not yet created the
        // table, so the polling below simply tries again.
        const auto count = [&admin] {
            QSqlQuery query(admin);
            return query.exec(u"SELECT count(*) FROM contents"_s) && query.next() ? query.value(0).toInt() : -1;
        };
        const QString database = u"\""_s + server.value(u"dbname"_s) + u"\""_s;
        // topclass_counts is dropped first as a view and then as a table, since DROP TABLE refuses
        // a view and IF EXISTS does not excuse the wrong kind. Results are ignored here, so one
        // statement failing does not stop the next.
        const auto dropTables = [&] {
            run(u"SET client_min_messages = warning"_s);
            run(u"DROP VIEW IF EXISTS topclass_counts"_s);
            run(u"DROP TABLE IF EXISTS contents, contents1, topclass_counts, schema_version, source_health, mail_push_start, mail_sent CASCADE"_s);
            run(u"DROP FUNCTION IF EXISTS contents_count_rows() CASCADE"_s);
            run(u"DROP FUNCTION IF EXISTS title_bigrams(text) CASCADE"_s);
        };
        // Restores the server on whichever path the test leaves, including a failed check. It is
        // declared before the job's future and so destroyed after it: the tables are dropped only
        // once the job has ended.
        struct Cleanup {
            std::function<void()> undo;
            ~Cleanup() { undo(); }
        } cleanup{[&] {
            run(u"ALTER DATABASE "_s + database + u" CONNECTION LIMIT -1"_s);
            dropTables();
            admin.close();
            // Lets go of the last handle to the connection, as removeDatabase requires.
            admin = QSqlDatabase();
            QSqlDatabase::removeDatabase(u"admin"_s);
        }};
        // Clears what an interrupted earlier run may have left, so that count() starts from
        // nothing.
        dropTables();
        // Must be written before the job starts, because it points the station at the PostgreSQL
        // server. The five values go into one arg() call, which fills the markers in a single
        // pass, so a % sequence inside a value is not replaced again.
        writeConfigXml(m_station->configDir().globalFile(),
                       u"<config><global show_result=\"false\"/><usekeyword value=\"false\"/>"
                       "<database server=\"%1:%2\" dbname=\"%3\" username=\"%4\" password=\"%5\" selectdb=\"pgsql\"/></config>"_s
                           .arg(server.value(u"host"_s), server.value(u"port"_s, u"5432"_s), server.value(u"dbname"_s),
                                server.value(u"user"_s), server.value(u"password"_s)));
        QList<std::pair<QString, QString>> links;
        for (int i = 0; i < 30; ++i)
            links.append({u"n%1.htm"_s.arg(i), u"第%1号关于做好重点工作的通知"_s.arg(i)});
        m_site->set(u"/p.htm"_s, page(utf8Page(links)));

        auto job = std::async(std::launch::async, [&] { return runCrawlJob(monitored(u"断线"_s, url(u"/p.htm"_s)), context(100ms)); });
        QTRY_VERIFY_WITH_TIMEOUT(count() >= 5, 20000);
        // The limit comes before the sessions are ended; the other way round the job could
        // reconnect in between. It stops new connections only, so the open admin session goes on
        // working. PostgreSQL exempts superusers from it, so the test user must not be one.
        QVERIFY(run(u"ALTER DATABASE "_s + database + u" CONNECTION LIMIT 0"_s));
        QVERIFY(run(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                    u"AND usename = current_user AND pid <> pg_backend_pid()"_s));
        const int beforeOutage = count();
        // With 1500 the job is still busy, the wait times out and the limit is lifted under it.
        // With 60000 the job is expected to give up first, so the server stays closed until the
        // job has ended.
        if (job.wait_for(std::chrono::milliseconds(outageMs)) == std::future_status::timeout)
            QVERIFY(run(u"ALTER DATABASE "_s + database + u" CONNECTION LIMIT -1"_s));
        QCOMPARE(job.wait_for(60s), std::future_status::ready);
        const CrawlReport report = job.get();
        QVERIFY(run(u"ALTER DATABASE "_s + database + u" CONNECTION LIMIT -1"_s));
        QCOMPARE(report.linksFound, 30);
        if (allStored) {
            QCOMPARE(report.rowsFailed, 0);
            QCOMPARE(report.rowsStored, 30);
            QCOMPARE(count(), 30);
        } else {
            // Given up after the bounded attempts: the rest of the page is counted with the reason.
            QCOMPARE(report.rowsStored, beforeOutage);
            // Stored and failed rows must add up to all 30 links: with 7 rows stored before the
            // outage, 23 are reported as failed.
            QCOMPARE(report.rowsFailed, 30 - beforeOutage);
            QVERIFY2(!report.databaseError.trimmed().isEmpty(), qPrintable(report.databaseError));
            QCOMPARE(count(), beforeOutage);
        }
    }

    void withoutADatabaseLinksAreStillPreviewedAndCounted()
    {
        // The database path treats global.xml, a file, as a folder, so no database can be opened
        // there.
        writeConfigXml(m_station->configDir().globalFile(),
                       u"<config><global show_result=\"true\"/><usekeyword value=\"false\"/>"
                       "<database selectdb=\"access\" accserver=\"config/global.xml/x.db\"/></config>"_s);
        m_site->set(u"/p.htm"_s, page(utf8Page({{u"x.htm"_s, u"各地持续推进政务服务改革"_s}})));
        const CrawlReport report = runCrawlJob(monitored(u"无库"_s, url(u"/p.htm"_s)), context());
        QCOMPARE(report.rowsStored, 0);
        QCOMPARE(m_observer->previews.size(), 1);
        // The counts come from the database, so they stay at zero although a link was previewed.
        QCOMPARE(m_observer->labels, QStringList{u"无库(0/0)"_s});
    }
};

// Gives the tests a QCoreApplication without a GUI, so no display is needed. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCrawlJob)
#include "tst_crawljob.moc"
