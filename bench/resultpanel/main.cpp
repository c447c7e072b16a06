// Times the main window's searches and tree listings on a large embedded database, from the press
// of 搜索 or the double click until the rows are painted on the page, through the window itself,
// and the longest stall of the window's event loop meanwhile (goal: under 16 ms).
//
//   bench_resultpanel [--rows N] [--dir DIR] [--runs K]
// DIR keeps the program directory (and its filled database) for the next run; without it a
// temporary one is used and removed. Runs without a display on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include "core/store/alertmarks.h"
#include "core/store/articleservice.h"
#include "bench/benchdata.h"
#include "gui/results/browseropener.h"
#include "core/store/contentstore.h"
#include "gui/results/csearchlistdlg.h"
#include "gui/mainwindow/cvorndlg.h"
#include "gui/tree/cxtreectrl.h"
#include "core/alerts/keywordlistwatch.h"
#include "core/platform/pidfileprocesscontrol.h"
#include "core/crawl/prowebcode.h"
#include "gui/results/resultpanel.h"
#include "bench/stallmeter.h"
#include "gui/mainwindow/userprompts.h"
#include "core/config/xmldocument.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::bench;

namespace {

// No box is shown during the benchmark: questions are declined, messages printed.
class SilentPrompts final : public UserPrompts {
public:
    bool question(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "question declined: %s\n", qPrintable(text));
        return false;
    }
    void information(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    int runModal(QDialog &dialog) override
    {
        std::fprintf(stderr, "dialog declined: %s\n", qPrintable(dialog.objectName()));
        return QDialog::Rejected;
    }
};

void writeStationConfig(const ConfigDir &dir, const PasswordProtector &protector)
{
    writeBenchGlobalXml(dir, protector, u"data/panel.db"_s);
    writeTaskXml(dir);
    QFile autoFile(dir.configFolder() + u"/auto.xml"_s);
    if (!autoFile.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || autoFile.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
                          "<config><auto value=\"false\"/><check value=\"false\"/></config>\n") < 0)
        qFatal("cannot write auto.xml");
}

// keyword.xml with 500 keywords: words of the given ranks of the titles' vocabulary, or (without
// a vocabulary) words found in no title.
void writeKeywords(const ConfigDir &dir, const TitleMaker *vocabulary, int firstRank = 0)
{
    QString body = u"<config>"_s;
    for (int i = 0; i < 500; ++i) {
        const QString word = vocabulary ? vocabulary->word(firstRank + i)
                                        : QString(QChar(char16_t(0x9F00 + i % 100))) + QChar(char16_t(0x9E00 + i / 100));
        body += u"<keyword name=\"%1\" weight=\"%2\"/>"_s.arg(word).arg(1 + i % 4);
    }
    body += u"</config>"_s;
    QFile file(dir.keywordFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n") < 0
        || file.write(gbk::encode(body)) < 0)
        qFatal("cannot write keyword.xml");
    file.close();
    // A rewrite within the same second must still count as a change.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

void fillDatabase(const ConfigDir &dir, const PasswordProtector &protector, qint64 rows)
{
    const auto dialect = SqlDialect::create(SqlDialect::Kind::Sqlite);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(dialect->driverName(), u"fill"_s);
        QDir().mkpath(dir.programDir() + u"data"_s);
        db.setDatabaseName(dir.programDir() + u"data/panel.db"_s);
        if (!db.open())
            qFatal("cannot open the database: %s", qPrintable(db.lastError().text()));
        exec(db, u"PRAGMA journal_mode=WAL"_s);
        createBareTables(db, *dialect);
        const qint64 present = rowCount(db);
        if (present < rows)
            fill(db, *dialect, present, rows - present);
        std::printf("rows: %lld in %d pages of %d categories\n", static_cast<long long>(rowCount(db)), kPages,
                    kCategories);
    }
    QSqlDatabase::removeDatabase(u"fill"_s);
    ContentStore store(dir, protector);
    if (!store.open())
        qFatal("cannot open the store: %s", qPrintable(store.lastError()));
    if (!store.titleIndexComplete())
        std::printf("title index built in %.1f s\n", buildTitleIndex(dir, protector));
}

