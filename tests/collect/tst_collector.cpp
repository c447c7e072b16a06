/*
 * Runs the collector program as a child process against a web site served for the test and a
 * station folder made for it, and judges each run by its exit code, its output and the rows in the
 * database. A test first serves pages and writes the task file that names them, then starts the
 * collector, since the child reads its settings from the station folder. Most runs go through one
 * helper that waits for the end and returns code and text, while the signal and shard tests hold
 * the process themselves. Tests with a pgsql row use a shared server, are skipped when none is
 * set, and delete their site's rows afterwards.
 */
#include "tests/collection/localsite.h"
#include "core/config/passwordprotector.h"
#include "tests/collection/sitepages.h"
#include "tests/collection/stationfixture.h"
#include "tests/store/pgsqltestserver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic::testing;

namespace {

// Whether the signal waits to be delivered to the process (its pending masks in /proc).
bool signalPending(pid_t pid, int signal)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    // A process that is gone has no status file, so nothing counts as pending for it.
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // The masks hold signal n in bit n - 1: SIGTERM is 15 on Linux, so its bit is 1 << 14, hex
    // 4000.
    const quint64 bit = quint64(1) << (signal - 1);
    for (const QByteArray &line : status.readAll().split('\n')) {
        // SigPnd is the mask of the thread and ShdPnd that of the whole process. A signal sent
        // with kill() waits in the shared one, and both are looked at so that neither can hide it.
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) {
            // Both labels are seven characters long, so mid(7) leaves a tab and the hex digits.
            // "ShdPnd:" followed by 0000000000004000 has the SIGTERM bit set.
            if (line.mid(7).trimmed().toULongLong(nullptr, 16) & bit)
                return true;
        }
    }
    return false;
}

// Whether the process has ended (a zombie not yet reaped, or gone), whatever QProcess has
// noticed so far.
bool hasEnded(pid_t pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    // Once the process is reaped its folder in /proc is gone, which is an end as well.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses, so the last ") " is the one that closes it. In "4711 (a) b) Z 1" that leaves Z,
    // two characters further on, as the state letter.
    const qsizetype name = text.lastIndexOf(") ");
    // Text that is empty or cut before the state letter counts as ended. These tests stand first,
    // so at() is never asked for a position past the end.
    return name < 0 || text.size() <= name + 2 || text.at(name + 2) == 'Z' || text.at(name + 2) == 'X';
}

} // namespace

// The exit codes pinned by these tests are 0 for a good run, 1 for wrong options, 2 for a missing
// config folder, 3 for an unusable database, 4 for an unknown page name, 5 for an unreadable
// settings file, 6 for rows lost to the database, 7 for a title index that differs and 8 for
// flagged pages.
class TestCollector : public QObject {
    Q_OBJECT

private:
    // Replaced by init() before each test, so rows and settings of one test never reach the next.
    std::unique_ptr<Station> m_station;
    std::unique_ptr<LocalSite> m_site;
    // Lives as long as the test object and is not renewed by init(), so what the collector keeps
    // there carries over between tests. A test that needs a folder without a key passes its own
    // home.
    QTemporaryDir m_home;
    QHash<QString, QString> m_environment; // for the collector, besides HOME

