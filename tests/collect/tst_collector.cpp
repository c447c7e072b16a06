#include "localsite.h"
#include "sitepages.h"
#include "stationfixture.h"

#include <QProcess>
#include <QTest>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic::testing;

namespace {

// Whether the signal waits to be delivered to the process (its pending masks in /proc).
bool signalPending(pid_t pid, int signal)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const quint64 bit = quint64(1) << (signal - 1);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) {
            if (line.mid(7).trimmed().toULongLong(nullptr, 16) & bit)
                return true;
        }
    }
    return false;
}

} // namespace

class TestCollector : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Station> m_station;
    std::unique_ptr<LocalSite> m_site;
    QTemporaryDir m_home;

    void startCollector(QProcess &process, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, m_home.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TARVIC_COLLECT_PATH), arguments);
        QVERIFY(process.waitForStarted());
    }
    // Runs the collector to its end; the exit code and what it wrote on stderr.
    std::pair<int, QString> collect(const QStringList &arguments)
    {
        QProcess process;
        startCollector(process, arguments);
        if (!process.waitForFinished(120000))
            return {-1, u"did not finish"_s};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
                QString::fromLocal8Bit(process.readAllStandardError())};
    }
    QString pages(int count)
    {
        QString tree = u"<node0 name=\"站点\" data=\"no\">"_s;
        for (int i = 0; i < count; ++i) {
            const QString path = u"/list%1.htm"_s.arg(i);
            m_site->set(path, page(utf8Page({{u"a%1.htm"_s.arg(i), u"第%1号关于做好重点工作的通知"_s.arg(i)},
                                             {u"b%1.htm"_s.arg(i), u"第%1号全省经济运行情况通报"_s.arg(i)}})));
            tree += u"<node1 name=\"页%1\" data=\"yes\" value=\"%2\" cycle=\"30\" editor=\"编辑\"/>"_s.arg(i).arg(m_site->url(path));
        }
        return tree + u"<node1 name=\"坏页\" data=\"yes\" value=\"%1\"/></node0>"_s.arg(m_site->url(u"/gone.htm"_s));
    }

