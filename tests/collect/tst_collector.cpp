#include "localsite.h"
#include "sitepages.h"
#include "stationfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic::testing;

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
    // Runs the collector to its end; the exit code and what it wrote (stderr, then stdout).
    std::pair<int, QString> collect(const QStringList &arguments)
    {
        QProcess process;
        startCollector(process, arguments);
        if (!process.waitForFinished(120000))
            return {-1, u"did not finish"_s};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
                QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput())};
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
        QVERIFY2(output.trimmed().endsWith(u"links found: 4, rows stored: 4"_s), qPrintable(output));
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

        QCOMPARE(collect({u"--dir"_s, m_station->path(), u"--pause-ms"_s, u"soon"_s}).first, 1);
    }

    // A database of the station from before the title index: the collector adds the index,
    // fills it beside the collection and says so; the integrity command tells its state.
    void titleIndexOfAnOlderDatabaseIsBuiltAndChecked()
    {
        {
            QDir().mkpath(QFileInfo(m_station->databaseFile()).absolutePath());
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"older"_s);
            db.setDatabaseName(m_station->databaseFile());
            QVERIFY(db.open());
            QSqlQuery query(db);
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
        QCOMPARE(before, 0);
        QVERIFY2(unfinished.contains(u"30000 older rows are still to be indexed"_s), qPrintable(unfinished));

        QProcess process;
        m_station->setTaskFile(pages(1));
        startCollector(process, {u"--dir"_s, m_station->path(), u"--pause-ms"_s, u"0"_s});
        QString output;
        QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromLocal8Bit(process.readAllStandardError()))
                                     .contains(u"title index: complete"_s),
                                 60000);
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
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
            QVERIFY(QSqlQuery(db).exec(u"DELETE FROM contents WHERE id <= 10"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"damage"_s);
        const auto [damaged, differs] = collect({u"--dir"_s, m_station->path(), u"--check-index"_s});
        QCOMPARE(damaged, 5);
        QVERIFY2(differs.contains(u"differs from the rows"_s), qPrintable(differs));
    }
};

QTEST_GUILESS_MAIN(TestCollector)
#include "tst_collector.moc"