    // home: the user's folder (and configuration folder, where the password key is kept);
    // childSetup runs in the child before the collector starts.
    void startCollector(QProcess &process, const QStringList &arguments, const QString &home = {},
                        const std::function<void()> &childSetup = {})
    {
        // Starting from the inherited environment keeps what the child needs to run at all, such
        // as library paths. The inserts below replace single entries of it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home.isEmpty() ? m_home.path() : home);
        environment.insert(u"XDG_CONFIG_HOME"_s, home.isEmpty() ? m_home.path() : home);
        // Applied last, so an entry here wins over the inherited one and even over HOME.
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        // The modifier must be set before start(). It runs between fork and exec, so it may use
        // only calls that are allowed there, such as signal() and setrlimit().
        if (childSetup)
            process.setChildProcessModifier(childSetup);
        process.start(QStringLiteral(TARVIC_COLLECT_PATH), arguments);
        // A failure here is recorded and leaves only this helper. collect() then finds no running
        // process to wait for and returns -1.
        QVERIFY(process.waitForStarted());
    }
    // Runs the collector to its end; the exit code and what it wrote (stderr, then stdout).
    std::pair<int, QString> collect(const QStringList &arguments, const QString &home = {},
                                    const std::function<void()> &childSetup = {})
    {
        QProcess process;
        startCollector(process, arguments, home, childSetup);
        // A collector still running after two minutes is given up, and the QProcess destructor
        // kills it on return.
        if (!process.waitForFinished(120000))
            return {-1, u"did not finish"_s};
        // A death by signal gives -2 and a timeout -1. Neither can be mistaken for an exit code,
        // which lies between 0 and 255.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
                QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput())};
    }
    // Serves count list pages with two links each and returns the task tree that names them, plus
    // one page at /gone.htm for which nothing is served here. A pass over pages(30) therefore
    // crawls 30 pages, fails 1 and finds 60 links.
    QString pages(int count)
    {
        QString tree = u"<node0 name=\"站点\" data=\"no\">"_s;
        for (int i = 0; i < count; ++i) {
            const QString path = u"/list%1.htm"_s.arg(i);
            // The number goes into addresses and titles alike, so no link repeats on another page
            // and each one gives a row of its own.
            m_site->set(path, page(utf8Page({{u"a%1.htm"_s.arg(i), u"第%1号关于做好重点工作的通知"_s.arg(i)},
                                             {u"b%1.htm"_s.arg(i), u"第%1号全省经济运行情况通报"_s.arg(i)}})));
            tree += u"<node1 name=\"页%1\" data=\"yes\" value=\"%2\" cycle=\"30\" editor=\"编辑\"/>"_s.arg(i).arg(m_site->url(path));
        }
        return tree + u"<node1 name=\"坏页\" data=\"yes\" value=\"%1\"/></node0>"_s.arg(m_site->url(u"/gone.htm"_s));
    }

    // Runs a statement on the test server; the first column of every row.
    static QStringList pgsqlColumn(const QString &statement)
    {
        QStringList values;
        {
            // The inner block ends the life of the connection and query objects before
            // removeDatabase() below, which Qt requires: a connection still in use is not removed
            // cleanly.
            QSqlDatabase db = tarvic::test::addPgsqlTestConnection(u"check"_s, tarvic::test::pgsqlTestServer());
            if (db.open()) {
                QSqlQuery query(db);
                // A failed open or a failed statement gives an empty list, the same as a statement
                // without rows.
                if (query.exec(statement)) {
                    while (query.next())
                        values.append(query.value(0).toString());
                }
            }
        }
        // The name is used again by the next call, so the connection must not stay registered.
        QSqlDatabase::removeDatabase(u"check"_s);
        return values;
    }
    static int summaryNumber(const QString &output, const QString &label)
    {
        // The label goes into the pattern as it stands, so it must not hold characters that are
        // special in a regular expression.
        const QRegularExpression number(label + u": (\\d+)"_s);
        QRegularExpressionMatchIterator matches = number.globalMatch(output);
        int last = -1;
        while (matches.hasNext())
            last = matches.next().captured(1).toInt();
        // The last match wins, because a running total may be printed more than once and the
        // closing summary comes last. -1 means the label was not found and so differs from a true
        // 0.
        return last;
    }

    // A GBK RSS 2.0 feed served as plain XML, an Atom feed with xml:base, an RSS 1.0 feed, a
    // malformed feed and one beyond the size cap, each a monitored page; the task file names them.
    void serveFeeds()
    {
        const auto served = [](const QByteArray &contentType, const QByteArray &body) {
            SiteAnswer answer;
            answer.contentType = contentType;
            answer.body = body;
            return answer;
        };
        // Only the XML declaration names the character set, as the content type has none. Four
        // items give two links: the mailto item is no page, and notice/1.htm resolves against
        // /gbk.xml to /notice/1.htm, the very address of the last item. In the second title
        // &amp;amp; becomes &amp; as XML and & as HTML, and the escaped <i> tags are dropped.
        m_site->set(u"/gbk.xml"_s,
                    served("text/xml",
                               "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<rss version=\"2.0\"><channel>\n"
                                   + tarvic::gbk::encode(u"<item><title><![CDATA[<b>关于做好</b>冬季安全生产工作的通知]]></title>"
                                                 "<link>notice/1.htm</link><pubDate>Mon, 14 Dec 2026 00:30:00 GMT</pubDate></item>\n"
                                                 "<item><title>全省经济&amp;amp;社会&lt;i&gt;发展&lt;/i&gt;通报</title>"
                                                 "<link>/b.htm</link></item>\n"
                                                 "<item><title>来信请寄往办公室邮箱</title><link>mailto:office@example.cn</link></item>\n"
                                                 "<item><title>重复的通知</title><link>/notice/1.htm</link></item>\n"_s)
                                   + "</channel></rss>\n"));
        // The bases nest: the feed's /news/, the entry's 2026/ and the link a.htm make
        // /news/2026/a.htm, while /b2.htm starts at the root and ignores both. The first entry has
        // a published and a later updated time, and the published one must win; the second has
        // only the updated time to offer.
        m_site->set(u"/atom.xml"_s,
                    served("application/atom+xml; charset=utf-8",
                               u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                               "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:base=\"http://%1/news/\"><title>部委</title>\n"
                               "<entry xml:base=\"2026/\"><title type=\"html\">&lt;span&gt;国务院&lt;/span&gt;常务会议&amp;amp;部署</title>"
                               "<link href=\"a.htm\"/><published>2026-12-14T09:15:00+09:00</published>"
                               "<updated>2026-12-15T00:00:00Z</updated></entry>\n"
                               "<entry><title>国务院办公厅通知</title><link rel=\"alternate\" href=\"/b2.htm\"/>"
                               "<updated>2026-12-13T23:00:00Z</updated></entry>\n</feed>\n"_s.arg(m_site->host()).toUtf8()));
        // The item has no link element, so its address must come from rdf:about, and its time from
        // dc:date.
        m_site->set(u"/rdf.xml"_s,
                    served("application/rdf+xml",
                               u"<?xml version=\"1.0\"?><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                               "xmlns=\"http://purl.org/rss/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                               "<channel rdf:about=\"http://%1/\"><title>日报</title></channel>"
                               "<item rdf:about=\"http://%1/r1.htm\"><title>日报评论员文章</title>"
                               "<dc:date>2026-12-14T10:00:00+08:00</dc:date></item></rdf:RDF>"_s.arg(m_site->host()).toUtf8()));
        // Ends inside a title, with every element still open.
        m_site->set(u"/broken.xml"_s, served("application/rss+xml", "<rss><channel><item><title>半截"));
        QByteArray huge = "<rss version=\"2.0\"><channel>";
        const QByteArray item = "<item><title>" + QByteArray(200, 'x') + "</title><link>/h.htm</link></item>\n";
        // Each item is 248 bytes, so the loop stops within one item above 50 MiB. The closing tags
        // added below keep the feed well formed, which leaves its size as the thing that sets it
        // apart.
        while (huge.size() < 50 * 1024 * 1024)
            huge += item;
        m_site->set(u"/huge.xml"_s, served("application/rss+xml", huge + "</channel></rss>"));
        QString tree;
        for (const auto &[name, path] : {std::pair(u"省府"_s, u"/gbk.xml"_s), std::pair(u"部委"_s, u"/atom.xml"_s),
                                         std::pair(u"日报"_s, u"/rdf.xml"_s), std::pair(u"坏源"_s, u"/broken.xml"_s),
                                         std::pair(u"巨源"_s, u"/huge.xml"_s)})
            tree += u"<node0 name=\"%1\" data=\"yes\" value=\"%2\" cycle=\"30\" editor=\"编辑\"/>"_s.arg(name, m_site->url(path));
        m_station->setTaskFile(tree);
        // Explains the expected titles, in which a final 通知 has turned into 通告.
        m_station->setReplaceRules(u"<replace name=\"通知\" replname=\"通告\"/>"_s);
    }

