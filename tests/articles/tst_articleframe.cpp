#include "tests/gui/guifixture.h"
#include "gui/articles/articlepage.h"
#include "gui/results/cviewlistdlg.h"
#include "gui/mainwindow/cvorndlg.h"
#include "extractorfixture.h"
#include "gui/articles/onekeyreposter.h"
#include "gui/articles/zhengwenframe.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;
using namespace std::chrono_literals;

namespace {

// Keeps the addresses in the order they were handed over and starts nothing.
class FakeReposter : public ArticleReposter {
public:
    void repost(const QString &url, QWidget *) override { reposted.append(url); }
    QStringList reposted;
};

// Returns true as for a completed dialog and records kind and address, so a test can check which
// button led to which dialog and in what order.
class FakeDocuments : public DocumentDialogs {
public:
    bool run(Kind kind, const ArticleSelection &selection, QWidget *) override
    {
        runs.append({kind, selection.urls});
        return true;
    }
    QList<std::pair<Kind, QString>> runs;
};

// The braces fill ArticleSelection by position, so the order address, title, editor has to match
// its fields.
ArticleSelection article(const QString &url, const QString &title = u"标题"_s, const QString &editor = u"责任编辑：甲"_s)
{
    return {url, title, editor};
}

} // namespace

// Qt Test uses one object for all tests, so the fakes live on from test to test and init() has to
// clear what they recorded.
class TestArticleFrame : public QObject {
    Q_OBJECT

    std::unique_ptr<StationDir> m_station;
    FakePrompts m_prompts;
    FakeProcesses m_processes;
    FakeBrowser m_browser;
    FakeDatabase m_database;
    FakeReposter m_reposter;

    StationServices services() { return m_station->services(m_prompts, m_processes, m_browser, m_database); }

    // Without documents the frame gets a null pointer, the case in which the document buttons are
    // disabled.
    std::unique_ptr<zhengwenframe> makeFrame(DocumentDialogs *documents = nullptr)
    {
        auto frame = std::make_unique<zhengwenframe>(services(), &m_reposter, documents, nullptr, 5s);
        frame->resize(800, 600);
        frame->show();
        return frame;
    }

    // Returns only after databaseChecked has come, so tests meet a window that already has the
    // database's answer. If none comes within 5 s, qFatal ends the test program.
    std::unique_ptr<CvornDlg> makeWindow()
    {
        auto window = std::make_unique<CvornDlg>(services());
        QSignalSpy checked(window.get(), &CvornDlg::databaseChecked);
        window->initDialog();
        window->show();
        if (!checked.wait(5000))
            qFatal("no database answer");
        return window;
    }

    // Buttons are found by object name. A wrong id ends the test program here, so callers can use
    // the result without a null check.
    static QPushButton *button(Browser &page, const char *id)
    {
        auto *found = page.findChild<QPushButton *>(QString::fromLatin1(id));
        if (!found)
            qFatal("no button %s", id);
        return found;
    }

private slots:
    void init()
    {
        m_station = std::make_unique<StationDir>();
        m_station->writeDefaults();
        // Has to follow the creation of the station, whose folder receives the program.
        installExtractorStandIn(m_station->programDir());
        m_prompts = FakePrompts();
        m_processes.calls.clear();
        m_browser.opened.clear();
        m_reposter.reposted.clear();
        m_database.opens = true;
        m_database.articleTexts.clear();
    }

