/*
 * Drives a whole main window, with fakes and a local web site around it, to check how page health
 * kept in the content store reaches the screen. Each test first writes passes into the store and
 * closes it, then builds the window, whose monitor reads them, and compares the tree marks, the
 * status button and the report window. Report filters are chosen by index: 1 abnormal, 2 failed, 3
 * no links, 4 stalled, while 0 brings back the normal pages.
 */
#include "tests/collection/localsite.h"
#include "tests/collection/sitepages.h"
#include "core/store/contentstore.h"
#include "gui/mainwindow/cvorndlg.h"
#include "gui/tree/cxtreectrl.h"
#include "gui/common/filechooser.h"
#include "guifixture.h"
#include "gui/health/healthreportmodel.h"
#include "core/health/healthstore.h"
#include "gui/health/healthtreemarks.h"
#include "gui/health/sourcehealthmonitor.h"
#include "gui/health/sourcehealthwindow.h"

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// Stands in for the file dialog: keeps the suggested name for the test to check and returns the
// path set beforehand, so an export runs without a user.
class SaveChooser : public FileChooser {
public:
    QString saveFileName(QWidget *, const FileRequest &request) override
    {
        asked.append(request.defaultName);
        return answer;
    }
    QString answer;
    QStringList asked;
};

QTreeWidgetItem *itemNamed(CXTreeCtrl &tree, const QString &name)
{
    QTreeWidgetItem *item = tree.firstItemNamed(name);
    // Aborts instead of using a QTest check, because those expand to a plain return, which a
    // function with a result cannot use.
    if (!item)
        qFatal("no tree item %s", qPrintable(name));
    return item;
}

} // namespace

class TestHealthWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<StationDir> m_station;
    std::unique_ptr<LocalSite> m_site;
    FakePrompts m_prompts;
    FakeProcesses m_processes;
    FakeBrowser m_browser;
    FakeDatabase m_database;
    SaveChooser m_files;

    // Passes of a page as a crawl job records them: "F" a failed fetch, a number the links found.
    void record(const QString &name, const QString &path, const QStringList &passes)
    {
        // The store is local to this call, so it is gone before makeWindow() runs. A check that
        // fails here leaves just this helper: the calling test is marked failed but runs on.
        ContentStore store(ConfigDir(m_station->programDir()), PasswordProtector(m_station->programDir() + u"key/user.key"_s));
        QVERIFY2(store.open(), qPrintable(store.lastError()));
        SourceHealthStore health(store);
        // Passes lie an hour apart and end an hour ago: for 20, F, F the first is three hours
        // back, then two, then one, so none lies in the future.
        QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-3600 * passes.size());
        for (const QString &pass : passes) {
            // "F" becomes a failed pass without links, while "0" is a fetched pass that found
            // none, which the window shows as a different state.
            const bool fetched = pass != u"F"_s;
            QVERIFY(health.recordPass(name, m_site->url(path),
                                      PassOutcome{at, fetched, fetched ? u"200"_s : u"没有找到网页 [Not Found]"_s,
                                                  fetched ? pass.toInt() : 0, fetched ? 1 : 0}));
            at = at.addSecs(3600);
        }
    }

    std::unique_ptr<CvornDlg> makeWindow()
    {
        StationServices services = m_station->services(m_prompts, m_processes, m_browser, m_database);
        services.files = &m_files;
        auto window = std::make_unique<CvornDlg>(services);
        // The spy exists before initDialog(), and its wait() counts only signals that come after
        // it is called, so the first reading has to end in the event loop, not inside
        // initDialog().
        QSignalSpy read(window->healthMonitor(), &SourceHealthMonitor::refreshed);
        window->initDialog();
        window->show();
        if (!read.wait(10000))
            qFatal("no source health reading");
        return window;
    }