private slots:
    // Qt Test calls this before every test function and again before every data row, so the sqlite
    // and pgsql rows of one test each start with a new station and site.
    void init()
    {
        m_station = std::make_unique<Station>();
        m_site = std::make_unique<LocalSite>();
        // Drops the TZ that the feed test sets, which would otherwise shift the times in later
        // tests.
        m_environment.clear();
    }

    // `--health --format tsv`: page name -> its state; the exit code too.
    std::pair<int, QHash<QString, QStringList>> health()
    {
        // This helper and listOf() may stand among the slots, because Qt Test runs only those that
        // return void and take no arguments.
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--health"_s, u"--format"_s, u"tsv"_s});
        QHash<QString, QStringList> pages;
        for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            // collect() puts stderr in front of stdout, so log lines can be in the text too. Only
            // lines with exactly eight tab-separated fields are taken as pages. The tests read the
            // state at index 2, the failures in a row at 3, the links at 4 and the reason at 7.
            if (fields.size() == 8)
                pages.insert(fields.first(), fields);
        }
        return {code, pages};
    }
    // Builds a list page with the given number of links, all distinct by prefix and number:
    // listOf("gone", 3) links gone0.htm to gone2.htm. Different prefixes keep the pages of one
    // site from sharing addresses.
    static QByteArray listOf(const QString &prefix, int links)
    {
        QList<std::pair<QString, QString>> anchors;
        for (int i = 0; i < links; ++i)
            anchors.append({u"%1%2.htm"_s.arg(prefix).arg(i), u"%1第%2号关于做好重点工作的通知"_s.arg(prefix).arg(i)});
        return utf8Page(anchors);
    }

    // One page that cannot be fetched is reported by name and counted, but does not change the
    // exit code.
    void oncePassCollectsEveryPageAndSummarises()
    {
        m_station->setTaskFile(pages(30));
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s});
        QCOMPARE(code, 0);
        QVERIFY2(output.contains(u"pages crawled: 30, pages failed: 1, links found: 60, rows stored: 60"_s), qPrintable(output));
        QVERIFY2(output.contains(u"坏页: fetch failed"_s), qPrintable(output));
        QCOMPARE(m_station->rows().size(), 60);
        // Rows carry the name of the page they were found on, here the two links of a single page.
        QCOMPARE(m_station->rows(u"WHERE taskname = '页7'"_s).size(), 2);
    }

    // The task file names three good pages, so two rows in the database show that the other two
    // were left alone.
    void scanOfOnePageStoresItAlone()
    {
        m_station->setTaskFile(pages(3));
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--page"_s, u"页1"_s});
        QCOMPARE(code, 0);
        const auto rows = m_station->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].at(u"befrom"_s), u"http://"_s + m_site->host());
        // An unknown name gives 4. Other tests use this to run the start-up steps without fetching
        // any page.
        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--page"_s, u"没有这页"_s}).first, 4);
    }

    // Runs without --once, so the collector goes on until it is told to stop. The test waits for
    // the rows, then for the summary of the pass, and only then sends the signal; a signal sent
    // earlier could cut the pass short and change its numbers.
    void periodicRunEndsCleanlyOnSigterm()
    {
        m_station->setTaskFile(pages(2));
        QProcess process;
        startCollector(process, {u"--dir"_s, m_station->path(), u"--pause-ms"_s, u"0"_s});
        // The first tick comes at once: both pages are due (no lasttime).
        QTRY_COMPARE_WITH_TIMEOUT(m_station->rows().size(), 4, 60000);
        // The pass's summary counts the flagged pages: the page that is gone has failed once only.
        QString output;
        // Reading empties the buffer and the condition is evaluated again and again, so each piece
        // is appended. Otherwise a line that arrives in two parts would never match.
        QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromLocal8Bit(process.readAllStandardError())).contains(u"pass ended: "_s),
                                 30000);
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        // A normal exit with code 0 shows that the signal was handled. An unhandled SIGTERM would
        // be reported as a crash exit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        output += QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(output.contains(u"pass ended: pages crawled: 2, pages failed: 1, links found: 4, rows stored: 4, rows failed: 0, "
                                 u"flagged pages: 0\n"_s),
                 qPrintable(output));
        QVERIFY2(output.contains(u"stopped by signal"_s), qPrintable(output));
        // The totals of the whole run must be the last line, after the note about the signal.
        QVERIFY2(output.trimmed().endsWith(u"links found: 4, rows stored: 4, rows failed: 0"_s), qPrintable(output));
    }

    void repeatedStopSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("graceful");
        QTest::newRow("SIGTERM twice, as timeout and a group kill send it") << int(SIGTERM) << true;
        QTest::newRow("a second Ctrl-C ends at once") << int(SIGINT) << false;
    }
    // Sends the same signal twice to a collector that is busy with a held page. A repeated SIGTERM
    // must still end in an orderly stop, while a second SIGINT must kill the process.
    void repeatedStopSignals()
    {
        QFETCH(int, signal);
        QFETCH(bool, graceful);
        // A page that never answers keeps its job busy until the stop reaches the fetch.
        m_site->set(u"/held.htm"_s, SiteAnswer{200, "text/html", {}, {}, 0, true});
        m_station->setTaskFile(u"<node0 name=\"慢页\" data=\"yes\" value=\"%1\"/>"_s.arg(m_site->url(u"/held.htm"_s)));
        QProcess process;
        // The stop can reach the held fetch, and the collector end, before the second signal is
        // sent; such a run shows nothing about the second signal and is made again.
        bool secondSignalSent = false;
        for (int attempt = 0; attempt < 5 && !secondSignalSent; ++attempt) {
            // The site goes on counting across attempts, so each one waits for one request more
            // than there were before it.
            const int requestsBefore = m_site->requests(u"/held.htm"_s);
            startCollector(process, {u"--dir"_s, m_station->path(), u"--pause-ms"_s, u"0"_s});
            QTRY_COMPARE_WITH_TIMEOUT(m_site->requests(u"/held.htm"_s), requestsBefore + 1, 30000);
            const pid_t pid = pid_t(process.processId());
            // processId() is 0 once the process is not running, and kill() with pid 0 would signal
            // the whole process group, the test itself included.
            QVERIFY(pid > 0);
            QCOMPARE(::kill(pid, signal), 0);
            // The second signal goes once the first has been taken, or the kernel would merge them.
            QTRY_VERIFY_WITH_TIMEOUT(!signalPending(pid, signal), 5000);
            // kill() also succeeds on a zombie, so its result cannot tell whether the collector is
            // still alive. The state in /proc can, even before QProcess has noticed the end.
            if (!hasEnded(pid)) {
                QCOMPARE(::kill(pid, signal), 0);
                secondSignalSent = true;
            }
            // Also reaps a collector that ended too early, so that the same QProcess can be
            // started again in the next attempt.
            QVERIFY(process.waitForFinished(30000));
        }
        QVERIFY2(secondSignalSent, "the collector ended before the second signal in every attempt");
        const QString output = QString::fromLocal8Bit(process.readAllStandardError());
        // QProcess reports death by a signal as a crash exit, which is what the SIGINT row
        // expects.
        QCOMPARE(process.exitStatus() == QProcess::NormalExit, graceful);
        if (graceful) {
            QCOMPARE(process.exitCode(), 0);
            QVERIFY2(output.contains(u"stopped by signal"_s), qPrintable(output));
            QVERIFY2(output.trimmed().endsWith(u"rows failed: 0"_s), qPrintable(output));
        }
    }

    // N collectors on N machines share one task file and one database: each takes its shard of
    // the pages, and together they store what one collector stores. Articles that several pages
    // link are refused as duplicates by the database, which is no failure.
    void shardsShareOneDatabase()
    {
        const auto server = tarvic::test::pgsqlTestServer();
        if (server.isEmpty())
            QSKIP("TARVIC_TEST_PGSQL is not set (scripts/station.sh test starts a local server and sets it)");
        QString tree = u"<node0 name=\"站点\" data=\"no\">"_s;
        for (int i = 0; i < 12; ++i) {
            const QString path = u"/shared%1.htm"_s.arg(i);
            // Each page has one link of its own and one that all twelve share, which makes 13
            // different addresses from 24 links.
            m_site->set(path, page(utf8Page({{u"own%1.htm"_s.arg(i), u"第%1号关于做好重点工作的通知"_s.arg(i)},
                                             {u"/common.htm"_s, u"全省经济运行情况通报第一季度"_s}})));
            tree += u"<node1 name=\"页%1\" data=\"yes\" value=\"%2\" cycle=\"30\" editor=\"编辑\"/>"_s.arg(i).arg(
                m_site->url(path));
        }
        m_station->setTaskFile(tree + u"</node0>"_s);
        writeConfigXml(m_station->configDir().globalFile(),
                       u"<config><global show_result=\"false\" savehtml=\"false\"/><usekeyword value=\"false\"/>"
                       "<database server=\"%1:%2\" dbname=\"%3\" username=\"%4\" password=\"%5\" selectdb=\"pgsql\" "
                       "accserver=\"\"/></config>"_s.arg(server.value(u"host"_s), server.value(u"port"_s, u"5432"_s),
                                                       server.value(u"dbname"_s), server.value(u"user"_s),
                                                       server.value(u"password"_s)));
        const QStringList once = {u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s};
        // arg() leaves %% as it is, and LIKE reads two wildcards like one. The host limits the
        // statement to this test's rows on a server that may hold others, and the ORDER BY makes
        // the two lists comparable.
        const QString urls = u"SELECT url FROM contents WHERE url LIKE 'http://%1/%%' ORDER BY url"_s.arg(m_site->host());
        // RETURNING gives the deletion a result to read, as pgsqlColumn() expects rows from a
        // statement.
        const QString clear = u"DELETE FROM contents WHERE url LIKE 'http://%1/%%' RETURNING url"_s.arg(m_site->host());

        // One collector without a shard sets the result that the three together must reach.
        const auto [alone, aloneOutput] = collect(once);
        QCOMPARE(alone, 0);
        const QStringList stored = pgsqlColumn(urls);
        QCOMPARE(stored.size(), 13);
        // The rows must go before the shards run, or the final comparison would only find what
        // this first run stored.
        pgsqlColumn(clear);

        QList<QProcess *> collectors;
        for (int k = 1; k <= 3; ++k) {
            // Owned by the test object, so a process is still cleaned up when a check below leaves
            // the test early.
            auto *process = new QProcess(this);
            // All three are started before any is waited for, so they really work on the database
            // at the same time.
            startCollector(*process, once + QStringList{u"--shard"_s, u"%1/3"_s.arg(k)});
            collectors.append(process);
        }
        int pagesCrawled = 0;
        for (QProcess *process : std::as_const(collectors)) {
            QVERIFY(process->waitForFinished(120000));
            const QString output = QString::fromLocal8Bit(process->readAllStandardError());
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QVERIFY2(process->exitCode() == 0, qPrintable(output));
            // Read from the summary, because a failed page alone would still end with exit code 0.
            QCOMPARE(summaryNumber(output, u"pages failed"_s), 0);
            const int crawled = summaryNumber(output, u"pages crawled"_s);
            // Each shard must have some of the pages and none may have all of them.
            QVERIFY2(crawled > 0 && crawled < 12, qPrintable(output));
            pagesCrawled += crawled;
            delete process;
        }
        // A sum of 12 alone could hide one page crawled twice and another left out. The comparison
        // of addresses below excludes that, since each page has a link that no other page has.
        QCOMPARE(pagesCrawled, 12);
        QCOMPARE(pgsqlColumn(urls), stored);
        pgsqlColumn(clear);
    }

    // A site whose pages change between passes: one goes away (404), one loads but its list is
    // replaced by a block page, one stays as it is. Each state shows after the pass that earns it
    // and not before; a retry of a page that works again clears it.
    void healthOfPagesThatChangeBetweenPasses_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("sqlite") << u"sqlite"_s;
        QTest::newRow("pgsql") << u"pgsql"_s;
    }
    // Drives six passes over three pages and reads the health table after each. The site is
    // changed before the pass that is meant to notice it, so every expected state can be worked
    // out from the pass number.
    void healthOfPagesThatChangeBetweenPasses()
    {
        QFETCH(QString, engine);
        if (engine == u"pgsql"_s) {
            const auto server = tarvic::test::pgsqlTestServer();
            if (server.isEmpty())
                QSKIP("TARVIC_TEST_PGSQL is not set (scripts/station.sh test starts a local server and sets it)");
            writeConfigXml(m_station->configDir().globalFile(),
                           u"<config><global show_result=\"false\" savehtml=\"false\"/><usekeyword value=\"false\"/>"
                           "<database server=\"%1:%2\" dbname=\"%3\" username=\"%4\" password=\"%5\" selectdb=\"pgsql\" "
                           "accserver=\"\"/></config>"_s.arg(server.value(u"host"_s), server.value(u"port"_s, u"5432"_s),
                                                           server.value(u"dbname"_s), server.value(u"user"_s),
                                                           server.value(u"password"_s)));
            // Clears the whole table, not just this site's part, so that the first reading finds
            // pages that have never run.
            pgsqlColumn(u"DELETE FROM source_health"_s);
        }
        // Loads like any page but holds no link, so only the empty list can give it away.
        const SiteAnswer blockPage = page("<html><head><meta charset=\"utf-8\"><title>访问受限</title></head>"
                                          "<body><p>您的访问过于频繁，请稍后再试。</p></body></html>");
        m_site->set(u"/gone.htm"_s, page(listOf(u"gone"_s, 3)));
        m_site->set(u"/blocked.htm"_s, page(listOf(u"blocked"_s, 6)));
        m_site->set(u"/steady.htm"_s, page(listOf(u"steady"_s, 4)));
        m_station->setTaskFile(u"<node0 name=\"站点\" data=\"no\">"
                               "<node1 name=\"撤页\" data=\"yes\" value=\"%1\"/>"
                               "<node1 name=\"封页\" data=\"yes\" value=\"%2\"/>"
                               "<node1 name=\"稳页\" data=\"yes\" value=\"%3\"/></node0>"_s.arg(
                                   m_site->url(u"/gone.htm"_s), m_site->url(u"/blocked.htm"_s), m_site->url(u"/steady.htm"_s)));
        const QStringList once = {u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s};
        const auto state = [](const QHash<QString, QStringList> &pages, const QString &name) {
            // value() answers with an empty string for a page or field that is absent, so the
            // comparison fails with a message instead of a crash.
            return pages.value(name).value(2);
        };

        auto [code, pages] = health();
        // Pages that have not run yet are listed, but are not flagged and do not raise the exit
        // code.
        QCOMPARE(code, 0);
        QCOMPARE(pages.size(), 3);
        QCOMPARE(state(pages, u"撤页"_s), u"未运行"_s);

        // Pass 1: all well. Then the first page goes; pass 2 is its first failure, pass 3 its second.
        // The block page replaces the list after the fifth pass.
        for (int pass = 1; pass <= 6; ++pass) {
            if (pass == 2)
                m_site->set(u"/gone.htm"_s, SiteAnswer{404, "text/html", "<html>gone</html>", {}});
            if (pass == 6)
                m_site->set(u"/blocked.htm"_s, blockPage);
            const auto [collected, output] = collect(once);
            QCOMPARE(collected, 0);
            // std::tie assigns to the existing pair of names, as a structured binding could only
            // declare new ones.
            std::tie(code, pages) = health();
            // One failure is forgiven: in pass 2 the page is already gone but still shows 正常, and
            // only the second failure in a row, in pass 3, turns it to 失败.
            const QString gone = pass >= 3 ? u"失败"_s : u"正常"_s;
            // There is no such grace for a list that had links and suddenly has none: pass 6 is
            // the first with the block page and already shows 无链接.
            const QString blocked = pass >= 6 ? u"无链接"_s : u"正常"_s;
            QVERIFY2(state(pages, u"撤页"_s) == gone, qPrintable(u"pass %1: "_s.arg(pass) + pages.value(u"撤页"_s).join(u'|')));
            QVERIFY2(state(pages, u"封页"_s) == blocked, qPrintable(u"pass %1: "_s.arg(pass) + pages.value(u"封页"_s).join(u'|')));
            QCOMPARE(state(pages, u"稳页"_s), u"正常"_s);
            QCOMPARE(code, pass >= 3 ? 8 : 0);
            // Nothing is flagged in passes 1 and 2, one page in passes 3 to 5, and two in pass 6.
            const int flagged = (pass >= 3 ? 1 : 0) + (pass >= 6 ? 1 : 0);
            QVERIFY2(output.contains(u"health: flagged pages: %1 "_s.arg(flagged)), qPrintable(output));
        }
        // Passes 2 to 6 failed, which makes five failures in a row, and the link count is 0.
        QCOMPARE(pages.value(u"撤页"_s).mid(3, 3), (QStringList{u"5"_s, u"0"_s, u"0"_s}));
        QVERIFY2(pages.value(u"撤页"_s).value(7).contains(u"没有找到网页 [Not Found]"_s), qPrintable(pages.value(u"撤页"_s).join(u'|')));
        QCOMPARE(pages.value(u"封页"_s).value(4), u"0"_s);
        // The steady page shows no failures and the four links it serves. They count as found in
        // every pass, although their rows were stored in the first.
        QCOMPARE(pages.value(u"稳页"_s).mid(3, 3), (QStringList{u"0"_s, u"4"_s, u"0"_s}));

        // Retried once they work again, both pages are well at once; the others are untouched.
        m_site->set(u"/gone.htm"_s, page(listOf(u"gone"_s, 3)));
        // Both pages work again from here, but a state changes only when its page is crawled. So
        // retrying the first one leaves the second at 无链接, and the exit code stays 8 until that
        // one is retried too.
        m_site->set(u"/blocked.htm"_s, page(listOf(u"blocked"_s, 6)));
        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--page"_s, u"撤页"_s}).first, 0);
        std::tie(code, pages) = health();
        QCOMPARE(state(pages, u"撤页"_s), u"正常"_s);
        QCOMPARE(state(pages, u"封页"_s), u"无链接"_s);
        QCOMPARE(code, 8);
        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--page"_s, u"封页"_s}).first, 0);
        std::tie(code, pages) = health();
        QCOMPARE(state(pages, u"封页"_s), u"正常"_s);
        QCOMPARE(code, 0);
        // The sqlite database goes with its station, but the server outlives the test and must be
        // tidied by hand.
        if (engine == u"pgsql"_s) {
            pgsqlColumn(u"DELETE FROM source_health"_s);
            pgsqlColumn(u"DELETE FROM contents WHERE url LIKE 'http://%1/%%' RETURNING url"_s.arg(m_site->host()));
        }
    }

    void healthOptionsAreChecked()
    {
        // An empty task file is enough, because the wrong format must be refused before any page
        // matters.
        m_station->setTaskFile(QString());
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--health"_s, u"--format"_s, u"xml"_s});
        QCOMPARE(code, 1);
        QVERIFY2(output.contains(u"--format needs text or tsv"_s), qPrintable(output));
    }

    void storiesListsTheLargestWithTheirSpread_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("sqlite") << u"sqlite"_s;
        QTest::newRow("pgsql") << u"pgsql"_s;
    }
    // Five links make three stories: one told by all three sites and two warnings that differ only
    // in the city.
    void storiesListsTheLargestWithTheirSpread()
    {
        QFETCH(QString, engine);
        if (engine == u"pgsql"_s) {
            const auto server = tarvic::test::pgsqlTestServer();
            if (server.isEmpty())
                QSKIP("TARVIC_TEST_PGSQL is not set (scripts/station.sh test starts a local server and sets it)");
            writeConfigXml(m_station->configDir().globalFile(),
                           u"<config><global show_result=\"false\" savehtml=\"false\"/><usekeyword value=\"false\"/>"
                           "<database server=\"%1:%2\" dbname=\"%3\" username=\"%4\" password=\"%5\" selectdb=\"pgsql\" "
                           "accserver=\"\"/></config>"_s.arg(server.value(u"host"_s), server.value(u"port"_s, u"5432"_s),
                                                           server.value(u"dbname"_s), server.value(u"user"_s),
                                                           server.value(u"password"_s)));
        }
        // Three sites reprint one story, each in its own dress; two look-alikes stay apart.
        m_site->set(u"/a.htm"_s, page(utf8Page({{u"a1.htm"_s, u"国务院常务会议部署稳就业保民生"_s},
                                                {u"a2.htm"_s, u"北京市发布暴雨橙色预警"_s}})));
        // The reprint has a mark in front and a site name behind, and both must be ignored when
        // titles are compared.
        m_site->set(u"/b.htm"_s, page(utf8Page({{u"b1.htm"_s, u"【转载】国务院常务会议部署稳就业保民生_新浪新闻"_s},
                                                {u"b2.htm"_s, u"上海市发布暴雨橙色预警"_s}})));
        // The same headline in traditional characters, which must fall into the same story as the
        // simplified one.
        m_site->set(u"/c.htm"_s, page(utf8Page({{u"c1.htm"_s, u"國務院常務會議部署穩就業保民生"_s}})));
        m_station->setTaskFile(u"<node0 name=\"站点\" data=\"no\">"
                               "<node1 name=\"甲\" data=\"yes\" value=\"%1\"/><node1 name=\"乙\" data=\"yes\" value=\"%2\"/>"
                               "<node1 name=\"丙\" data=\"yes\" value=\"%3\"/></node0>"_s.arg(
                                   m_site->url(u"/a.htm"_s), m_site->url(u"/b.htm"_s), m_site->url(u"/c.htm"_s)));
        // The first site first: its row starts the story.
        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--page"_s, u"甲"_s}).first, 0);
        // Takes all three pages. The links of the first are already stored, so only the other two
        // sites add rows.
        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s}).first, 0);

        auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--stories"_s, u"--top"_s, u"2"_s, u"--quiet"_s});
        QCOMPARE(code, 0);
        const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
        // Three stories exist and --top 2 cuts the list. Since stderr is part of the output, this
        // also shows that --quiet left nothing but the story lines.
        QCOMPARE(lines.size(), 2);
        const QStringList largest = lines.first().split(u'\t');
        QCOMPARE(largest.size(), 5);
        // Field 1 counts the rows of the story, fields 2 and 3 are its first and last time, and
        // field 4 is its title, taken from the row that started it.
        QCOMPARE(largest.at(1), u"3"_s);
        QCOMPARE(largest.at(4), u"国务院常务会议部署稳就业保民生"_s);
        const QRegularExpression time(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"_s);
        QVERIFY2(time.match(largest.at(2)).hasMatch() && time.match(largest.at(3)).hasMatch(), qPrintable(lines.first()));
        // Comparing as text is enough, because the format has fixed widths and runs from the year
        // down to the second.
        QVERIFY(largest.at(2) <= largest.at(3));
        // A count of 1 shows that the Beijing and Shanghai warnings stayed apart; merged, they
        // would count 2.
        QCOMPARE(lines.at(1).section(u'\t', 1, 1), u"1"_s);

        // No row can be as late as tomorrow, so the list is empty, and an empty list is no error.
        std::tie(code, output) = collect({u"--dir"_s, m_station->path(), u"--stories"_s, u"--since"_s,
                                          QDate::currentDate().addDays(1).toString(u"yyyy-MM-dd"_s), u"--quiet"_s});
        QCOMPARE(code, 0);
        QVERIFY2(output.trimmed().isEmpty(), qPrintable(output));
        // A count of zero, a month 13, --top without --stories and --stories together with --once
        // must each be refused as wrong options.
        for (const QStringList &wrong : {QStringList{u"--stories"_s, u"--top"_s, u"0"_s},
                                         QStringList{u"--stories"_s, u"--since"_s, u"2024-13-01"_s},
                                         QStringList{u"--top"_s, u"3"_s}, QStringList{u"--stories"_s, u"--once"_s}})
            QCOMPARE(collect(QStringList{u"--dir"_s, m_station->path()} + wrong).first, 1);
        if (engine == u"pgsql"_s)
            pgsqlColumn(u"DELETE FROM contents WHERE url LIKE 'http://%1/%%' RETURNING url"_s.arg(m_site->host()));
    }

    // Under systemd, stderr is the journal: each line carries its priority for journald. Quiet
    // keeps the start, the summary and what went wrong.
    void journalLinesCarryTheirLevel_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("every line") << false;
        QTest::newRow("quiet") << true;
    }
    void journalLinesCarryTheirLevel()
    {
        QFETCH(bool, quiet);
        m_station->setTaskFile(pages(2));
        QTemporaryDir logDir;
        const QString logFile = logDir.filePath(u"stderr.log"_s);
        // The file must exist before the collector starts, because its device and inode numbers go
        // into the environment below.
        QFile(logFile).open(QIODevice::WriteOnly);
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(logFile).constData(), &info) == 0);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, m_home.path());
        // systemd sets this variable to the device and inode of the journal stream, and a program
        // compares them with its own stderr to learn whether the journal is reading. Giving the
        // numbers of the log file makes the collector take that file for the journal.
        environment.insert(u"JOURNAL_STREAM"_s, u"%1:%2"_s.arg(quint64(info.st_dev)).arg(quint64(info.st_ino)));
        process.setProcessEnvironment(environment);
        // Append mode keeps using the file made above, so its inode still matches the variable.
        process.setStandardErrorFile(logFile, QIODevice::Append);
        QStringList arguments = {u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s};
        if (quiet)
            arguments << u"--quiet"_s;
        process.start(QStringLiteral(TARVIC_COLLECT_PATH), arguments);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);

        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // A new database's schema steps may be logged before the collector's own first line.
        const QStringList own = lines.filter(QRegularExpression(u"^<\\d>(?!\\[tarvic\\.)"_s));
        // 5 is the syslog level for notices. The start line has it and must be there in quiet mode
        // too.
        QVERIFY2(!own.isEmpty() && own.first().startsWith(u"<5>tarvic-collect "_s), qPrintable(lines.join(u'\n')));
        // A failed page is a warning, level 4, and is reported in quiet mode as well.
        QCOMPARE(lines.filter(u"<4>坏页: fetch failed: "_s).size(), 1);
        QVERIFY(lines.last().startsWith(u"<5>pages crawled: 2, pages failed: 1"_s));
        const QStringList pageLines = lines.filter(QRegularExpression(u"^<6>页\\d: 2 links found"_s));
        // Lines about single pages are informational, level 6, and are the ones that quiet mode
        // leaves out.
        QCOMPARE(pageLines.size(), quiet ? 0 : 2);
        // Every line needs a priority, from 3 for errors to 7 for debugging. One line without it
        // would show that some output goes round the common path.
        for (const QString &line : lines)
            QVERIFY2(QRegularExpression(u"^<[3-7]>"_s).match(line).hasMatch(), qPrintable(line));
    }

    void feedsAreCollectedWithTheirOwnTimes_data()
    {
        QTest::addColumn<bool>("pgsql");
        QTest::newRow("embedded") << false;
        QTest::newRow("PostgreSQL") << true;
    }
    // Collects the five feeds once, compares addresses, titles and times row by row, and then
    // collects them again to see that nothing is stored twice.
    void feedsAreCollectedWithTheirOwnTimes()
    {
        QFETCH(bool, pgsql);
        const auto server = tarvic::test::pgsqlTestServer();
        if (pgsql && server.isEmpty())
            QSKIP("TARVIC_TEST_PGSQL is not set (scripts/station.sh test starts a local server and sets it)");
        serveFeeds();
        const QString ofSite = u"WHERE url LIKE 'http://%1/%%'"_s.arg(m_site->host());
        if (pgsql) {
            writeConfigXml(m_station->configDir().globalFile(),
                           u"<config><global show_result=\"false\" savehtml=\"false\"/><usekeyword value=\"false\"/>"
                           "<database server=\"%1:%2\" dbname=\"%3\" username=\"%4\" password=\"%5\" selectdb=\"pgsql\" "
                           "accserver=\"\"/></config>"_s.arg(server.value(u"host"_s), server.value(u"port"_s, u"5432"_s),
                                                           server.value(u"dbname"_s), server.value(u"user"_s),
                                                           server.value(u"password"_s)));
            pgsqlColumn(u"DELETE FROM contents "_s + ofSite + u" RETURNING url"_s);
        }
        // Publication times come out in the machine's local time: here UTC+8, with no summer time.
        m_environment.insert(u"TZ"_s, u"CST-8"_s);
        // In a POSIX TZ value the sign is the reverse of the usual one, so CST-8 lies eight hours
        // east of UTC. The same shift is added to UTC here, which makes the result independent of
        // the time zone this test runs in.
        const auto localNow = [] {
            return QDateTime::currentDateTimeUtc().addSecs(8 * 3600).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        };
        const QString before = localNow();
        const QStringList once = {u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s};
        const auto [code, output] = collect(once);
        const QString after = localNow();
        QCOMPARE(code, 0);
        // The five links are two from the GBK feed, two from the Atom feed and one from the RSS
        // 1.0 feed. The malformed and the oversized feed are the two failures.
        QVERIFY2(output.contains(u"pages crawled: 3, pages failed: 2, links found: 5, rows stored: 5"_s), qPrintable(output));
        QVERIFY2(output.contains(u"坏源: fetch failed: 订阅源格式错误 (第"_s), qPrintable(output));
        QVERIFY2(output.contains(u"巨源: fetch failed"_s), qPrintable(output));

        QStringList rows;
        if (pgsql) {
            rows = pgsqlColumn(u"SELECT taskname || '|' || title || '|' || url || '|' || "
                               "to_char(thetime, 'YYYY-MM-DD HH24:MI:SS') FROM contents "_s
                               + ofSite + u" ORDER BY id"_s);
        } else {
            for (const auto &row : m_station->rows())
                rows.append(QStringList{row.at(u"taskname"_s), row.at(u"title"_s), row.at(u"url"_s),
                                        QString(row.at(u"thetime"_s)).replace(u'T', u' ')}.join(u'|'));
        }
        // The rows can come in any order, so they are sorted by character code, which puts 日报
        // before 省府 and 省府 before 部委. The expected list below is written in that order.
        rows.sort();
        const QString site = u"http://"_s + m_site->host();
        QCOMPARE(rows.size(), 5);
        // The undated item takes the time it was stored.
        const QStringList undatedRows = rows.filter(u"全省经济"_s);
        QCOMPARE(undatedRows.size(), 1);
        const QString undated = undatedRows.first();
        // Its time is different in every run, so it is checked by itself and taken out before the
        // exact comparison.
        rows.removeOne(undated);
        QVERIFY2(undated.startsWith(u"省府|全省经济&社会发展通报|%1/b.htm|"_s.arg(site)), qPrintable(undated));
        const QString stored = undated.section(u'|', 3);
        // The clock was read before and after the run in the same fixed format, so a comparison of
        // text gives the order in time.
        QVERIFY2(stored >= before && stored <= after, qPrintable(stored + u" not in "_s + before + u".."_s + after));
        // The times are all in UTC+8: 00:30 GMT becomes 08:30, 09:15+09:00 is 00:15 UTC and
        // becomes 08:15, and 23:00 UTC on the 13th becomes 07:00 on the 14th.
        QCOMPARE(rows, (QStringList{u"日报|日报评论员文章|%1/r1.htm|2026-12-14 10:00:00"_s.arg(site),
                                    u"省府|关于做好冬季安全生产工作的通告|%1/notice/1.htm|2026-12-14 08:30:00"_s.arg(site),
                                    u"部委|国务院办公厅通告|%1/b2.htm|2026-12-14 07:00:00"_s.arg(site),
                                    u"部委|国务院常务会议&部署|%1/news/2026/a.htm|2026-12-14 08:15:00"_s.arg(site)}));

        // Items seen before are refused by address as for any page.
        const auto [again, againOutput] = collect(once);
        QCOMPARE(again, 0);
        QVERIFY2(againOutput.contains(u"links found: 5, rows stored: 0"_s), qPrintable(againOutput));
        if (pgsql)
            pgsqlColumn(u"DELETE FROM contents "_s + ofSite + u" RETURNING url"_s);
    }

    // Three kinds of refusal, each with its own exit code, so that a calling script can tell a
    // wrong folder from a database problem and from a mistyped option.
    void refusesADirectoryWithoutConfigAndAnUnusableDatabase()
    {
        QTemporaryDir empty;
        const auto [noConfig, message] = collect({u"--dir"_s, empty.path(), u"--once"_s});
        QCOMPARE(noConfig, 2);
        QVERIFY2(message.contains(u"has no config folder"_s), qPrintable(message));

        // The database path leads through global.xml, which is a file and not a folder, so no
        // database can be created below it.
        writeConfigXml(m_station->configDir().globalFile(),
                       u"<config><global show_result=\"false\"/><usekeyword value=\"false\"/>"
                       "<database selectdb=\"access\" accserver=\"config/global.xml/x.db\"/></config>"_s);
        const auto [noDatabase, why] = collect({u"--dir"_s, m_station->path(), u"--once"_s});
        QCOMPARE(noDatabase, 3);
        QVERIFY2(why.contains(u"cannot open the database"_s), qPrintable(why));
        QVERIFY2(why.contains(u"): the database settings cannot be used"_s), qPrintable(why));

        // The station still has the unusable database here, so code 1 instead of 3 shows that the
        // options are checked first.
        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--pause-ms"_s, u"soon"_s}).first, 1);
        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--shard"_s, u"4/3"_s}).first, 1);
    }

    void rowsLostToTheDatabaseAreCountedAndEndWithTheirOwnCode()
    {
        // An empty task file makes the collector create the database and its tables without
        // storing any row, and the trigger below needs the table to exist.
        m_station->setTaskFile(QString());
        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--once"_s}).first, 0); // makes the database
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"trigger"_s);
            db.setDatabaseName(m_station->databaseFile());
            QVERIFY(db.open());
            // Stands in for an outage: every second link of a page is refused with a reason.
            QVERIFY(QSqlQuery(db).exec(u"CREATE TRIGGER refuse BEFORE INSERT ON contents WHEN NEW.url LIKE '%/b%' "
                                       u"BEGIN SELECT RAISE(ABORT, 'database is locked'); END"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"trigger"_s);
        m_station->setTaskFile(pages(3));
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s});
        // Lost rows end with 6, unlike a failed page, which leaves the code at 0.
        QCOMPARE(code, 6);
        // The a link of the page is stored and its b link refused. One refused row must not take
        // the other one with it.
        QVERIFY2(output.contains(u"页1: 2 links found, 1 rows stored, database failed: database is locked"_s), qPrintable(output));
        // Three pages with two links give 6 found, and the trigger refuses one on each page, which
        // leaves 3 stored and 3 failed.
        QVERIFY2(output.trimmed().endsWith(u"links found: 6, rows stored: 3, rows failed: 3"_s), qPrintable(output));

        // Seen again, the stored links are duplicates and the refused ones fail again.
        const auto [again, summary] = collect({u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s});
        // Duplicates are not failures, so only the three refused rows count, and they keep the
        // exit code at 6.
        QCOMPARE(again, 6);
        QVERIFY2(summary.trimmed().endsWith(u"rows stored: 0, rows failed: 3"_s), qPrintable(summary));
    }

    // A database file with garbage in the middle: refused before anything is written, with the
    // file's name, SQLite's reason and the ways to recover.
    void aDamagedDatabaseFileIsNeverWrittenInto()
    {
        m_station->setTaskFile(pages(3));
        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s}).first, 0);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"fill"_s);
            db.setDatabaseName(m_station->databaseFile());
            QVERIFY(db.open());
            QSqlQuery query(db);
            // One transaction for all 5000 rows, as a commit for each of them would make the test
            // very slow.
            QVERIFY(db.transaction());
            QVERIFY(query.prepare(u"INSERT INTO contents (url, title, thetime, topclass) VALUES (?, ?, '2024-05-13 10:00:00', '旧{+}页')"_s));
            for (int i = 0; i < 5000; ++i) {
                query.addBindValue(QString(u"http://old.example.cn/"_s + QString::number(i)));
                query.addBindValue(u"第%1号旧的通知"_s.arg(i));
                QVERIFY(query.exec());
            }
            QVERIFY(db.commit());
            // Releases the prepared statement, which would otherwise still belong to the
            // connection during the checkpoint and the removal.
            query = QSqlQuery();
            // Moves everything from the write-ahead log into the main file and empties the log.
            // Otherwise good copies of the damaged pages could still be read from the log, and the
            // file could be smaller than its content.
            QVERIFY(QSqlQuery(db).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"fill"_s);
        QFile file(m_station->databaseFile());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // With more than 256 KiB, the middle lies at least 128 KiB from either end, so the 64 KiB
        // of garbage touch neither the file header nor the end of the file.
        QVERIFY(file.size() > 256 * 1024);
        QVERIFY(file.seek(file.size() / 2));
        QCOMPARE(file.write(QByteArray(64 * 1024, 'Z')), 64 * 1024);
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Taken after the damage, so that the comparison at the end shows any byte the collector
        // writes.
        const QByteArray damaged = file.readAll();
        file.close();

        // Without new links a run might have nothing to insert, and an unchanged file would prove
        // little.
        m_station->setTaskFile(pages(4)); // one page with links not stored yet
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s});
        QCOMPARE(code, 3);
        QVERIFY2(output.contains(u"the database file "_s + QDir::toNativeSeparators(m_station->databaseFile()) + u" is damaged ("_s),
                 qPrintable(output));
        QVERIFY2(output.contains(u".recover"_s), qPrintable(output));
        // No summary at all means that the refusal came before the first page was crawled.
        QVERIFY(!output.contains(u"pages crawled"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == damaged);
    }

    // Starts with a password in clear text and asks for an unknown page, so the run ends with 4
    // and fetches nothing, yet the file must already be rewritten by then.
    void aPlainPasswordIsSealedAtStartUp()
    {
        m_station->setTaskFile(pages(1));
        writeConfigXml(m_station->configDir().globalFile(),
                       u"<config><global show_result=\"false\"/><usekeyword value=\"false\"/>"
                       "<database server=\"\" dbname=\"\" username=\"\" password=\"typed by hand\" selectdb=\"access\" "
                       "accserver=\"data/station.db\"/></config>"_s);
        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--page"_s, u"没有这页"_s}).first, 4);
        QFile global(m_station->configDir().globalFile());
        QVERIFY(global.open(QIODevice::ReadOnly));
        const QByteArray stored = global.readAll();
        // The prefix marks a sealed value. The check below also makes sure that the clear text
        // stands nowhere else in the file.
        QVERIFY2(stored.contains("password=\"sbx1:"), stored.constData());
        QVERIFY(!stored.contains("typed by hand"));
    }

    // With no room left on the disk, the start-up sealing keeps global.xml as it was instead of
    // leaving it empty, and says why.
    void aFullDiskAtStartUpKeepsTheSettings()
    {
        m_station->setTaskFile(pages(1));
        const QString global = m_station->configDir().globalFile();
        writeConfigXml(global, u"<config><global show_result=\"false\"/><usekeyword value=\"false\"/>"
                               "<database server=\"\" dbname=\"\" username=\"\" password=\"x\" selectdb=\"access\" "
                               "accserver=\"data/station.db\"/></config>"_s);
        QFile file(global);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        // A new home has no key yet, so sealing would have to write the key file as well as
        // global.xml.
        QTemporaryDir home;
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--page"_s, u"没有这页"_s}, home.path(), [] {
            // Writing past the size limit normally kills the process with SIGXFSZ. When the signal
            // is ignored, the write fails with EFBIG instead, which the collector can handle like
            // a full disk. Both the ignored signal and the limit survive the exec.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // With a soft limit of 0 no regular file can grow. Pipes are not affected, so the
            // messages of the collector still arrive here.
            limit.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        QVERIFY(code != 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QVERIFY2(output.contains(u"could not be sealed"_s) && output.contains(qt_error_string(EFBIG)), qPrintable(output));
        // The failed attempt must not leave a key file behind, not even an empty one.
        QVERIFY(!QFile::exists(home.filePath(u"tarvic-station/password.key"_s)));
    }

    // The database would only say that no password was supplied.
    void aSealedPasswordWithoutItsKeySaysWhereTheKeyWasLookedFor()
    {
        m_station->setTaskFile(pages(1));
        QTemporaryDir home;
        const QString key = home.filePath(u"tarvic-station/password.key"_s);
        // Sealed with a key at the very path where the collector will look, since the home passed
        // below is also its configuration folder. Removing the key then leaves a sealed value that
        // nothing can open.
        const QString sealed = tarvic::PasswordProtector(key).protect(u"secret"_s);
        QVERIFY(QFile::remove(key));
        writeConfigXml(m_station->configDir().globalFile(),
                       u"<config><global show_result=\"false\"/><usekeyword value=\"false\"/>"
                       "<database server=\"127.0.0.1:1\" dbname=\"d\" username=\"u\" password=\"%1\" selectdb=\"pgsql\"/>"
                       "</config>"_s.arg(sealed));
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--page"_s, u"没有这页"_s}, home.path());
        // Ends as a database that cannot be used, and the message names the full path of the
        // missing key.
        QCOMPARE(code, 3);
        QVERIFY2(output.contains(u"cannot be opened: the password key file "_s + key + u" is missing"_s), qPrintable(output));
    }

    void anUnreadableSettingsFileIsNamedWithItsLine()
    {
        m_station->setTaskFile(pages(1));
        const QString task = m_station->configDir().taskFile();
        QFile file(task);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        // Cuts off the end of the last closing tags, so the XML reader meets the end of the file
        // too early.
        file.resize(bytes.size() - 12); // cut short
        file.close();
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--once"_s});
        QCOMPARE(code, 5);
        QVERIFY2(output.contains(u"cannot read "_s + task + u":2: "_s), qPrintable(output));
        QVERIFY(!output.contains(u"pages crawled"_s));
        // A task file that can be read in part must not be used in part, so nothing was crawled or
        // stored.
        QVERIFY(m_station->rows().isEmpty());
    }

    // A database of the station from before the title index: the collector adds the index,
    // fills it beside the collection and says so; the integrity command tells its state.
    void titleIndexOfAnOlderDatabaseIsBuiltAndChecked()
    {
        {
            // The collector has not run in this station yet, and SQLite creates a missing file but
            // not a missing folder.
            QDir().mkpath(QFileInfo(m_station->databaseFile()).absolutePath());
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"older"_s);
            db.setDatabaseName(m_station->databaseFile());
            QVERIFY(db.open());
            QSqlQuery query(db);
            // The table as an older station has it, with no title index and none of the triggers
            // that keep one up to date.
            QVERIFY(query.exec(u"CREATE TABLE contents (id INTEGER PRIMARY KEY, url TEXT NOT NULL UNIQUE, title TEXT, "
                               u"befrom TEXT, weight INTEGER, thetime TEXT, taskname TEXT, outport INTEGER, "
                               u"becollect INTEGER NOT NULL DEFAULT 0, topclass TEXT NOT NULL DEFAULT '', editor TEXT)"_s));
            QVERIFY(db.transaction());
            QVERIFY(query.prepare(u"INSERT INTO contents (url, title, thetime, topclass) VALUES (?, ?, '2024-05-13 10:00:00', '旧{+}页')"_s));
            for (int i = 0; i < 30000; ++i) {
                query.addBindValue(QString(u"http://old.example.cn/"_s + QString::number(i)));
                query.addBindValue(u"第%1号旧的通知"_s.arg(i));
                QVERIFY(query.exec());
            }
            QVERIFY(db.commit());
            db.close();
        }
        QSqlDatabase::removeDatabase(u"older"_s);

        const auto [before, unfinished] = collect({u"--dir"_s, m_station->path(), u"--check-index"_s});
        // An index that is not finished is no disagreement, so the check reports the rows still
        // missing and ends with 0.
        QCOMPARE(before, 0);
        QVERIFY2(unfinished.contains(u"30000 older rows are still to be indexed"_s), qPrintable(unfinished));

        QProcess process;
        m_station->setTaskFile(pages(1));
        // Runs without --once, because the index is filled beside the collection and the process
        // must live until that is done.
        startCollector(process, {u"--dir"_s, m_station->path(), u"--pause-ms"_s, u"0"_s});
        QString output;
        QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromLocal8Bit(process.readAllStandardError()))
                                     .contains(u"title index: complete"_s),
                                 60000);
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        // The progress line names the total of 30000 older rows and tells that searches work
        // without the index in the meantime.
        QVERIFY2(output.contains(u" of 30000 (searches scan the titles until it is done)"_s), qPrintable(output));

        const auto [after, agrees] = collect({u"--dir"_s, m_station->path(), u"--check-index"_s});
        QCOMPARE(after, 0);
        QVERIFY2(agrees.trimmed() == u"the title index agrees with the rows"_s, qPrintable(agrees));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"damage"_s);
            db.setDatabaseName(m_station->databaseFile());
            QVERIFY(db.open());
            // Rows deleted behind the triggers' back stay in the index.
            QVERIFY(QSqlQuery(db).exec(u"DROP TRIGGER contents_title_index_delete"_s));
            // With the trigger gone, these ten rows leave the table but not the index, and that is
            // the difference the next check must find.
            QVERIFY(QSqlQuery(db).exec(u"DELETE FROM contents WHERE id <= 10"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"damage"_s);
        const auto [damaged, differs] = collect({u"--dir"_s, m_station->path(), u"--check-index"_s});
        QCOMPARE(damaged, 7);
        QVERIFY2(differs.contains(u"differs from the rows"_s), qPrintable(differs));
    }
};

// The guiless variant creates only a QCoreApplication, so the tests run without a display. The moc
// file is included after it because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestCollector)
#include "tst_collector.moc"
