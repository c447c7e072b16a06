/*
 * Runs the main window on a fake database, prompts and article features, and checks how searches,
 * tree listings, row commands and deletes change its result pages. Requests start from buttons,
 * tree signals, menu actions or a ResultRowCommands object; answers arrive through the event loop,
 * so search() and list() wait for a signal of the panel and other checks poll with QTRY_COMPARE.
 * FakeArticleFeatures records each command and can change the lists while that command is still
 * running. init() renews the station folder, database, prompts and features, and each test then
 * builds its own window with makeWindow(), setting up configuration files before it and database
 * failures after it.
 */
#include "gui/results/csearchlistdlg.h"
#include "gui/results/cviewlistdlg.h"
#include "gui/mainwindow/cvorndlg.h"
#include "gui/tree/cxtreectrl.h"
#include "guifixture.h"
#include "gui/results/resultpanel.h"
#include "gui/results/resultrowcommands.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// The title is built from the address, so a row can be recognised by either. An id of 0 stands for
// a preview row that the database has not numbered yet.
ArticleRow article(qint64 id, const QString &url, bool read = false)
{
    ArticleRow row;
    row.id = id;
    row.url = url;
    row.title = u"标题"_s + url;
    row.read = read;
    row.time = u"2026-12-13 10:00:00"_s;
    row.taskName = u"国内"_s;
    row.editor = u"责任编辑：甲"_s;
    return row;
}

// The article features as the result pages see them; records what they were asked.
class FakeArticleFeatures : public ArticleViewer, public ArticleReposter, public DocumentDialogs {
public:
    bool isFetchingText() const override { return fetching; }
    // The selection is copied into the record before meanwhile runs, so what the hook does to the
    // list cannot change what the test later compares.
    void openArticle(const ArticleSelection &selection) override
    {
        opened.append(selection);
        if (meanwhile)
            meanwhile();
    }
    void repost(const QString &url, QWidget *) override { reposted.append(url); }
    // Plays a modal dialog: it notes the request, lets the lists change while it is "open", then
    // answers as the operator would, true for confirmed.
    bool run(Kind kind, const ArticleSelection &selection, QWidget *) override
    {
        dialogs.append({kind, selection.urls});
        if (meanwhile)
            meanwhile();
        return confirm;
    }
    // One object plays viewer, reposter and dialogs. The window keeps working with this object, so
    // it has to outlive the window; it does, being a member while the windows are locals of the
    // tests.
    ArticleCommands commands() { return {this, this, this}; }

    // Stands for a text still being fetched, during which a further view must be turned away.
    bool fetching = false;
    // The answer of every dialog; false, the default, means cancelled.
    bool confirm = false;
    QList<ArticleSelection> opened;
    QStringList reposted;
    // Holds the kind and the joined addresses, which is all the checks compare.
    QList<std::pair<Kind, QString>> dialogs;
    // What happens to the lists while a dialog or message of the command is up.
    std::function<void()> meanwhile;
};

} // namespace