private slots:
    void init()
    {
        m_station = std::make_unique<StationDir>();
        m_station->writeDefaults();
        m_site = std::make_unique<LocalSite>();
        m_site->set(u"/ok.htm"_s, page(utf8Page({{u"a.htm"_s, u"关于做好重点工作的通知第一号文件"_s}})));
        // The pages sit at two depths, with 北京 below 地方 below 新闻, so counts have to climb through
        // nested categories. 空类 stays empty to show a category with nothing to count.
        m_station->writeConfig(u"task.xml"_s,
                               u"<config name=\"所有监控页面\"><node0 name=\"新闻\" data=\"no\">"
                               "<node1 name=\"国内\" data=\"yes\" value=\"%1\"/>"
                               "<node1 name=\"国际\" data=\"yes\" value=\"%2\"/>"
                               "<node1 name=\"地方\" data=\"no\"><node2 name=\"北京\" data=\"yes\" value=\"%3\"/></node1>"
                               "</node0><node0 name=\"空类\" data=\"no\"/></config>"_s.arg(
                                   m_site->url(u"/gone.htm"_s), m_site->url(u"/ok.htm"_s), m_site->url(u"/list.htm"_s)));
        m_prompts = FakePrompts();
        m_files = SaveChooser();
    }

    // The tree marks flagged pages and counts them on their categories; the status field counts
    // them and opens the report, which filters, sorts and exports them.
    void flaggedPagesShowInTheTreeStatusAndReport()
    {
        // 国内 ends on two failures in a row, 国际 keeps a low but steady count, and 北京 drops from 20
        // links to none.
        record(u"国内"_s, u"/gone.htm"_s, {u"20"_s, u"F"_s, u"F"_s});
        record(u"国际"_s, u"/ok.htm"_s, {u"1"_s, u"1"_s});
        record(u"北京"_s, u"/list.htm"_s, {u"20"_s, u"20"_s, u"20"_s, u"20"_s, u"20"_s, u"0"_s});
        auto window = makeWindow();
        CXTreeCtrl &tree = *window->tree();

        QCOMPARE(treeHealthMark(itemNamed(tree, u"国内"_s)), u"失败"_s);
        QVERIFY2(itemNamed(tree, u"国内"_s)->toolTip(0).contains(u"连续2次失败：没有找到网页 [Not Found]"_s),
                 qPrintable(itemNamed(tree, u"国内"_s)->toolTip(0)));
        QCOMPARE(treeHealthMark(itemNamed(tree, u"北京"_s)), u"无链接"_s);
        QCOMPARE(treeHealthMark(itemNamed(tree, u"国际"_s)), QString());
        // 新闻 counts 国内 directly and 北京 through 地方, which makes 2; 地方 has just 北京, which makes 1.
        QCOMPARE(treeHealthMark(itemNamed(tree, u"新闻"_s)), u"2"_s);
        QCOMPARE(treeHealthMark(itemNamed(tree, u"地方"_s)), u"1"_s);
        QCOMPARE(treeHealthMark(tree.rootItem()), u"2"_s);
        QCOMPARE(treeHealthMark(itemNamed(tree, u"空类"_s)), QString());
        QVERIFY(itemNamed(tree, u"新闻"_s)->toolTip(0).startsWith(u"2个监控页异常："_s));

        auto *status = window->findChild<QPushButton *>(u"healthStatus"_s);
        QVERIFY(status && status->isVisible());
        QCOMPARE(status->text(), u"源健康：2个异常"_s);
        QAction *menuEntry = window->findChild<QAction *>(u"sourceHealth"_s);
        QVERIFY(menuEntry && menuEntry->text() == u"源健康(&H)"_s);

        QTest::mouseClick(status, Qt::LeftButton);
        SourceHealthWindow *report = window->healthMonitor()->reportWindow();
        QVERIFY(report && report->isVisible());
        QTableView *table = report->table();
        QCOMPARE(table->model()->rowCount(), 3);
        // Sorted by state, the most pressing first.
        QCOMPARE(table->model()->index(0, HealthReportModel::State).data().toString(), u"失败"_s);
        QCOMPARE(table->model()->index(0, HealthReportModel::Name).data().toString(), u"国内"_s);
        QCOMPARE(table->model()->index(2, HealthReportModel::Name).data().toString(), u"国际"_s);
        // 国际 comes first by its last count of 1: the others once had 20 links but ended on a
        // failure and on 0.
        table->sortByColumn(HealthReportModel::Links, Qt::DescendingOrder);
        QCOMPARE(table->model()->index(0, HealthReportModel::Name).data().toString(), u"国际"_s);
        QCOMPARE(table->model()->index(0, HealthReportModel::Links).data(HealthReportModel::HistoryRole).value<QList<int>>(),
                 (QList<int>{1, 1}));

        report->selectFilter(1); // 异常
        QCOMPARE(table->model()->rowCount(), 2);
        report->selectFilter(3); // 无链接
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, HealthReportModel::Name).data().toString(), u"北京"_s);
        QVERIFY(!report->grab().isNull()); // the sparkline paints

        QTemporaryDir out;
        m_files.answer = out.filePath(u"health.csv"_s);
        report->selectFilter(1);
        QVERIFY(report->exportCsv());
        QCOMPARE(m_files.asked, QStringList{u"源健康.csv"_s});
        QFile csv(m_files.answer);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3); // the header and the two rows shown
        // value(0) gives an empty string when no row names 国内, so the check fails without reading
        // past the list. The 2 matches its two failed passes.
        QVERIFY(lines.filter(u"国内,"_s).value(0).contains(u",失败,2,"_s));

        // The folder does not exist, so the file cannot be created. The export before it gave no
        // message, hence exactly one now.
        m_files.answer = out.filePath(u"no/such/folder/health.csv"_s);
        QVERIFY(!report->exportCsv());
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY(m_prompts.messages.first().startsWith(u"保存失败!"_s));
    }

    // The stall days are set in the report and kept in global.xml; a page without a new row for
    // that long is 停滞 at once. A global.xml without the element is not changed.
    void stallDaysAreSetInTheReport()
    {
        {
            ContentStore store(ConfigDir(m_station->programDir()), PasswordProtector(m_station->programDir() + u"key/user.key"_s));
            QVERIFY(store.open());
            const QDateTime now = QDateTime::currentDateTimeUtc();
            SourceHealthStore health(store);
            // The last new row is four days old; the pass of today found its link but brought no
            // new row. Four days lie between the two limits used below: not stalled at 7, stalled
            // at 3.
            QVERIFY(health.recordPass(u"国际"_s, m_site->url(u"/ok.htm"_s), PassOutcome{now.addDays(-4), true, u"200"_s, 1, 1}));
            QVERIFY(health.recordPass(u"国际"_s, m_site->url(u"/ok.htm"_s), PassOutcome{now, true, u"200"_s, 1, 0}));
        }
        auto window = makeWindow();
        window->healthMonitor()->openReport();
        SourceHealthWindow *report = window->healthMonitor()->reportWindow();
        auto *days = report->findChild<QSpinBox *>(u"healthStallDays"_s);
        QCOMPARE(days->value(), 7);
        const QString before = m_station->readConfig(u"global.xml"_s);
        // Without the health element the change is refused: the file keeps its text and the box
        // shows 7 again, not the 3 that was not kept.
        QVERIFY(!report->setStallDays(3));
        QCOMPARE(m_prompts.messages, QStringList{u"保存配置文件失败，请重试！"_s});
        QCOMPARE(m_station->readConfig(u"global.xml"_s), before);
        QCOMPARE(days->value(), 7);

        const QString body = before.mid(before.indexOf(u"<config"_s));
        m_station->writeConfig(u"global.xml"_s, QString(body).replace(u"</config>"_s, u"<health stalldays=\"7\"/></config>"_s));
        // The filter is set before the limit changes, so the row must turn up in a list that is
        // already shown.
        report->selectFilter(4); // 停滞
        QCOMPARE(report->table()->model()->rowCount(), 0);
        QVERIFY(report->setStallDays(3));
        QVERIFY(m_station->readConfig(u"global.xml"_s).contains(u"<health stalldays=\"3\"/>"_s));
        // The new state arrives through the event loop, so the row is polled for. The tree is then
        // checked without a wait and must be marked by that time.
        QTRY_COMPARE_WITH_TIMEOUT(report->table()->model()->rowCount(), 1, 10000);
        QCOMPARE(report->table()->model()->index(0, HealthReportModel::Name).data().toString(), u"国际"_s);
        QCOMPARE(treeHealthMark(itemNamed(*window->tree(), u"国际"_s)), u"停滞"_s);
    }

    // 立即重试 fetches the selected page at once; once it works again its mark and state go.
    void retryClearsAPageThatWorksAgain()
    {
        record(u"国内"_s, u"/gone.htm"_s, {u"3"_s, u"F"_s, u"F"_s});
        auto window = makeWindow();
        CXTreeCtrl &tree = *window->tree();
        QCOMPARE(treeHealthMark(itemNamed(tree, u"国内"_s)), u"失败"_s);

        m_site->set(u"/gone.htm"_s, page(utf8Page({{u"b.htm"_s, u"全省经济运行情况通报第一季度数据"_s}})));
        window->healthMonitor()->openReport();
        SourceHealthWindow *report = window->healthMonitor()->reportWindow();
        report->selectFilter(2); // 失败
        QCOMPARE(report->table()->model()->rowCount(), 1);
        report->table()->selectRow(0);
        QCOMPARE(report->selectedNames(), QStringList{u"国内"_s});
        auto *retry = report->findChild<QPushButton *>(u"healthRetry"_s);
        QVERIFY(retry->isEnabled());
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(treeHealthMark(itemNamed(tree, u"国内"_s)), QString(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(report->table()->model()->rowCount(), 0, 5000);
        // Exactly one request: opening the window and reading the store do not fetch the page, the
        // retry does.
        QCOMPARE(m_site->requests(u"/gone.htm"_s), 1);
        QCOMPARE(window->findChild<QPushButton *>(u"healthStatus"_s)->text(), u"源健康：正常"_s);
        report->selectFilter(0);
        // match() searches the column of its start index, so the names have to stand in column 0.
        // Without a hit, value(0) is an invalid index with empty data, and the comparison fails
        // without a crash.
        const QModelIndex state = report->table()->model()->match(report->table()->model()->index(0, 0), Qt::DisplayRole,
                                                                  u"国内"_s).value(0).siblingAtColumn(HealthReportModel::State);
        QCOMPARE(state.data().toString(), u"正常"_s);
    }
};

QTEST_MAIN(TestHealthWindow)
#include "tst_healthwindow.moc"
