/*
 * Tests article search and export from both sides: the quelm program run as a separate process
 * with command-line options, and its window driven inside the test. A station is filled with a
 * known set of articles, so row counts and order can be worked out by hand. Headless tests check
 * the exit code, the output and the exported file, read back by independent CSV and XLSX readers.
 * The window test follows one search through paging, sorting, marking, handing over to documents
 * and export, each step building on the state the one before left.
 */
#include "core/store/alertmarks.h"
#include "gui/results/articlecommands.h"
#include "gui/results/browseropener.h"
#include "core/alerts/keywordlistwatch.h"
#include "gui/common/filechooser.h"
#include "quelm/quelmwindow.h"
#include "quelm/resultexport.h"
#include "quelm/resultmodel.h"
#include "quelm/searchbackend.h"
#include "tests/common/screenshot.h"
#include "tests/store/storefixture.h"

#include <QAction>
#include <QJsonArray>
#include <QLineEdit>
#include <QStatusBar>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;
using tarvic::testing::saveScreenshot;

namespace {

// The exit code stays -1 when the program does not finish or crashes, so it cannot be mistaken for
// a code the program returned.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Run as the operator whose key sealed the station's database password.
Run runQuelm(const Station &station, const QStringList &arguments)
{
    const QString programDir = station.configDir().programDir();
    // XDG_CONFIG_HOME is pointed at the xdg folder below, so the program finds this key and not
    // that of the user running the tests.
    const QString keyFolder = programDir + u"/xdg/tarvic-station"_s;
    QDir().mkpath(keyFolder);
    // QFile::copy() does not overwrite, so a second run for the same station keeps the copy made
    // by the first.
    QFile::copy(station.protector().keyFile(), keyFolder + u"/password.key"_s);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, programDir + u"/xdg"_s);
    process.setProcessEnvironment(environment);
    // Relative export names such as x.csv therefore land in the program folder, where the error
    // tests look for them.
    process.setWorkingDirectory(programDir);
    process.start(QStringLiteral(QUELM_PROGRAM), arguments);
    Run run;
    // After two minutes the default Run is returned, with exit code -1 and no output; the QProcess
    // destructor then kills the program.
    if (!process.waitForFinished(120000))
        return run;
    // exitCode() means nothing after a crash, so the exit status is asked first.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Trimming comes first, because the text after a final line break would be an empty last line.
QString lastLine(const QString &text) { return text.trimmed().section(u'\n', -1); }

// RFC 4180 as spreadsheet programs read it: quoted fields may hold commas, quotes and line breaks.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside a quoted field is one literal quote, and the second is
            // skipped: "a""b" reads as a"b. This has to be tested before the single quote below,
            // which closes the field.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field.append(u'"');
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field.append(c);
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row.append(field);
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            // Only CR LF outside quotes ends a row. A lone CR or LF is kept in the field, so an
            // export with other line ends would show up as a wrong row count.
            row.append(field);
            field.clear();
            rows.append(row);
            row.clear();
            ++i;
        } else {
            field.append(c);
        }
    }
    // Catches a last row that has no line end. A file ending in CR LF leaves both empty here and
    // gains no extra row.
    if (!field.isEmpty() || !row.isEmpty())
        rows.append(row + QStringList{field});
    return rows;
}

// The Python script prints each sheet row as one JSON array on its own line. Any failure gives an
// empty list, which the row counts in the tests then reject.
QList<QStringList> readXlsx(const QString &file)
{
    QList<QStringList> rows;
    QProcess python;
    python.start(u"python3"_s, {QStringLiteral(READ_XLSX), file});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << "python3 could not read" << file << python.readAllStandardError();
        return rows;
    }
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        // Splitting after the final line break leaves an empty last piece, which is no row.
        if (line.isEmpty())
            continue;
        QStringList cells;
        // toString() gives an empty text for a JSON value that is not a string, so numbers would
        // not come through as text.
        for (const QJsonValue &cell : QJsonDocument::fromJson(line).array())
            cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}