// Pages are told apart by tab index as well as by ResultPage value: 0 is the live preview, 1 the
// search results and 2 the article text.
class TestResultPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<StationDir> m_station;
    // Renewed for each test, so queries and markReadCalls count from zero and can be compared
    // exactly.
    std::unique_ptr<FakeDatabase> m_database;
    FakePrompts m_prompts;
    FakeProcesses m_processes;
    // Not renewed by init(), so the check that nothing was opened relies on no earlier test here
    // opening an address.
    FakeBrowser m_browser;
    FakeArticleFeatures m_features;

    // Returns a shown window whose first database check has been answered, so a test that then
    // sets opens to false meets the failure in its own request and not during start-up.
    std::unique_ptr<CvornDlg> makeWindow(bool withFeatures = true)
    {
        StationServices services = m_station->services(m_prompts, m_processes, m_browser, *m_database);
        if (withFeatures)
            services.articleCommands = m_features.commands();
        auto window = std::make_unique<CvornDlg>(services);
        // The spy is attached before initDialog() starts the check. wait() counts signals that
        // arrive after it is called, so the answer has to come from the event loop and not from
        // within initDialog().
        QSignalSpy checked(window.get(), &CvornDlg::databaseChecked);
        window->initDialog();
        window->show();
        // QVERIFY returns without a value and cannot be used in a function that returns one;
        // qFatal ends the run instead, since no test could go on without a window.
        if (!checked.wait(5000))
            qFatal("no database answer");
        return window;
    }
    template <typename T = QWidget>
    static T *control(CvornDlg &window, const QString &id)
    {
        // Looks up by object name and type together, so a control of another class under the same
        // id counts as not found.
        T *found = window.findChild<T *>(id);
        if (!found)
            qFatal("no control %s", qPrintable(id));
        return found;
    }
    // Runs the search button and waits for the answer on the page.
    static void search(CvornDlg &window)
    {
        // The spy has to exist before the click. A failed QVERIFY here leaves just this helper:
        // the failure is recorded, but the calling test runs on.
        QSignalSpy shown(window.resultPanel(), &ResultPanel::searchShown);
        control<QPushButton>(window, u"1052"_s)->click();
        QVERIFY(shown.wait(5000));
    }
    static QTreeWidgetItem *treeItem(CvornDlg &window, const QString &name)
    {
        // Finds the item by its plain name even after a listing has added counts to its label,
        // which lets a test fetch the same item again.
        QTreeWidgetItem *item = window.tree()->firstItemNamed(name);
        if (!item)
            qFatal("no tree item %s", qPrintable(name));
        return item;
    }
    static void list(CvornDlg &window, const QString &name)
    {
        QSignalSpy listed(window.resultPanel(), &ResultPanel::itemListed);
        // Emitting the tree's own signal stands for the mouse action and saves expanding and
        // scrolling to the item.
        emit window.tree()->itemDoubleClicked(treeItem(window, name), 0);
        QVERIFY(listed.wait(5000));
    }
    // Fills a page with rows whose addresses are given (an empty one stands for a row without).
    static void fill(ResultListPage &page, const QStringList &urls)
    {
        // Ids start again at 101 on every fill, given from the last address to the first: of u0,
        // u1, A, u3, u4, B, the last row B gets 101 and A gets 104.
        page.clearList();
        qint64 id = 100;
        // Walks backwards because each insert goes on top; the page then shows the addresses in
        // the order given.
        for (auto it = urls.crbegin(); it != urls.crend(); ++it)
            page.model().insertAtTop(article(++id, *it));
    }
    // The highlight is the table's selection and is separate from the ticks: single-row commands
    // use the highlight, batch commands the ticks.
    static void highlight(ResultListPage &page, int row) { page.list()->selectRow(row); }
    static QList<bool> readStates(ResultListPage &page)
    {
        QList<bool> states;
        for (int row = 0; row < page.model().rowCount(); ++row)
            states.append(page.model().row(row).read);
        return states;
    }