// Brings the stored alert weights to the keyword list as it is now, as the station's marker does
// beside the work, here at once: the searches are measured on complete marks.
void markAlerts(const ConfigDir &dir, const PasswordProtector &protector)
{
    QElapsedTimer clock;
    clock.start();
    ContentStore store(dir, protector);
    if (!store.open())
        qFatal("cannot open the store: %s", qPrintable(store.lastError()));
    const KeywordMatcher matcher = KeywordListWatch::forFile(dir.keywordFile())->current();
    AlertMarking marking;
    AlertMarkProgress progress;
    while (!progress.complete) {
        store.useConnection(true, [&](QSqlDatabase &db, const SqlDialect &dialect) {
            progress = marking.step(db, dialect, matcher, 20000);
            return !progress.failed;
        });
        if (progress.failed)
            qFatal("alert marking failed");
        store.checkpoint(ContentStore::kLongWriteLogLimit);
    }
    std::printf("alert weights of %lld rows marked in %.1f s\n", static_cast<long long>(progress.done),
                clock.elapsed() / 1000.0);
}

QTreeWidgetItem *treeItem(const CXTreeCtrl &tree, const QString &name)
{
    QTreeWidgetItem *item = tree.firstItemNamed(name);
    if (!item)
        qFatal("no tree item %s", qPrintable(name));
    return item;
}