QList<QStringList> readExport(const QString &file)
{
    if (file.endsWith(u".xlsx"_s))
        return readXlsx(file);
    QFile csv(file);
    if (!csv.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = csv.readAll();
    // The CSV export must start with the UTF-8 byte order mark. Without it the result is one row
    // naming the problem, so a failed comparison shows the reason.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return {{u"no byte order mark"_s}};
    return parseCsv(QString::fromUtf8(bytes.mid(3)));
}

// Records the address and reports success without opening anything.
class NoBrowser final : public BrowserOpener {
public:
    bool open(const QString &address) override
    {
        opened.append(address);
        return true;
    }
    bool openLocalFile(const QString &) override { return true; }
    QStringList opened;
};

// Takes the place of the document dialogs: it keeps what it was given and returns at once, where a
// real dialog would wait for a user.
class RecordingDocumentDialogs final : public DocumentDialogs {
public:
    bool run(Kind kind, const ArticleSelection &selection, QWidget *) override
    {
        kinds.append(kind);
        selections.append(selection);
        return true;
    }
    QList<Kind> kinds;
    QList<ArticleSelection> selections;
};

} // namespace

class TestQuelm : public QObject {
    Q_OBJECT

private:
    Stations m_stations;

    // 650 rows of the page 政务{+}财经{+}甲, the newest first in id and time, and a few others.
    static void fill(ContentStore &store)
    {
        // Row n is stamped n minutes after midnight, so row 1 has 00:01 and row 650 has 10:50 on
        // the same day. 650 rows are also enough to pass the 500 at which an export first reports
        // progress.
        for (int n = 1; n <= 650; ++n) {
            ContentRecord r = record(u"http://a.example.cn/"_s + QString::number(n),
                                     u"财经新闻 第"_s + QString::number(n) + u"条"_s, u"政务{+}财经{+}甲"_s,
                                     QDateTime(QDate(2026, 3, 1), QTime(0, 0)).addSecs(n * 60).toString(u"yyyy-MM-dd HH:mm:ss"_s));
            QCOMPARE(store.insert(r), InsertResult::Stored);
        }
        // The commas and quotes in the title and address force quoting in the CSV file. Its date,
        // four days later, puts it ahead of the 650 rows when the newest come first.
        ContentRecord tricky = record(u"http://b.example.cn/x?a=1,b=2"_s, u"他说\"增长, 50%\"，新闻"_s,
                                      u"政务{+}乙"_s, u"2026-03-05 08:00:00"_s);
        tricky.befrom = u"b.example.cn"_s;
        QCOMPARE(store.insert(tricky), InsertResult::Stored);
        // The one title with 体育, which the search "新闻 -体育" has to leave out. It is the newest row
        // of all.
        QCOMPARE(store.insert(record(u"http://c.example.cn/1"_s, u"体育新闻"_s, u"体育{+}丙"_s, u"2026-03-05 09:00:00"_s)),
                 InsertResult::Stored);
    }

private slots:
    void initTestCase() { warnWhenPgsqlIsSkipped(); }