private slots:
    void init()
    {
        m_station = std::make_unique<Station>();
        m_site = std::make_unique<LocalSite>();
    }

    void oncePassCollectsEveryPageAndSummarises()
    {
        m_station->setTaskFile(pages(30));
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s});
        QCOMPARE(code, 0);
        QVERIFY2(output.contains(u"pages crawled: 30, pages failed: 1, links found: 60, rows stored: 60"_s), qPrintable(output));
        QVERIFY2(output.contains(u"坏页: fetch failed"_s), qPrintable(output));
        QCOMPARE(m_station->rows().size(), 60);
        QCOMPARE(m_station->rows(u"WHERE taskname = '页7'"_s).size(), 2);
    }

    void scanOfOnePageStoresItAlone()
    {
        m_station->setTaskFile(pages(3));
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--page"_s, u"页1"_s});
        QCOMPARE(code, 0);
        const auto rows = m_station->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].at(u"befrom"_s), u"http://"_s + m_site->host());
        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--page"_s, u"没有这页"_s}).first, 4);
    }

    void periodicRunEndsCleanlyOnSigterm()
    {
        m_station->setTaskFile(pages(2));
        QProcess process;
        startCollector(process, {u"--dir"_s, m_station->path(), u"--pause-ms"_s, u"0"_s});
        // The first tick comes at once: both pages are due (no lasttime).
        QTRY_COMPARE_WITH_TIMEOUT(m_station->rows().size(), 4, 60000);
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString output = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(output.contains(u"stopped by signal"_s), qPrintable(output));
        QVERIFY2(output.trimmed().endsWith(u"links found: 4, rows stored: 4, rows failed: 0"_s), qPrintable(output));
    }

    void repeatedStopSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("graceful");
        QTest::newRow("SIGTERM twice, as timeout and a group kill send it") << int(SIGTERM) << true;
        QTest::newRow("a second Ctrl-C ends at once") << int(SIGINT) << false;
    }
    void repeatedStopSignals()
    {
        QFETCH(int, signal);
        QFETCH(bool, graceful);
        // A page that never answers keeps its job busy until the stop reaches the fetch.
        m_site->set(u"/held.htm"_s, SiteAnswer{200, "text/html", {}, {}, 0, true});
        m_station->setTaskFile(u"<node0 name=\"慢页\" data=\"yes\" value=\"%1\"/>"_s.arg(m_site->url(u"/held.htm"_s)));
        QProcess process;
        startCollector(process, {u"--dir"_s, m_station->path(), u"--pause-ms"_s, u"0"_s});
        QTRY_COMPARE_WITH_TIMEOUT(m_site->requests(u"/held.htm"_s), 1, 30000);
        const pid_t pid = pid_t(process.processId());
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid, signal), 0);
        // The second signal goes once the first has been taken, or the kernel would merge them.
        QTRY_VERIFY_WITH_TIMEOUT(!signalPending(pid, signal), 5000);
        QVERIFY2(process.state() == QProcess::Running, "the collector ended before the second signal");
        QCOMPARE(::kill(pid, signal), 0);
        QVERIFY(process.waitForFinished(30000));
        const QString output = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitStatus() == QProcess::NormalExit, graceful);
        if (graceful) {
            QCOMPARE(process.exitCode(), 0);
            QVERIFY2(output.contains(u"stopped by signal"_s), qPrintable(output));
            QVERIFY2(output.trimmed().endsWith(u"rows failed: 0"_s), qPrintable(output));
        }
    }

    void refusesADirectoryWithoutConfigAndAnUnusableDatabase()
    {
        QTemporaryDir empty;
        const auto [noConfig, message] = collect({u"--dir"_s, empty.path(), u"--once"_s});
        QCOMPARE(noConfig, 2);
        QVERIFY2(message.contains(u"has no config folder"_s), qPrintable(message));

        writeConfigXml(m_station->configDir().globalFile(),
                       u"<config><global show_result=\"false\"/><usekeyword value=\"false\"/>"
                       "<database selectdb=\"access\" accserver=\"config/global.xml/x.db\"/></config>"_s);
        const auto [noDatabase, why] = collect({u"--dir"_s, m_station->path(), u"--once"_s});
        QCOMPARE(noDatabase, 3);
        QVERIFY2(why.contains(u"cannot open the database"_s), qPrintable(why));
        QVERIFY2(why.contains(u"): the database settings cannot be used"_s), qPrintable(why));

        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--pause-ms"_s, u"soon"_s}).first, 1);
    }

    void rowsLostToTheDatabaseAreCountedAndEndWithTheirOwnCode()
    {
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
        QCOMPARE(code, 6);
        QVERIFY2(output.contains(u"页1: 2 links found, 1 rows stored, database failed: database is locked"_s), qPrintable(output));
        QVERIFY2(output.trimmed().endsWith(u"links found: 6, rows stored: 3, rows failed: 3"_s), qPrintable(output));

        // Seen again, the stored links are duplicates and the refused ones fail again.
        const auto [again, summary] = collect({u"--dir"_s, m_station->path(), u"--once"_s, u"--pause-ms"_s, u"0"_s});
        QCOMPARE(again, 6);
        QVERIFY2(summary.trimmed().endsWith(u"rows stored: 0, rows failed: 3"_s), qPrintable(summary));
    }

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
        QVERIFY2(stored.contains("password=\"sbx1:"), stored.constData());
        QVERIFY(!stored.contains("typed by hand"));
    }

    void anUnreadableSettingsFileIsNamedWithItsLine()
    {
        m_station->setTaskFile(pages(1));
        const QString task = m_station->configDir().taskFile();
        QFile file(task);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        file.resize(bytes.size() - 12); // cut short
        file.close();
        const auto [code, output] = collect({u"--dir"_s, m_station->path(), u"--once"_s});
        QCOMPARE(code, 5);
        QVERIFY2(output.contains(u"cannot read "_s + task + u":2: "_s), qPrintable(output));
        QVERIFY(!output.contains(u"pages crawled"_s));
        QVERIFY(m_station->rows().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCollector)
#include "tst_collector.moc"