private slots:
    // The configuration files have to be in place before makeWindow() reads the station.
    void init()
    {
        m_station = std::make_unique<StationDir>();
        m_station->writeDefaults();
        m_database = std::make_unique<FakeDatabase>();
        m_prompts = FakePrompts();
        // Also drops the meanwhile hook of the last test, whose lambda holds references to locals
        // that no longer exist.
        m_features = FakeArticleFeatures();
    }
    // Runs after the test function has returned, when its window is already destroyed, so nothing
    // uses the folder any more.
    void cleanup() { m_station.reset(); }

    // The search button before a mode was chosen searches the keyword field as it stands, the
    // placeholder included; every answer shows its last row on top.
    void searchByModes_data()
    {
        // An empty mode, keyword or period means that control is left as it is. The text column is
        // compared for title queries alone and days for recent ones alone; elsewhere their values
        // are fillers.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("period");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("days");
        using Kind = ArticleQuery::Kind;
        QTest::newRow("no mode, placeholder") << QString() << QString() << QString() << int(Kind::Title)
                                             << u"请输入关键词"_s << 0;
        QTest::newRow("keyword") << u"按关键词"_s << u"经济"_s << QString() << int(Kind::Title) << u"经济"_s << 0;
        QTest::newRow("period") << u"按时间"_s << QString() << u"7"_s << int(Kind::Recent) << QString() << 7;
        // A period that cannot be read as a number must still send the query, with 0 days.
        QTest::newRow("period not a number") << u"按时间"_s << QString() << u"周"_s << int(Kind::Recent) << QString()
                                             << 0;
        QTest::newRow("unread") << u"按未读"_s << QString() << QString() << int(Kind::LatestUnread) << QString() << 0;
        QTest::newRow("alerts") << u"按预警"_s << QString() << QString() << int(Kind::Alerts) << QString() << 0;
    }
    void searchByModes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, keyword);
        QFETCH(QString, period);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, days);
        // The database answers 3, 2, 1 and the page must show 1, 2, 3, because each row of the
        // answer is put on top of the one before.
        m_database->listRows = {article(3, u"http://n/3"_s), article(2, u"http://n/2"_s), article(1, u"http://n/1"_s)};
        auto window = makeWindow();
        if (!mode.isEmpty())
            control<QComboBox>(*window, u"1054"_s)->setCurrentText(mode);
        if (!keyword.isEmpty())
            control<QLineEdit>(*window, u"1053"_s)->setText(keyword);
        if (!period.isEmpty())
            control<QComboBox>(*window, u"1092"_s)->setCurrentText(period);
        search(*window);

        // Exactly one query: neither building the window nor choosing a mode may send one of its
        // own.
        QCOMPARE(m_database->queries.size(), 1);
        const ArticleQuery query = m_database->queries.first();
        QCOMPARE(int(query.kind), kind);
        if (query.kind == ArticleQuery::Kind::Title)
            QCOMPARE(query.text, text);
        if (query.kind == ArticleQuery::Kind::Recent)
            QCOMPARE(query.days, days);
        // The answer itself brings the result page forward; the test did not touch the tabs.
        QCOMPARE(window->findChild<QTabWidget *>(u"1074"_s)->currentIndex(), 1);
        QCOMPARE(window->state().activeResultPage, ResultPage::SearchResults);
        QCOMPARE(urlsOf(*window->searchPage()), (QStringList{u"http://n/1"_s, u"http://n/2"_s, u"http://n/3"_s}));
    }

    // The alert search asks for the rows whose title holds a keyword of keyword.xml as it is at
    // the click, and the page shows them in their alert colours.
    void alertSearchFollowsTheKeywordList()
    {
        // Written before the window is built, over the default file from init(). The weight 4
        // comes back below as the alert weight of the row.
        m_station->writeConfig(u"keyword.xml"_s, u"<config><keyword name=\"洪水\" weight=\"4\"/></config>"_s);
        ArticleRow flood = article(7, u"http://n/7"_s);
        flood.title = u"洪水预警"_s;
        m_database->listRows = {flood};
        auto window = makeWindow();
        control<QComboBox>(*window, u"1054"_s)->setCurrentText(u"按预警"_s);
        search(*window);
        QCOMPARE(m_database->queries.size(), 1);
        ArticleQuery query = m_database->queries.last();
        QCOMPARE(int(query.kind), int(ArticleQuery::Kind::Alerts));
        // The predicate is tested for being set before it is called, as calling an empty
        // std::function throws. The keyword must be found in the middle of a title and next to
        // full-width letters.
        QVERIFY(query.isAlert && query.isAlert(u"突发洪水"_s) && query.isAlert(u"ＦＬＯＯＤ洪水"_s));
        QVERIFY(!query.isAlert(u"天气晴"_s));
        const QModelIndex shown = window->searchPage()->model().index(0, ResultListModel::Title);
        QCOMPARE(shown.data(ResultListModel::AlertWeightRole).toInt(), 4);
        QCOMPARE(shown.data(Qt::BackgroundRole).value<QColor>(), ResultListModel::alertColour(4));

        // The operator edits the list while the station runs: the next search follows it.
        m_station->writeConfig(u"keyword.xml"_s, u"<config><keyword name=\"天气\"/></config>"_s);
        QFile file(m_station->configFile(u"keyword.xml"_s));
        // setFileTime() needs an open file, and ReadWrite, unlike WriteOnly alone, does not empty
        // it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Two writes in quick succession may get the same modification time; ten seconds ahead
        // makes the second one plainly newer.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
        file.close();
        search(*window);
        query = m_database->queries.last();
        QVERIFY(query.isAlert(u"天气晴"_s));
        // The new list replaces the old one and is not added to it, so the former keyword no
        // longer counts.
        QVERIFY(!query.isAlert(u"突发洪水"_s));
        QVERIFY(!window->searchPage()->model().alert(0).isAlert());
    }

    // A double click lists the item's articles by the filter and puts the counts on the counter
    // and the item's label; a second listing leaves one counter text with the newer counts.
    void listingSetsCounterAndLabel_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("readFilter");
        // The three rows cover a page, a category and the root of the tree, each with a different
        // filter.
        QTest::newRow("page, unread only") << u"国内"_s << u"仅未读"_s << int(ReadFilter::Unread);
        QTest::newRow("category, read only") << u"新闻"_s << u"仅已读"_s << int(ReadFilter::Read);
        QTest::newRow("root, all") << u"所有监控页面"_s << u"全部"_s << int(ReadFilter::Any);
    }
    void listingSetsCounterAndLabel()
    {
        QFETCH(QString, item);
        QFETCH(QString, filter);
        QFETCH(int, readFilter);
        m_database->listRows = {article(2, u"http://n/2"_s), article(1, u"http://n/1"_s)};
        // Deliberately different from the two rows listed: the counter must show the counts the
        // database reports for the scope, not the number of rows on the page.
        m_database->scopeUnread = 3;
        m_database->scopeTotal = 10;
        auto window = makeWindow();
        // The filter is read when the item is listed, so it is chosen before the double click.
        control<QComboBox>(*window, u"1073"_s)->setCurrentText(filter);
        list(*window, item);

        const ArticleQuery query = m_database->queries.last();
        QCOMPARE(int(query.kind), int(ArticleQuery::Kind::Scope));
        // The query carries the plain name of the item, for the root as well.
        QCOMPARE(query.text, item);
        QCOMPARE(int(query.filter), readFilter);
        QCOMPARE(control<QLabel>(*window, u"1055"_s)->text(), u"(3/10)"_s);
        QCOMPARE(treeItem(*window, item)->text(0), item + u"(3/10)"_s);
        QCOMPARE(window->state().currentTaskName, item);
        QCOMPARE(window->findChild<QTabWidget *>(u"1074"_s)->currentIndex(), 1);
        QCOMPARE(urlsOf(*window->searchPage()), (QStringList{u"http://n/1"_s, u"http://n/2"_s}));

        // The label must become the name plus (4/12); adding to the old label would give
        // (3/10)(4/12).
        m_database->scopeUnread = 4;
        m_database->scopeTotal = 12;
        list(*window, item);
        QCOMPARE(treeItem(*window, item)->text(0), item + u"(4/12)"_s);
        QCOMPARE(control<QLabel>(*window, u"1055"_s)->text(), u"(4/12)"_s);
    }

    // A listing the database refuses changes nothing, not even the page shown, and says why.
    void aFailedListingChangesNothingAndSaysWhy()
    {
        auto window = makeWindow();
        // An old row that must survive the refused listing.
        fill(*window->searchPage(), {u"http://old/1"_s});
        // Set after makeWindow(), which needs a working database to finish.
        m_database->opens = false;
        QSignalSpy shown(window->resultPanel(), &ResultPanel::searchShown);
        emit window->tree()->itemDoubleClicked(treeItem(*window, u"国内"_s), 0);
        // Waiting for the message shows that the refusal has been handled; comparing the page, tab
        // and labels before that would prove nothing.
        QTRY_COMPARE(m_prompts.messages, QStringList{u"数据库查询失败：no database"_s});
        QCOMPARE(m_database->queries.size(), 1);
        // A refused listing does not count as an answer shown, unlike a refused search, which does
        // emit searchShown.
        QCOMPARE(shown.count(), 0);
        QCOMPARE(window->findChild<QTabWidget *>(u"1074"_s)->currentIndex(), 0);
        QCOMPARE(urlsOf(*window->searchPage()), QStringList{u"http://old/1"_s});
        // The counter keeps its starting text, and the tree label below stays without counts.
        QCOMPARE(control<QLabel>(*window, u"1055"_s)->text(), u"(0/0)"_s);
        QCOMPARE(treeItem(*window, u"国内"_s)->text(0), u"国内"_s);
    }

    // A search the database refuses shows no hits rather than the rows of an older answer, and
    // says why: an empty page alone would read as "nothing found".
    void aFailedSearchSaysWhy()
    {
        auto window = makeWindow();
        fill(*window->searchPage(), {u"http://old/1"_s});
        m_database->opens = false;
        control<QLineEdit>(*window, u"1053"_s)->setText(u"稳就业"_s);
        // search() can be used here because a refused search still reports its empty answer
        // through searchShown.
        search(*window);
        QTRY_COMPARE(m_prompts.messages, QStringList{u"数据库查询失败：no database"_s});
        QCOMPARE(urlsOf(*window->searchPage()), QStringList{});
    }

    // Ticked rows 2 and 5 give their addresses joined by "[.]"; only a confirmed dialog marks
    // exactly the ticked rows read; no tick opens no dialog.
    void batchCommands_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("kind");
        QTest::newRow("export cancelled") << false << int(DocumentDialogs::Kind::Export);
        QTest::newRow("export confirmed") << true << int(DocumentDialogs::Kind::Export);
        QTest::newRow("append confirmed") << true << int(DocumentDialogs::Kind::Append);
    }
    void batchCommands()
    {
        QFETCH(bool, confirm);
        QFETCH(int, kind);
        auto window = makeWindow();
        ResultListPage &page = *window->searchPage();
        // A and B stand at rows 2 and 5, the rows ticked below.
        fill(page, {u"u0"_s, u"u1"_s, u"A"_s, u"u3"_s, u"u4"_s, u"B"_s});
        // The commands are built directly on the page, so the fake dialogs are reached without
        // going through a menu.
        ResultRowCommands commands(page, m_features.commands(), m_prompts, u"32867"_s);

        // Nothing is ticked yet, so no dialog may open and no request may go out.
        commands.runBatchDialog(DocumentDialogs::Kind(kind));
        QVERIFY(m_features.dialogs.isEmpty());

        page.model().setTicked(2, true);
        page.model().setTicked(5, true);
        m_features.confirm = confirm;
        commands.runBatchDialog(DocumentDialogs::Kind(kind));
        QCOMPARE(m_features.dialogs.size(), 1);
        QCOMPARE(int(m_features.dialogs.first().first), kind);
        QCOMPARE(m_features.dialogs.first().second, u"A[.]B"_s);
        // The flag doubles as the expected state: rows 2 and 5 are read if the dialog was
        // confirmed and unread if not.
        QCOMPARE(readStates(page), (QList<bool>{false, false, confirm, false, false, confirm}));
        // Rows from fill() have ids, so they are marked by id. A cancelled dialog must not reach
        // the database at all.
        if (confirm)
            QTRY_COMPARE(m_database->markedReadIds.size(), 2);
        else
            QCOMPARE(m_database->markReadCalls, 0);
        // The ticks stay after the command, confirmed or not, so the operator can run another one
        // on the same rows.
        QVERIFY(page.model().isTicked(2) && page.model().isTicked(5));
    }

    // While the batch dialog is open, preview rows arrive, the preview is cleared or a search
    // answer replaces the list: the confirmed dialog marks the articles it was given, in the list
    // wherever their rows stand by then and in the database, and no other.
    void batchMarksTheArticlesTheDialogGot_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QList<bool>>("readAfter");
        // Two rows on top move A from 2 to 4 and B from 5 to 7.
        QTest::newRow("two preview rows arrive")
            << u"arrive"_s << QList<bool>{false, false, false, false, true, false, false, true};
        // Again six rows, so rows 2 and 5 exist but hold other articles; marking by the remembered
        // row numbers would hit them.
        QTest::newRow("preview cleared, six rows arrive") << u"clear"_s << QList<bool>(6, false);
        // The new list is x, B, y, A, so the two articles are found again at rows 1 and 3.
        QTest::newRow("search answer lands") << u"answer"_s << QList<bool>{false, true, false, true};
    }
    void batchMarksTheArticlesTheDialogGot()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QList<bool>, readAfter);
        auto window = makeWindow();
        // Preview rows have no id yet and are marked by address; listed rows by their id.
        const bool preview = meanwhile != u"answer";
        // The cast gives both branches the common base type, so the result is a reference to the
        // page itself.
        ResultListPage &page = preview ? static_cast<ResultListPage &>(*window->previewPage()) : *window->searchPage();
        const QStringList urls{u"u0"_s, u"u1"_s, u"A"_s, u"u3"_s, u"u4"_s, u"B"_s};
        if (preview) {
            ArticleRows idless;
            for (const QString &url : urls)
                idless.append(article(0, url));
            // fill() would number the rows, so the preview case sets them itself with id 0.
            // setRows() keeps the order given, unlike repeated insertAtTop().
            page.model().setRows(idless);
        } else {
            fill(page, urls);
        }
        // Taken before the dialog runs, because the hook replaces the rows; the new answer then
        // reuses these ids for A and B.
        const qint64 idA = page.model().row(2).id;
        const qint64 idB = page.model().row(5).id;
        page.model().setTicked(2, true);
        page.model().setTicked(5, true);
        // Runs inside the dialog's run(), after the addresses were collected and before the answer
        // is returned, which is when row numbers go stale.
        m_features.meanwhile = [&] {
            if (meanwhile == u"arrive") {
                page.model().insertAtTop(article(0, u"n1"_s));
                page.model().insertAtTop(article(0, u"n2"_s));
            } else if (meanwhile == u"clear") {
                page.clearList();
                for (int n = 0; n < 6; ++n)
                    page.model().insertAtTop(article(0, u"n"_s + QString::number(n)));
            } else {
                page.model().setRows({article(300, u"x"_s), article(idB, u"B"_s), article(301, u"y"_s),
                                      article(idA, u"A"_s)});
            }
        };
        m_features.confirm = true;
        ResultRowCommands commands(page, m_features.commands(), m_prompts, u"32865"_s);
        commands.runBatchDialog(DocumentDialogs::Kind::Append);

        QCOMPARE(m_features.dialogs.value(0).second, u"A[.]B"_s);
        QCOMPARE(readStates(page), readAfter);
        // Both articles go in one request.
        QTRY_COMPARE(m_database->markReadCalls, 1);
        if (preview) {
            // With no id to go by, the address identifies the article. In the cleared case the
            // database is still told, although the rows have left the page.
            QCOMPARE(m_database->markedRead, (QStringList{u"A"_s, u"B"_s}));
            QVERIFY(m_database->markedReadIds.isEmpty());
        } else {
            // The order is that of the dialog's selection, A before B, though B stands above A in
            // the new list.
            QCOMPARE(m_database->markedReadIds, (QList<qint64>{idA, idB}));
            QVERIFY(m_database->markedRead.isEmpty());
        }
    }

    // Two rows arriving while the article is opened (the page-limit message may be up) leave the
    // viewed article's row, not the one now at its old place, marked read.
    void viewTextMarksTheViewedArticle()
    {
        auto window = makeWindow();
        ResultListPage &page = *window->previewPage();
        // Inserted first, so the next insert pushes it down to row 1, the row highlighted below.
        page.model().insertAtTop(article(0, u"http://p/2"_s));
        page.model().insertAtTop(article(0, u"http://p/1"_s));
        highlight(page, 1);
        m_features.meanwhile = [&] {
            page.model().insertAtTop(article(0, u"http://p/3"_s));
            page.model().insertAtTop(article(0, u"http://p/4"_s));
        };
        ResultRowCommands commands(page, m_features.commands(), m_prompts, u"32865"_s);
        commands.viewText();
        QCOMPARE(m_features.opened.value(0).urls, u"http://p/2"_s);
        QCOMPARE(urlsOf(page), (QStringList{u"http://p/4"_s, u"http://p/3"_s, u"http://p/1"_s, u"http://p/2"_s}));
        // The viewed article has moved from row 1 to row 3; its old place now holds p/3, which
        // must stay unread.
        QCOMPARE(readStates(page), (QList<bool>{false, false, false, true}));
        QTRY_COMPARE(m_database->markedRead, QStringList{u"http://p/2"_s});
    }

    // Every single-row command does nothing without a highlighted row or without an address.
    void singleRowCommandsNeedAnAddress_data()
    {
        // A value of -1 leaves the table without a highlight; 0 picks the row that has no address.
        QTest::addColumn<int>("highlighted");
        QTest::newRow("no highlighted row") << -1;
        QTest::newRow("row without address") << 0;
    }
    void singleRowCommandsNeedAnAddress()
    {
        QFETCH(int, highlighted);
        auto window = makeWindow();
        ResultListPage &page = *window->searchPage();
        // The second row has an address, so a command that wrongly fell back to another row would
        // leave a record.
        fill(page, {QString(), u"http://n/1"_s});
        if (highlighted >= 0)
            highlight(page, highlighted);
        ResultRowCommands commands(page, m_features.commands(), m_prompts, u"32867"_s);
        commands.viewText();
        commands.runDocumentDialog(DocumentDialogs::Kind::Process);
        commands.runDocumentDialog(DocumentDialogs::Kind::Export);
        commands.runDocumentDialog(DocumentDialogs::Kind::Append);
        commands.repost();
        // Opening in the browser belongs to the page and not to the row commands, but follows the
        // same rule.
        page.openInBrowser();
        QVERIFY(m_features.opened.isEmpty());
        QVERIFY(m_features.dialogs.isEmpty());
        QVERIFY(m_features.reposted.isEmpty());
        QVERIFY(m_browser.opened.isEmpty());
        QCOMPARE(readStates(page), (QList<bool>{false, false}));
    }

    // Viewing a text opens it with the row's address, title and editor, marks the row read and
    // brings the text page forward; export and repost then do nothing. A view while a text is
    // being fetched only says so.
    void viewTextBringsTheTextPageForward()
    {
        auto window = makeWindow();
        ResultListPage &page = *window->searchPage();
        fill(page, {u"http://n/1"_s, u"http://n/2"_s});
        // Puts the search page in front first, so the later change to the text page can be seen.
        window->findChild<QTabWidget *>(u"1074"_s)->setCurrentIndex(1);
        highlight(page, 1);

        m_features.fetching = true;
        // Uses the same fake as the window, so the fetching flag set above applies to it.
        ResultRowCommands busy(page, m_features.commands(), m_prompts, u"32867"_s);
        busy.viewText();
        QCOMPARE(m_prompts.messages, QStringList{u"正在读取....请稍后！"_s});
        QVERIFY(m_features.opened.isEmpty());
        m_features.fetching = false;

        QMenu menu;
        // Takes the page's own commands and menu, the way an operator gets there, so the window's
        // part in bringing the text page forward is tested too.
        page.rowCommands()->fillMenu(menu);
        menu.findChild<QAction *>(u"32777"_s)->trigger();
        QCOMPARE(m_features.opened.size(), 1);
        QCOMPARE(m_features.opened.first().urls, u"http://n/2"_s);
        QCOMPARE(m_features.opened.first().title, u"标题http://n/2"_s);
        QCOMPARE(m_features.opened.first().editor, u"责任编辑：甲"_s);
        // Row 1 alone turns read; viewing needs no confirmation, unlike the dialogs.
        QCOMPARE(readStates(page), (QList<bool>{false, true}));
        QCOMPARE(window->state().activeResultPage, ResultPage::ArticleText);

        // Viewing has made the text page the active one, so the export and repost buttons have no
        // list to act on, even though a row is still highlighted.
        control<QToolButton>(*window, u"1042"_s)->click();
        control<QToolButton>(*window, u"1043"_s)->click();
        QVERIFY(m_features.dialogs.isEmpty());
        QVERIFY(m_features.reposted.isEmpty());
    }

    // The text page chosen by its tab leaves export and repost on the list shown before.
    void toolButtonsActOnTheListShownBefore()
    {
        auto window = makeWindow();
        ResultListPage &preview = *window->previewPage();
        fill(preview, {u"http://p/1"_s, u"http://p/2"_s});
        highlight(preview, 1);
        auto *tabs = window->findChild<QTabWidget *>(u"1074"_s);
        // Changing the tab alone shows the text page but leaves activeResultPage on the preview,
        // and the buttons go by that state and not by the visible tab.
        tabs->setCurrentIndex(2);
        QCOMPARE(window->state().activeResultPage, ResultPage::LivePreview);
        control<QToolButton>(*window, u"1042"_s)->click();
        control<QToolButton>(*window, u"1043"_s)->click();
        QCOMPARE(m_features.dialogs.size(), 1);
        QCOMPARE(int(m_features.dialogs.first().first), int(DocumentDialogs::Kind::Export));
        // The buttons act on the highlighted row; nothing is ticked here.
        QCOMPARE(m_features.dialogs.first().second, u"http://p/2"_s);
        QCOMPARE(m_features.reposted, QStringList{u"http://p/2"_s});
        // The export dialog was not confirmed and a repost does not mark its row, so both rows
        // stay unread.
        QCOMPARE(readStates(preview), (QList<bool>{false, false}));
    }

    // Features that are not there leave their commands and buttons disabled; the window brings its
    // own document dialogs, text frame and one-key repost.
    void missingFeaturesAreDisabled()
    {
        // Without the fake, the window has to supply its own features, and the buttons are
        // enabled.
        auto window = makeWindow(false);
        QVERIFY(control(*window, u"1042"_s)->isEnabled());
        QVERIFY(control(*window, u"1043"_s)->isEnabled());
        QVERIFY(window->articleCommands().viewer);
        // Takes the features away at run time; the buttons must follow at once, without a new
        // window.
        window->setArticleCommands({});
        QVERIFY(!control(*window, u"1043"_s)->isEnabled());
        QMenu menu;
        ResultRowCommands commands(*window->searchPage(), {}, m_prompts, u"32867"_s);
        commands.fillMenu(menu);
        // These commands depend on a feature. The id is also the failure message, which tells
        // which action of the loop was wrong.
        for (const char *id : {"32777", "32788", "32789", "32867", "32834", "32888", "32830"})
            QVERIFY2(!menu.findChild<QAction *>(QString::fromLatin1(id))->isEnabled(), id);
        // These work on the page alone and stay enabled without any feature.
        for (const char *id : {"32872", "32874", "32832"})
            QVERIFY2(menu.findChild<QAction *>(QString::fromLatin1(id))->isEnabled(), id);
        // Giving the features back must enable the buttons again.
        window->setArticleCommands(m_features.commands());
        QVERIFY(control(*window, u"1042"_s)->isEnabled());
        QVERIFY(control(*window, u"1043"_s)->isEnabled());
    }

    // The data-management deletes ask first; the lists keep their rows.
    void dataManagementAsksAndKeepsTheLists_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("deletion");
        QTest::newRow("read, yes") << u"32907"_s << true << int(ArticleDeletion::Read);
        QTest::newRow("unread, yes") << u"32908"_s << true << int(ArticleDeletion::Unread);
        QTest::newRow("all, yes") << u"32906"_s << true << int(ArticleDeletion::All);
        // The deletion of -1 is not used: with the answer no, the test checks that nothing was
        // deleted.
        QTest::newRow("all, no") << u"32906"_s << false << -1;
    }
    void dataManagementAsksAndKeepsTheLists()
    {
        QFETCH(QString, id);
        QFETCH(bool, yes);
        QFETCH(int, deletion);
        auto window = makeWindow();
        fill(*window->searchPage(), {u"http://n/1"_s});
        // The answer is set before the trigger, because the question is asked while the action
        // runs.
        m_prompts.answers = {yes};
        window->findChild<QAction *>(id)->trigger();
        QCOMPARE(m_prompts.questions, QStringList{u"清除数据将无法恢复，是否继续？"_s});
        // Yes waits for the one expected deletion; no gives a request sent by mistake 50 ms to
        // show up before the list is checked for being empty.
        if (yes)
            QTRY_COMPARE(m_database->deletions, (QList<ArticleDeletion>{ArticleDeletion(deletion)}));
        else
            QTest::qWait(50);
        if (!yes)
            QVERIFY(m_database->deletions.isEmpty());
        // The deletion concerns the stored articles; the row already on the page stays until the
        // list is loaded anew or cleared.
        QCOMPARE(urlsOf(*window->searchPage()), QStringList{u"http://n/1"_s});
        QVERIFY(m_prompts.messages.isEmpty());
    }

    // A delete the database refuses is not taken for done: the operator reads why.
    void aFailedDeleteSaysWhy()
    {
        auto window = makeWindow();
        // The window is up before the database starts refusing, so the one message expected below
        // comes from the delete.
        m_database->opens = false;
        m_prompts.answers = {true};
        window->findChild<QAction *>(u"32906"_s)->trigger();
        QTRY_COMPARE(m_prompts.messages, QStringList{u"删除失败：no database"_s});
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots as
// tests.
QTEST_MAIN(TestResultPanel)
#include "tst_resultpanel.moc"