    // The whole result, not a first page of it, read back from the file in the search's order.
    void headlessExport_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("suffix");
        // Each engine is paired with both file kinds, so the two formats face the same
        // expectations.
        for (const QString &engine : engines())
            for (const QString &suffix : {u"csv"_s, u"xlsx"_s})
                QTest::addRow("%s %s", qPrintable(engine), qPrintable(suffix)) << engine << suffix;
    }
    void headlessExport()
    {
        QFETCH(QString, suffix);
        TARVIC_STATION(st);
        fill(*st->store());
        const QString dir = st->configDir().programDir();

        const QString file = dir + u"/结果."_s + suffix;
        Run run = runQuelm(*st, {u"--query"_s, u"新闻 -体育"_s, u"--export"_s, file});
        QCOMPARE(run.exitCode, 0);
        // 650 numbered rows and the one with quotes; the 体育 row is excluded. The file has one row
        // more, its header.
        QCOMPARE(lastLine(run.out), u"rows: 651"_s);
        QList<QStringList> rows = readExport(file);
        QCOMPARE(rows.size(), 652);
        QCOMPARE(rows.first(), (QStringList{u"标题"_s, u"网址"_s, u"来源"_s, u"时间"_s, u"监控页"_s, u"状态"_s}));
        // The page column holds just the last part of the class path, 乙 of 政务{+}乙.
        QCOMPARE(rows.at(1), (QStringList{u"他说\"增长, 50%\"，新闻"_s, u"http://b.example.cn/x?a=1,b=2"_s,
                                          u"b.example.cn"_s, u"2026-03-05 08:00:00"_s, u"乙"_s, u"未读"_s}));
        QCOMPARE(rows.at(2).at(0), u"财经新闻 第650条"_s);
        QCOMPARE(rows.last().at(0), u"财经新闻 第1条"_s);

        // The filters of the command line, and a file replaced by the next export.
        run = runQuelm(*st, {u"--query"_s, u"第1 OR 第2"_s, u"--class"_s, u"政务/财经"_s, u"--site"_s,
                             u"news.example.cn"_s, u"--from"_s, u"2026-03-01"_s, u"--to"_s, u"2026-03-01"_s,
                             u"--unread"_s, u"--export"_s, file});
        QCOMPARE(run.exitCode, 0);
        // Rows 1 to 650 are stamped a minute apart from 00:01 on the 1st: 1439 minutes fit in the
        // day, so every row; of those, the titles with 第1 or 第2: 1, 2, 10-29, 100-299.
        QCOMPARE(lastLine(run.out), u"rows: 222"_s);
        rows = readExport(file);
        // The header and 222 rows. The file held 652 rows before, so nothing of the first export
        // may be left in it.
        QCOMPARE(rows.size(), 223);
    }

    // Positions in the messages count characters from 1: in 新闻 "财经 the quote is the 4th, after two
    // characters and a space, and in 新闻 OR the operator starts at the 4th too.
    void headlessErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unclosed quote") << QStringList{u"--query"_s, u"新闻 \"财经"_s, u"--export"_s, u"x.csv"_s}
                                        << 1 << u"第 4 个字符：引号没有闭合"_s;
        QTest::newRow("OR at the end") << QStringList{u"--query"_s, u"新闻 OR"_s, u"--export"_s, u"x.xlsx"_s}
                                       << 1 << u"第 4 个字符"_s;
        QTest::newRow("bad date") << QStringList{u"--query"_s, u"新闻"_s, u"--from"_s, u"2026-13-01"_s,
                                                 u"--export"_s, u"x.csv"_s}
                                  << 1 << u"--from"_s;
        QTest::newRow("other file kind") << QStringList{u"--query"_s, u"新闻"_s, u"--export"_s, u"x.txt"_s} << 1
                                         << u".csv or .xlsx"_s;
        QTest::newRow("unknown option") << QStringList{u"--qurey"_s, u"新闻"_s, u"--export"_s, u"x.csv"_s} << 1
                                        << u"--qurey"_s;
    }
    void headlessErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        Station st(m_stations.uniquePath(u"errors"_s), SqlDialect::Kind::Sqlite);
        const QString dir = st.configDir().programDir();
        const Run run = runQuelm(st, arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Arguments are refused before any output is made, so not even an empty file may appear.
        QVERIFY(!QFile::exists(dir + u"/x.csv"_s) && !QFile::exists(dir + u"/x.xlsx"_s));
    }

    // --alerts reads the stored alert weights: refused while they do not follow keyword.xml as it
    // is, exact once they do.
    void headlessAlertsOnly()
    {
        Station st(m_stations.uniquePath(u"alerts"_s), SqlDialect::Kind::Sqlite);
        // Written before any article is stored. The program and the matcher below both read this
        // file, so they work from the same keywords.
        QFile keywords(st.configDir().keywordFile());
        QVERIFY(keywords.open(QIODevice::WriteOnly));
        keywords.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><keyword name=\"体育\" weight=\"2\"/>"
                       "<keyword name=\"第65\" weight=\"1\"/></config>\n");
        keywords.close();
        auto store = st.store();
        fill(*store); // stored before any list was recorded: not marked yet
        const QString file = st.configDir().programDir() + u"/alerts.csv"_s;
        Run run = runQuelm(st, {u"--query"_s, u"新闻"_s, u"--alerts"_s, u"--export"_s, file});
        // Code 4 says that the marks are not ready, apart from 1 for bad arguments and 2 for a
        // database that cannot be reached.
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.contains(u"预警标记尚未"_s), qPrintable(run.err));
        QVERIFY(!QFile::exists(file));

        // Built from the same keyword.xml the program will read, because marks made for another
        // list would be refused again.
        const KeywordMatcher matcher = KeywordListWatch::forFile(st.configDir().keywordFile())->current();
        AlertMarking marking;
        // The marking goes in steps, each resuming where the last one stopped. A failed step makes
        // the callback return false, which fails the check and ends the test, so the loop cannot
        // repeat it for ever.
        for (AlertMarkProgress progress; !progress.complete;) {
            QVERIFY(store->useConnection(true, [&](QSqlDatabase &db, const SqlDialect &dialect) {
                progress = marking.step(db, dialect, matcher);
                return !progress.failed;
            }));
        }
        run = runQuelm(st, {u"--query"_s, u"新闻"_s, u"--alerts"_s, u"--export"_s, file});
        QCOMPARE(run.exitCode, 0);
        // 体育新闻, and 第65 and 第650 of the 650 rows.
        QCOMPARE(lastLine(run.out), u"rows: 3"_s);
        const QList<QStringList> rows = readExport(file);
        // The header and the three matches, newest first: 体育 of the 5th, then 第650 and 第65 of the
        // 1st. 第65 matches both of these because it is the start of 第650.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(1).at(0), u"体育新闻"_s);
        QCOMPARE(rows.at(2).at(0), u"财经新闻 第650条"_s);
        QCOMPARE(rows.at(3).at(0), u"财经新闻 第65条"_s);
    }

    // A cancelled export leaves the file in place as it was, and nothing beside it.
    void cancelledExportLeavesTheFile_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("csv") << u"csv"_s;
        QTest::newRow("xlsx") << u"xlsx"_s;
    }
    void cancelledExportLeavesTheFile()
    {
        QFETCH(QString, suffix);
        Station st(m_stations.uniquePath(u"cancel"_s), SqlDialect::Kind::Sqlite);
        auto store = st.store();
        fill(*store);
        const QString folder = st.configDir().programDir() + u"/out"_s;
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + u"/earlier."_s + suffix;
        QFile earlier(file);
        // "earlier export" is 14 bytes long, so this also checks that it was written in full.
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier export") == 14);
        earlier.close();

        QList<qint64> reported;
        // An empty search takes in more than 500 rows, so the callback is reached before the end.
        // Returning false from it cancels the export.
        const ExportOutcome outcome = exportSearch(*store, {}, file, [&](qint64 rows) {
            reported.append(rows);
            return false;
        });
        QCOMPARE(outcome.status, ExportOutcome::Status::Cancelled);
        // Exactly one report: after the refusal at 500 rows the callback may not be called again.
        QCOMPARE(reported, QList<qint64>{500});
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier export"));
        // Hidden files are listed too, so that a temporary file with a leading dot would be
        // noticed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"earlier."_s + suffix});
    }

    void databaseUnavailable()
    {
        Station st(m_stations.uniquePath(u"down"_s), SqlDialect::Kind::Sqlite);
        DatabaseSettings settings;
        settings.selectdb = u"pgsql"_s;
        settings.server = u"127.0.0.1:1"_s; // nothing listens there
        settings.dbname = u"none"_s;
        // The station opened its SQLite store before this, so the new settings matter to the
        // program started below, which reads them afresh.
        st.writeSettings(settings);
        const QString dir = st.configDir().programDir();
        const Run run = runQuelm(st, {u"--query"_s, u"新闻"_s, u"--export"_s, u"x.csv"_s});
        // Code 2 stands for a database that cannot be reached.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!QFile::exists(dir + u"/x.csv"_s));
    }

    // The window: a search lists its rows a page at a time as the view asks for more, sorts by
    // the database, marks rows read, and exports the whole result.
    void window()
    {
        Station st(m_stations.uniquePath(u"window"_s), SqlDialect::Kind::Sqlite);
        fill(*st.store());
        // Declared before the window, so that the backend, the browser and the chooser are
        // destroyed after it.
        SearchBackend backend(st.configDir(), st.protector());
        NoBrowser browser;
        FileChooser noFiles;
        QuelmWindow window(backend, browser, noFiles);
        ResultModel &model = window.model();
        auto *query = window.findChild<QLineEdit *>(u"query"_s);
        QVERIFY(query);

        query->setText(u"\"财经"_s);
        window.startSearch();
        // A query that does not parse is refused within startSearch() itself, so the message is
        // there without waiting and no row is listed.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(window.statusBar()->currentMessage().contains(u"第 1 个字符"_s));

        query->setText(u"财经"_s);
        // Connected before the search starts, so that the count cannot be missed.
        QSignalSpy counted(&model, &ResultModel::counted);
        window.startSearch();
        QTRY_COMPARE(model.rowCount(), search::kPageRows);
        QTRY_COMPARE(counted.size(), 1);
        // The total arrives apart from the rows: 650 is known while just the first page is listed.
        QCOMPARE(counted.first().first().toLongLong(), 650);
        QSignalSpy loaded(&model, &ResultModel::pageLoaded);
        // fetchMore() only asks for the next page and its rows come later, so each turn waits for
        // pageLoaded before it asks the model again.
        while (model.canFetchMore({})) {
            model.fetchMore({});
            QVERIFY(loaded.wait());
        }
        QCOMPARE(model.rowCount(), 650);
        QCOMPARE(model.row(0).title, u"财经新闻 第650条"_s);
        window.resize(1000, 640);
        saveScreenshot(window, u"QuelmWindow"_s);

        model.sort(ResultModel::TitleColumn, Qt::AscendingOrder);
        // Sorting runs the search again in the database, so the list falls back from 650 rows to
        // one page. That drop is what shows that the new order has arrived.
        QTRY_COMPARE(model.rowCount(), search::kPageRows);
        // Titles sort as text, not by number: after 第1, the digit 0 comes before 条, so 第100条
        // stands ahead of 第10条 and 第1条.
        QCOMPARE(model.row(0).title, u"财经新闻 第100条"_s);

        window.view().selectRow(0);
        window.markRead();
        // The mark goes through the backend, so the model's row is polled for.
        QTRY_VERIFY(model.row(0).read);
        ArticleSearch unread;
        // The filter asks for read articles. Counting them in the store shows that the mark
        // reached the database and not just the list.
        unread.filters.read = SearchFilters::Read::Read;
        QCOMPARE(st.store()->countSearch(unread).value(), qint64(1));

        window.openInBrowser();
        QCOMPARE(browser.opened, QStringList{model.row(0).url});

        // 导出为文档: the selected rows go to the document dialogs as the result lists hand them.
        auto *toDocument = window.findChild<QAction *>(u"exportToDocument"_s);
        // Without document dialogs there is nothing to hand the rows to, so the action stays
        // disabled until they are set.
        QVERIFY(toDocument && !toDocument->isEnabled());
        RecordingDocumentDialogs documents;
        window.setDocumentDialogs(&documents);
        QVERIFY(toDocument->isEnabled());
        // In this mode selecting row 1 adds to the selection. Row 0 stays selected from before, so
        // two rows are handed over.
        window.view().setSelectionMode(QAbstractItemView::MultiSelection);
        window.view().selectRow(1);
        toDocument->trigger();
        QCOMPARE(documents.kinds, QList<DocumentDialogs::Kind>{DocumentDialogs::Kind::Export});
        // The addresses of all selected rows are joined with [.] in list order, while the title is
        // that of the first row.
        QCOMPARE(documents.selections.first().urls, model.row(0).url + u"[.]"_s + model.row(1).url);
        QCOMPARE(documents.selections.first().title, model.row(0).title);

        // The export runs in the background and ends with this signal, whose first argument tells
        // whether it succeeded.
        QSignalSpy exported(&window, &QuelmWindow::exportFinished);
        const QString file = st.configDir().programDir() + u"/window.csv"_s;
        window.exportTo(file);
        QTRY_COMPARE_WITH_TIMEOUT(exported.size(), 1, 30000);
        QVERIFY(exported.first().first().toBool());
        const QList<QStringList> rows = readExport(file);
        // The header and all 650 matches, although the list holds just one page at this point. The
        // file follows the order on screen, so 第100条 comes first, with the read mark it was given
        // above.
        QCOMPARE(rows.size(), 651);
        QCOMPARE(rows.at(1).at(0), u"财经新闻 第100条"_s);
        QCOMPARE(rows.at(1).at(5), u"已读"_s);
    }
};

QTEST_MAIN(TestQuelm)
#include "tst_quelm.moc"