struct Figures {
    double first = 0; // the first run, caches cold for this request
    QList<double> times;
    double longestStall = 0;
    int rows = 0;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initialiseXmlLibrary();
    initialiseNetworkLibrary();
    const BenchArguments arguments = BenchArguments::parse(app.arguments());
    int runs = 5;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(u"--runs"_s); at > 0 && at + 1 < args.size())
        runs = std::max(1, args[at + 1].toInt());

    QTemporaryDir temporary;
    const ConfigDir dir(arguments.keepDir.isEmpty() ? temporary.path() : QDir(arguments.keepDir).absolutePath());
    const PasswordProtector protector(dir.programDir() + u"key/bench.key"_s);
    writeStationConfig(dir, protector);
    TitleMaker vocabulary(1);
    // Every listing below is drawn with its alert colours: rare words, a few rows in a hundred.
    writeKeywords(dir, &vocabulary, 10000);
    fillDatabase(dir, protector, arguments.rows);
    markAlerts(dir, protector);

    SilentPrompts prompts;
    PidFileProcessControl processes(dir.programDir());
    DesktopBrowserOpener browser;
    ArticleService articles(ArticleService::storeBackend(dir, protector));
    StationServices services{dir, protector, &prompts, &processes, &browser, &articles, {}, u"基准测试"_s, {}};
    services.buildTitleIndex = true;
    CvornDlg window(services);
    StallMeter meter;
    meter.run([&](auto finished) {
        QObject::connect(&window, &CvornDlg::databaseChecked, &window, [finished](bool ok) {
            if (!ok)
                qFatal("the window's database check failed");
            finished();
        }, Qt::SingleShotConnection);
        window.initDialog();
        window.show();
    });
    // Let the start-up work settle: the first status tick, the tree labels.
    meter.run([](auto finished) { QTimer::singleShot(6000, finished); });
    meter.run([](auto finished) { QTimer::singleShot(2000, finished); });
    std::printf("idle window loop for 2 s: longest stall %.2f ms\n", meter.longestStallMs());

    auto *mode = window.findChild<QComboBox *>(u"1054"_s);
    auto *keyword = window.findChild<QLineEdit *>(u"1053"_s);
    auto *period = window.findChild<QComboBox *>(u"1092"_s);
    auto *filter = window.findChild<QComboBox *>(u"1073"_s);
    auto *searchButton = window.findChild<QPushButton *>(u"1052"_s);
    CSearchListDlg *page = window.searchPage();
    if (!mode || !keyword || !period || !filter || !searchButton || !page)
        qFatal("the window lacks a search control");

    // From the press (or double click) until the answer is on the page and painted.
    auto measure = [&](const std::function<void()> &press, auto signal) {
        Figures figures;
        for (int run = 0; run < runs + 1; ++run) { // the first run warms the caches: shown apart
            const double ms = meter.run([&](auto finished) {
                QObject::connect(window.resultPanel(), signal, page, [&, finished] {
                    page->list()->viewport()->repaint();
                    figures.rows = int(page->model().rowCount());
                    finished();
                }, Qt::SingleShotConnection);
                press();
            });
            figures.longestStall = std::max(figures.longestStall, meter.longestStallMs());
            if (run == 0)
                figures.first = ms;
            else
                figures.times.append(ms);
        }
        return figures;
    };
    auto show = [&](const char *what, const Figures &figures) {
        std::printf("%s\n    %5d rows  first %7.1f ms  then median %7.1f ms, worst %7.1f ms  longest stall %6.2f ms\n",
                    what, figures.rows, figures.first, median(figures.times),
                    *std::max_element(figures.times.cbegin(), figures.times.cend()), figures.longestStall);
    };
    auto search = [&](const QString &modeText, const QString &word, const QString &days) {
        return measure([&] {
            mode->setCurrentText(modeText);
            keyword->setText(word);
            period->setCurrentText(days);
            searchButton->click();
        }, &ResultPanel::searchShown);
    };
    auto list = [&](const QString &name, const QString &filterText) {
        QTreeWidgetItem *item = treeItem(*window.tree(), name);
        return measure([&, item] {
            filter->setCurrentText(filterText);
            emit window.tree()->itemDoubleClicked(item, 0);
        }, &ResultPanel::itemListed);
    };

    std::printf("\nthe first run, then %d more; the time ends when the rows are painted\n", runs);
    show("search, unread (按未读)", search(u"按未读"_s, {}, {}));
    show("search, period 1 day (按时间)", search(u"按时间"_s, {}, u"1"_s));
    show("search, period 30 days (按时间)", search(u"按时间"_s, {}, u"30"_s));
    show("search, keyword: rare word 鲲鹏", search(u"按关键词"_s, u"鲲鹏"_s, {}));
    show("search, keyword: rare word (rank 29000)", search(u"按关键词"_s, vocabulary.word(28999), {}));
    show("search, keyword: common word 政务公开", search(u"按关键词"_s, u"政务公开"_s, {}));
    show("search, keyword: word found nowhere", search(u"按关键词"_s, u"不存在词"_s, {}));
    show("search, alerts (按预警), 500 keywords of rare words", search(u"按预警"_s, {}, {}));
    writeKeywords(dir, &vocabulary, 28000);
    markAlerts(dir, protector);
    show("search, alerts (按预警), 500 keywords of the rarest words", search(u"按预警"_s, {}, {}));
    writeKeywords(dir, nullptr);
    markAlerts(dir, protector);
    show("search, alerts (按预警), 500 keywords found nowhere (stored weights)", search(u"按预警"_s, {}, {}));
    writeKeywords(dir, &vocabulary, 10000);
    markAlerts(dir, protector);
    for (const QString &filterText : {u"全部"_s, u"仅未读"_s, u"仅已读"_s}) {
        show(qPrintable(u"list root, "_s + filterText), list(u"所有监控页面"_s, filterText));
        show(qPrintable(u"list category 类别07, "_s + filterText), list(categoryName(7), filterText));
        show(qPrintable(u"list page 站点123号, "_s + filterText), list(pageName(123), filterText));
    }
    window.hide();
    window.shutdown();
    return 0;
}