    // Lengths count as in GBK: two bytes for a Chinese character, one for a Latin letter. The two
    // dots are added even to a title that fits or is empty.
    void aTabIsCaptionedWithTheTitlesFirstSixBytes_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");
        QTest::newRow("eight chinese characters") << u"八个汉字组成标题"_s << u"八个汉.."_s;
        QTest::newRow("two chinese characters") << u"两字"_s << u"两字.."_s;
        QTest::newRow("latin") << u"Breaking news"_s << u"Breaki.."_s;
        // 1 + 2 + 2 makes 5 bytes. The sixth would be the first half of the next character, so the
        // caption stops at 5.
        QTest::newRow("a character is never cut in half") << u"a中文字"_s << u"a中文.."_s;
        // 2 + 2 + 2 makes exactly 6, so the second Chinese character is still kept.
        QTest::newRow("mixed, exactly six") << u"ab中文字"_s << u"ab中文.."_s;
        QTest::newRow("empty") << QString() << u".."_s;
    }
    void aTabIsCaptionedWithTheTitlesFirstSixBytes()
    {
        QFETCH(QString, title);
        QFETCH(QString, caption);
        QCOMPARE(articleTabCaption(title), caption);
    }

    void anOpenedArticleShowsItsTitleAtOnceThenItsTextAndStoresEachViewing()
    {
        auto frame = makeFrame();
        QSignalSpy forward(frame.get(), &zhengwenframe::broughtForward);
        const QString url = u"http://a.cn/1.html"_s;
        // The same article is opened twice on purpose: each viewing gets its own page and its own
        // row.
        for (int viewing = 1; viewing <= 2; ++viewing) {
            frame->openArticle(article(url, u"八个汉字组成标题"_s));
            QCOMPARE(forward.size(), viewing);
            Browser *page = frame->currentPage();
            QVERIFY(page);
            QCOMPARE(page->findChild<QLineEdit *>(u"1069"_s)->text(), u"八个汉字组成标题"_s);
            // No events have been processed since openArticle() returned, so the fetch must still
            // be open and the placeholder visible.
            QVERIFY(frame->isFetchingText());
            QCOMPARE(page->shownText(), u"正在读取...."_s);
            QTRY_VERIFY_WITH_TIMEOUT(!frame->isFetchingText(), 10000);
            // The page shows plain line feeds, while the stored text compared below keeps the
            // extractor's CR LF.
            QCOMPARE(page->shownText(), u"第一段："_s + url + u"\n第二段，完。"_s);
        }
        QCOMPARE(frame->pageCount(), 2);
        QCOMPARE(frame->tabs()->tabText(1), u"八个汉.."_s);
        // Rows may arrive after the fetch has ended, so their number is waited for, not compared
        // at once.
        QTRY_COMPARE(m_database.articleTexts.size(), 2);
        for (const auto &row : std::as_const(m_database.articleTexts)) {
            QCOMPARE(row.url, url);
            QCOMPARE(row.title, u"八个汉字组成标题"_s);
            QCOMPARE(row.editor, u"责任编辑：甲"_s);
            QCOMPARE(row.text, u"第一段："_s + url + u"\r\n第二段，完。"_s);
            QVERIFY2(QRegularExpression(u"^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"_s).match(row.time).hasMatch(),
                     qPrintable(row.time));
        }
    }

    void eachViewingIsARowOfTheEmbeddedDatabase()
    {
        StationServices real = services();
        {
            // Declared before the frame, so the frame is destroyed first and never holds a pointer
            // to a service that is gone. The block ends both before the file is opened for
            // checking.
            ArticleService service(ArticleService::storeBackend(real.configDir, real.protector));
            real.articles = &service;
            zhengwenframe frame(real, &m_reposter, nullptr, nullptr, 5s);
            for (int viewing = 0; viewing < 2; ++viewing) {
                frame.openArticle(article(u"http://a.cn/1.html"_s, u"标题"_s));
                QTRY_VERIFY_WITH_TIMEOUT(!frame.isFetchingText(), 10000);
            }
            // The service answers in the order it was asked: the rows are in once this is answered.
            bool answered = false;
            service.status(&frame, [&answered](const DatabaseStatus &) { answered = true; });
            QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        }
        // A named connection of its own reads the file, apart from the one the service used.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
        db.setDatabaseName(m_station->programDir() + u"data/t.db"_s);
        QVERIFY(db.open());
        QSqlQuery query(u"SELECT url, title, contents, editor FROM contents1 ORDER BY id"_s, db);
        int rows = 0;
        while (query.next()) {
            ++rows;
            QCOMPARE(query.value(0).toString(), u"http://a.cn/1.html"_s);
            QCOMPARE(query.value(1).toString(), u"标题"_s);
            QCOMPARE(query.value(2).toString(), u"第一段：http://a.cn/1.html\r\n第二段，完。"_s);
            QCOMPARE(query.value(3).toString(), u"责任编辑：甲"_s);
        }
        QCOMPARE(rows, 2);
        // The query and the database handle have to be released before removeDatabase(), or Qt
        // warns that the connection is still in use.
        query = QSqlQuery();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"check"_s);
    }

    void aFailedExtractionIsShownReleasesTheFetchAndStoresNothing()
    {
        // The exchange folder stays, so the missing program is the only cause of the failure.
        QVERIFY(QFile::remove(m_station->programDir() + u"yjzz1"_s));
        auto frame = makeFrame();
        frame->openArticle(article(u"http://a.cn/1.html"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isFetchingText(), 10000);
        QCOMPARE(frame->currentPage()->shownText(), u"正文提取失败：找不到提取程序 yjzz1"_s);
        QVERIFY(m_database.articleTexts.isEmpty());
    }

    void aPageClosedWhileItsTextIsFetchedStillReleasesTheFetch()
    {
        auto frame = makeFrame();
        frame->openArticle(article(u"http://a.cn/pause"_s));
        frame->closeAllPages();
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isFetchingText(), 10000);
        QTRY_COMPARE(m_database.articleTexts.size(), 1);
    }

    // A database that hangs holds only the rows: each fetch ends with its text shown, so the next
    // viewing is not refused as busy meanwhile.
    void theFetchEndsWithTheTextShownWhileItsRowIsStoredBeside()
    {
        m_database.holdTexts = true;
        // Released also when a check fails, or the service's thread would never end.
        const auto release = [this] {
            // exchange() lets only the first call through. The call in the test and the one on
            // leaving it therefore release two texts together, one for each viewing, not four.
            if (m_database.holdTexts.exchange(false))
                m_database.textsReleased.release(2);
        };
        const auto releaseOnReturn = qScopeGuard(release);
        auto frame = makeFrame();
        // The second article can only show its text if the first fetch is over, although the
        // database has not yet taken the first row.
        for (const QString &url : {u"http://a.cn/1.html"_s, u"http://a.cn/2.html"_s}) {
            frame->openArticle(article(url));
            QTRY_COMPARE_WITH_TIMEOUT(frame->currentPage()->shownText(), u"第一段："_s + url + u"\n第二段，完。"_s,
                                      10000);
            QVERIFY(!frame->isFetchingText());
        }
        // Proves that the database was really held while both texts were shown; without this the
        // test would also pass with a quick database.
        QVERIFY(m_database.articleTexts.isEmpty());
        release();
        QTRY_COMPARE(m_database.articleTexts.size(), 2);
        QCOMPARE(m_database.articleTexts.constLast().url, u"http://a.cn/2.html"_s);
    }

    // A refused article adds no page and gives one message. After a page is closed the same
    // article is accepted.
    void theNinetyFirstPageIsRefusedUntilOneIsClosed()
    {
        // Without the exchange folder every fetch ends at once.
        QVERIFY(QDir(m_station->programDir() + u"temp"_s).removeRecursively());
        auto frame = makeFrame();
        for (int i = 0; i < zhengwenframe::kPageLimit; ++i)
            frame->openArticle(article(u"http://a.cn/"_s + QString::number(i)));
        QCOMPARE(frame->pageCount(), 90);
        QVERIFY(m_prompts.messages.isEmpty());

        frame->openArticle(article(u"http://a.cn/extra"_s));
        QCOMPARE(frame->pageCount(), 90);
        QCOMPARE(m_prompts.messages, QStringList{u"标签已经超过100个\r\n请清空后再进行操作！"_s});

        frame->closeCurrentPage();
        frame->openArticle(article(u"http://a.cn/extra"_s));
        // One closed and one opened gives 90 again, and the message count below stays at 1.
        QCOMPARE(frame->pageCount(), 90);
        QCOMPARE(frame->currentPage()->article().urls, u"http://a.cn/extra"_s);
        QCOMPARE(m_prompts.messages.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isFetchingText(), 10000);
    }

    void closingPagesSelectsTheFirstAndTheLastOneLeavesTheFrame()
    {
        QVERIFY(QDir(m_station->programDir() + u"temp"_s).removeRecursively());
        auto frame = makeFrame();
        QSignalSpy lastClosed(frame.get(), &zhengwenframe::lastPageClosed);
        // Each address has its own title, so the pages left can be told apart after closing.
        for (const QString &n : {u"a"_s, u"b"_s, u"c"_s})
            frame->openArticle(article(u"http://a.cn/"_s + n, n));
        QCOMPARE(frame->currentPage()->article().title, u"c"_s);

        // The tab menu's only item closes the selected page.
        QAction *close = frame->tabMenu()->findChild<QAction *>(u"32869"_s);
        QVERIFY(close);
        QCOMPARE(close->text(), u"关闭(&C)"_s);
        // Selects b, the middle page. After it is closed the selection goes to index 0, not to c,
        // which moved into its place.
        frame->tabs()->setCurrentIndex(1);
        close->trigger();
        QCOMPARE(frame->pageCount(), 2);
        QCOMPARE(frame->tabs()->currentIndex(), 0);
        QCOMPARE(frame->page(0)->article().title, u"a"_s);
        QCOMPARE(frame->page(1)->article().title, u"c"_s);
        QCOMPARE(lastClosed.size(), 0);

        // Two pages are left, and only closing the second of them may emit lastPageClosed.
        close->trigger();
        close->trigger();
        QCOMPARE(frame->pageCount(), 0);
        QCOMPARE(lastClosed.size(), 1);
        close->trigger(); // nothing selected: nothing happens
        QCOMPARE(lastClosed.size(), 1);

        frame->openArticle(article(u"http://a.cn/d"_s));
        frame->openArticle(article(u"http://a.cn/e"_s));
        // This button closes all pages in one step. The signal count goes from 1 to 2, so two
        // pages closed together emit it once.
        frame->findChild<QPushButton *>(u"1"_s)->click();
        QCOMPARE(frame->pageCount(), 0);
        QCOMPARE(lastClosed.size(), 2);
        // The pages are gone, but their fetches may not be; the wait keeps them from running on
        // after the test.
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isFetchingText(), 10000);
    }

    void thePageButtonsHandTheArticleOn()
    {
        // Written before the frame is made, so the settings are there whenever they are read. The
        // empty base leaves the second service without an address, which disables its button.
        m_station->writeConfig(u"share.xml"_s,
                               u"<config><sina base=\"https://s/share?title=\" suffix=\"&amp;appkey=K\"/>"
                               u"<tencent base=\"\" suffix=\"\"/></config>"_s);
        QVERIFY(QDir(m_station->programDir() + u"temp"_s).removeRecursively());
        FakeDocuments documents;
        auto frame = makeFrame(&documents);
        // Address and title both contain characters with a meaning in a query, so any change on
        // the way to a button's target shows up.
        frame->openArticle(article(u"http://a.cn/1?a=1&b=2"_s, u"A&B #1"_s));
        Browser &page = *frame->currentPage();

        button(page, "1003")->click();
        button(page, "1001")->click();
        // The article's own address is opened unchanged, while in the share address it is percent
        // encoded. The extra parentheses keep the commas in the list from splitting the macro's
        // arguments.
        QCOMPARE(m_browser.opened,
                 (QStringList{u"http://a.cn/1?a=1&b=2"_s,
                              u"https://s/share?title=%23Tarvic%E8%88%86%E6%83%85PUSH%23A%26B%20%231"
                              u"http%3A%2F%2Fa.cn%2F1%3Fa%3D1%26b%3D2&appkey=K"_s}));
        // The disabled button must also have a tool tip.
        QVERIFY(!button(page, "1002")->isEnabled());
        QVERIFY(!button(page, "1002")->toolTip().isEmpty());

        button(page, "1006")->click();
        QCOMPARE(m_reposter.reposted, QStringList{u"http://a.cn/1?a=1&b=2"_s});

        button(page, "1060")->click();
        button(page, "1004")->click();
        button(page, "1007")->click();
        using Kind = DocumentDialogs::Kind;
        // The order follows the three clicks above: 1060 processes, 1004 exports and 1007 appends.
        QCOMPARE(documents.runs, (QList<std::pair<Kind, QString>>{{Kind::Process, u"http://a.cn/1?a=1&b=2"_s},
                                                                   {Kind::Export, u"http://a.cn/1?a=1&b=2"_s},
                                                                   {Kind::Append, u"http://a.cn/1?a=1&b=2"_s}}));
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isFetchingText(), 10000);
    }

    void withoutDocumentDialogsTheirButtonsAreDisabled()
    {
        QVERIFY(QDir(m_station->programDir() + u"temp"_s).removeRecursively());
        auto frame = makeFrame();
        frame->openArticle(article(u"http://a.cn/1"_s));
        for (const char *id : {"1060", "1004", "1007"})
            QVERIFY2(!button(*frame->currentPage(), id)->isEnabled(), id);
        // No share.xml: neither service is offered.
        QVERIFY(!button(*frame->currentPage(), "1001")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isFetchingText(), 10000);
    }

    void oneKeyRepostWritesItsCommandThenStartsTheProgram()
    {
        // The real reposter is used here, with fakes only for starting programs and for messages.
        OneKeyReposter reposter(m_station->programDir(), m_processes, m_prompts);
        const QString commandFile = m_station->programDir() + u"temp/one.dat"_s;
        // A longer old command shows that the file is replaced whole, with no z bytes left at its
        // end.
        writeBytes(commandFile, QByteArray(100, 'z'));
        reposter.repost(u"http://a.cn/新闻"_s, nullptr);
        QCOMPARE(readBytes(commandFile), QByteArray("{url}http://a.cn/\xD0\xC2\xCE\xC5{pic}xxx"));
        QCOMPARE(m_processes.calls, QStringList{u"start yjzz"_s});
        QVERIFY(m_prompts.messages.isEmpty());

        // An empty address starts nothing. It gives no message either, since the count after the
        // next call is still 1.
        reposter.repost(QString(), nullptr);
        QCOMPARE(m_processes.calls.size(), 1);

        QVERIFY(QDir(m_station->programDir() + u"temp"_s).removeRecursively());
        // The command cannot be written now. The program must not start, or it would run without
        // its command; the message names the file instead.
        reposter.repost(u"http://a.cn/2"_s, nullptr);
        QCOMPARE(m_processes.calls.size(), 1);
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY(m_prompts.messages.first().contains(u"temp/one.dat"_s));
    }

    void theMainWindowShowsTheFrameAndReturnsToTheSearchResults()
    {
        QVERIFY(QDir(m_station->programDir() + u"temp"_s).removeRecursively());
        auto windowOwner = makeWindow();
        CvornDlg &window = *windowOwner;
        auto *tabs = window.findChild<QTabWidget *>(u"1074"_s);
        QCOMPARE(tabs->tabText(2), u"正文查看"_s);
        QCOMPARE(tabs->widget(2), window.textFrame());
        // The command holds an ArticleViewer pointer. The cast converts the frame's pointer to
        // that base, so both sides of QCOMPARE have the same type.
        QCOMPARE(window.articleCommands().viewer, static_cast<ArticleViewer *>(window.textFrame()));
        QVERIFY(window.articleCommands().reposter);
        QCOMPARE(tabs->currentIndex(), 0);

        // Opened while the live preview is shown; closing the last page still goes to the search results.
        window.articleCommands().viewer->openArticle(article(u"http://a.cn/1"_s));
        // Opening an article through the command switches the window to tab 2, and the window's
        // state has to follow.
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(window.state().activeResultPage, ResultPage::ArticleText);
        window.textFrame()->closeCurrentPage();
        // Tab 0 was shown before the article, yet the window goes to tab 1: it does not remember
        // where it came from.
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(window.state().activeResultPage, ResultPage::SearchResults);
        QTRY_VERIFY_WITH_TIMEOUT(!window.textFrame()->isFetchingText(), 10000);
        window.shutdown();
    }

    void theRepostToolRepostsTheArticleHighlightedInTheListShown()
    {
        auto windowOwner = makeWindow();
        CvornDlg &window = *windowOwner;
        auto *tool = window.findChild<QToolButton *>(u"1043"_s);
        QVERIFY(tool->isEnabled());
        // The tool is enabled even without a highlighted row, so the click itself has to cope with
        // having no article.
        tool->click(); // nothing highlighted
        QVERIFY(m_processes.calls.isEmpty());

        // The row is handed over with its ownership; the address is its second field and the one
        // expected in the command file.
        window.previewPage()->addPreviewRow(
            std::make_unique<ArticleRow>(ArticleRow{0, u"http://a.cn/9"_s, u"t"_s, false, {}, {}, {}, {}}));
        window.previewPage()->list()->selectRow(0);
        tool->click();
        // Checks the whole path from the highlighted row through the real reposter to the command
        // file; the started program is only recorded.
        QCOMPARE(readBytes(m_station->programDir() + u"temp/one.dat"_s), QByteArray("{url}http://a.cn/9{pic}xxx"));
        QCOMPARE(m_processes.calls, QStringList{u"start yjzz"_s});
        window.shutdown();
    }
};

// Widgets need a QApplication, which this main provides here, unlike the guiless one of the tests
// without a window.
QTEST_MAIN(TestArticleFrame)
#include "tst_articleframe.moc"
