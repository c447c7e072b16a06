// The desktop program from end to end on a station that has collected: a local web site, the
// headless collector filling the database, then the main window with its real article service,
// text extractor and document program finding, listing, reading and exporting what was collected.
// The database is the embedded one, or PostgreSQL with TARVIC_DESKTOP_ENGINE=pgsql (and the test
// server of TARVIC_TEST_PGSQL). With TARVIC_SCREENSHOT_DIR set the window is saved there at each
// step, and each dialog and window it opens under its class name (run under a real display for
// pictures an operator would see; scripts/screenshots.sh makes the help's pictures so).

#include "tests/article/articlepages.h"
#include "core/store/articleservice.h"
#include "gui/results/csearchlistdlg.h"
#include "gui/mainwindow/cvorndlg.h"
#include "gui/tree/cxtreectrl.h"
#include "gui/mainwindow/desktopsession.h"
#include "tests/gui/guifixture.h"
#include "core/platform/pidfileprocesscontrol.h"
#include "gui/results/resultpanel.h"
#include "gui/results/resultrowcommands.h"
#include "tests/collection/sitepages.h"
#include "tests/common/screenshot.h"
#include "tests/store/storefixture.h"
#include "gui/articles/zhengwenframe.h"
#include "gui/articles/articlepage.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

QByteArray readArticle(const QString &name)
{
    QFile file(sharedArticlesDir() + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sentence of each article's body, as its page has it.
const QString kFirstTitle = u"多地项目连环爆雷 狂奔的龙湖集团暗伤曝露"_s;
const QString kFirstSentence = u"龙湖集团公布了2019年中期业绩报告"_s;
const QString kSecondTitle = u"法国再次爆发全国跨行业大罢工 巴黎交通几乎瘫痪"_s;
const QString kSecondSentence = u"法国9日再次爆发全国跨行业大罢工"_s;
const QString kGoneTitle = u"这篇文章的网页已经被网站删除了"_s;
const QString kPageName = u"本地要闻"_s;

SqlDialect::Kind engineUnderTest()
{
    return test::engineKind(qEnvironmentVariable("TARVIC_DESKTOP_ENGINE"));
}

void writeTaskFile(const ConfigDir &dir, const QString &inner)
{
    QFile file(dir.taskFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n") < 0
        || file.write(gbk::encode(QString(u"<config name=\"所有监控页面\">"_s + inner + u"</config>"_s))) < 0)
        qFatal("cannot write task.xml");
}

// The threads of this process by name, sorted.
QStringList threadNames()
{
    QStringList names;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll().trimmed()));
    }
    // Under a desktop platform the tray icon starts Qt's D-Bus thread, which lives as long as the
    // process does: it is not a part of the session.
    names.removeAll(u"QDBusConnection"_s);
    names.sort();
    return names;
}

} // namespace

class TestDesktopFlow : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QTemporaryDir m_home;
    std::unique_ptr<test::Station> m_station;
    LocalSite m_site;
    FakePrompts m_prompts;
    FakeBrowser m_browser;
    std::unique_ptr<PidFileProcessControl> m_processes;
    std::unique_ptr<DesktopSession> m_session;
    CvornDlg *m_window = nullptr;
    // What the process had before the session: the session leaves no more behind.
    QStringList m_connectionsBefore;
    QStringList m_threadsBefore;

    QString firstUrl() const { return m_site.url(u"/news/2026/a1.html"_s); }
    QString secondUrl() const { return m_site.url(u"/news/2026/a2.html"_s); }
    QString goneUrl() const { return m_site.url(u"/news/2026/gone.html"_s); }

    void screenshot(const QString &step) { saveScreenshot(*m_window, u"CvornDlg-"_s + step); }
    static QString windowName(const QWidget &window)
    {
        return QString::fromLatin1(window.metaObject()->className()).section(u"::"_s, -1);
    }
    static void linkProgram(const QString &name, const QString &programDir)
    {
        const QString built = QStringLiteral(TARVIC_PROGRAMS_DIR "/") + name;
        if (!QFile::link(built, programDir + name))
            qFatal("cannot link %s into the program directory", qPrintable(name));
    }
    CSearchListDlg &searchPage() { return *m_window->searchPage(); }
    int rowOf(const QString &url)
    {
        const qsizetype row = urlsOf(searchPage()).indexOf(url);
        if (row < 0)
            qFatal("%s is not on the search page", qPrintable(url));
        return int(row);
    }
    // Runs a command of the row's context menu, the row highlighted alone.
    void runRowCommand(const QString &url, const QString &id)
    {
        searchPage().list()->clearSelection();
        searchPage().list()->selectRow(rowOf(url));
        QMenu menu;
        searchPage().rowCommands()->fillMenu(menu);
        auto *action = menu.findChild<QAction *>(id);
        QVERIFY2(action && action->isEnabled(), qPrintable(id));
        action->trigger();
    }
    QTreeWidgetItem *treeItem(const QString &name)
    {
        QTreeWidgetItem *item = m_window->tree()->firstItemNamed(name);
        if (!item)
            qFatal("no tree item %s", qPrintable(name));
        return item;
    }
    // Opens the article's text page through the row menu and waits for its text.
    QString viewText(const QString &url)
    {
        zhengwenframe *frame = m_window->textFrame();
        const int pagesBefore = frame->pageCount();
        runRowCommand(url, u"32777"_s);
        if (frame->pageCount() != pagesBefore + 1)
            return {};
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!frame->isFetchingText(), 60000); }();
        return frame->currentPage()->shownText();
    }
    int storedViewings(const QString &url)
    {
        const QVariant count = m_station->raw().value(u"SELECT count(*) FROM contents1 WHERE url = ?"_s, {url});
        return count.isValid() ? count.toInt() : -1;
    }
    QString programDir() const { return m_station->configDir().programDir(); }
    void backToResults()
    {
        m_window->textFrame()->closeAllPages();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        if (engineUnderTest() == SqlDialect::Kind::Pgsql && test::pgsqlTestServer().isEmpty())
            QSKIP(test::kPgsqlSkip);
        m_station = std::make_unique<test::Station>(m_root.path(), engineUnderTest());
        // The list page names the two articles and one the site has deleted since.
        m_site.set(u"/list.html"_s, page(utf8Page({{u"/news/2026/a1.html"_s, kFirstTitle},
                                                   {u"/news/2026/a2.html"_s, kSecondTitle},
                                                   {u"/news/2026/gone.html"_s, kGoneTitle}})));
        const QByteArray first = readArticle(u"163-1.html"_s);
        const QByteArray second = readArticle(u"xinhuanet-1.html"_s);
        if (first.isEmpty() || second.isEmpty())
            QSKIP("the shared article pages are not beside the source tree");
        m_site.set(u"/news/2026/a1.html"_s, page(first));
        m_site.set(u"/news/2026/a2.html"_s, page(second));
        m_site.set(u"/news/2026/gone.html"_s, SiteAnswer{404, "text/html", "<html><body>not found</body></html>", {}});
        writeTaskFile(m_station->configDir(), u"<node0 name=\"要闻\" data=\"no\"><node1 name=\"%1\" data=\"yes\" value=\"%2\" "
                              u"cycle=\"30\" editor=\"责任编辑：甲\" weight=\"5\" keyword=\"false\" area=\"false\"/></node0>"_s
                                  .arg(kPageName, m_site.url(u"/list.html"_s)));
        // As an installation prepares a program directory: its folders and the programs used here.
        for (const QString &folder : {u"temp"_s, u"documents"_s, u"template"_s, u"backup"_s})
            QVERIFY(QDir(programDir()).mkpath(folder));
        for (const QString &program : {u"yjzz1"_s, u"out"_s})
            linkProgram(program, programDir());
        // The collector reads the database password with the key of the user running it.
        const QString userKey = m_home.path() + u"/tarvic-station/password.key"_s;
        QVERIFY(QDir().mkpath(QFileInfo(userKey).absolutePath()));
        QVERIFY(!QFile::exists(m_root.path() + u"/key/user.key"_s)
                || QFile::copy(m_root.path() + u"/key/user.key"_s, userKey));

        QProcess collector;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, m_home.path());
        collector.setProcessEnvironment(environment);
        collector.start(QStringLiteral(TARVIC_PROGRAMS_DIR "/tarvic-collect"),
                        QStringList{u"--dir"_s, programDir(), u"--once"_s, u"--pause-ms"_s, u"0"_s, u"--quiet"_s});
        QVERIFY(collector.waitForFinished(120000));
        QVERIFY2(collector.exitStatus() == QProcess::NormalExit && collector.exitCode() == 0,
                 collector.readAllStandardError().constData());
        QCOMPARE(m_station->raw().value(u"SELECT count(*) FROM contents"_s).toInt(), 3);

        m_processes = std::make_unique<PidFileProcessControl>(programDir());
        m_connectionsBefore = QSqlDatabase::connectionNames();
        m_threadsBefore = threadNames();
        StationServices services{m_station->configDir(), m_station->protector(), &m_prompts, m_processes.get(),
                                 &m_browser, nullptr, {}, u"测试站"_s, {}};
        m_session = std::make_unique<DesktopSession>(
            services, std::make_unique<ArticleService>(
                          ArticleService::storeBackend(m_station->configDir(), m_station->protector())));
        m_window = m_session->window();
        QSignalSpy checked(m_window, &CvornDlg::databaseChecked);
        m_session->start();
        m_window->resize(1200, 760);
        QVERIFY(checked.wait(10000));
        QCOMPARE(checked.first().first().toBool(), true);
    }

    void cleanupTestCase()
    {
        m_session.reset();
    }

    void aSearchAndAListingShowTheCollectedRows()
    {
        auto *mode = m_window->findChild<QComboBox *>(u"1054"_s);
        mode->setCurrentText(u"按未读"_s);
        QSignalSpy shown(m_window->resultPanel(), &ResultPanel::searchShown);
        m_window->findChild<QPushButton *>(u"1052"_s)->click();
        QVERIFY(shown.wait(10000));
        const QStringList found = urlsOf(searchPage());
        QCOMPARE(QSet<QString>(found.cbegin(), found.cend()),
                 (QSet<QString>{firstUrl(), secondUrl(), goneUrl()}));
        QCOMPARE(searchPage().model().row(rowOf(firstUrl())).title, kFirstTitle);
        screenshot(u"search-unread"_s);

        searchPage().clearList();
        m_window->findChild<QComboBox *>(u"1073"_s)->setCurrentText(u"全部"_s);
        QSignalSpy listed(m_window->resultPanel(), &ResultPanel::itemListed);
        emit m_window->tree()->itemDoubleClicked(treeItem(kPageName), 0);
        QVERIFY(listed.wait(10000));
        QCOMPARE(searchPage().model().rowCount(), 3);
        QCOMPARE(m_window->findChild<QLabel *>(u"1055"_s)->text(), u"(3/3)"_s);
        QCOMPARE(treeItem(kPageName)->text(0), kPageName + u"(3/3)"_s);
        screenshot(u"listing"_s);
    }

    // Every command of the menus that opens a window opens the one it names, modal through the
    // prompts or beside the window.
    void eachCommandOpensItsWindow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("treeItem");
        QTest::addColumn<QString>("window");
        QTest::newRow("数据库设置") << u"32895"_s << QString() << u"CDbSetupDlg"_s;
        QTest::newRow("定时保存") << u"32815"_s << QString() << u"CDingshi_sava_Dlg"_s;
        QTest::newRow("添加新分类") << u"32804"_s << u"要闻"_s << u"CAddClassDialog"_s;
        QTest::newRow("修改分类") << u"32806"_s << u"要闻"_s << u"CRe_ClassDlg"_s;
        QTest::newRow("添加监控页面") << u"32803"_s << u"要闻"_s << u"CAddPageDialog"_s;
        QTest::newRow("源健康") << u"sourceHealth"_s << QString() << u"SourceHealthWindow"_s;
        QTest::newRow("全局设置") << u"32773"_s << QString() << u"GlobalSetting"_s;
        QTest::newRow("皮肤设置") << u"32849"_s << QString() << u"Adjustskin"_s;
        QTest::newRow("关键词设置") << u"32859"_s << QString() << u"CKeyword"_s;
        QTest::newRow("自动扫描设置") << u"32896"_s << QString() << u"onautotips"_s;
        QTest::newRow("过滤字符设置") << u"32897"_s << QString() << u"Onreplname"_s;
        QTest::newRow("编辑人员管理") << u"32899"_s << QString() << u"zereneditor"_s;
        QTest::newRow("添加模板") << u"32810"_s << QString() << u"CAdd_moban_dialog"_s;
        QTest::newRow("模板列表") << u"32812"_s << QString() << u"CMoban_list_dlg"_s;
        QTest::newRow("关于") << u"32826"_s << QString() << u"AboutBox"_s;
    }
    void eachCommandOpensItsWindow()
    {
        QFETCH(QString, action);
        QFETCH(QString, treeItem);
        QFETCH(QString, window);
        if (!treeItem.isEmpty())
            m_window->tree()->setCurrentItem(this->treeItem(treeItem));
        QStringList opened;
        m_prompts.onDialog = [&opened](QDialog &dialog) {
            opened.append(windowName(dialog));
            saveScreenshot(dialog, opened.last());
            return int(QDialog::Rejected);
        };
        const QWidgetList before = QApplication::topLevelWidgets();
        auto *command = m_window->findChild<QAction *>(action);
        QVERIFY2(command && command->isEnabled(), qPrintable(action));
        command->trigger();
        m_prompts.onDialog = nullptr;
        // A window beside the main one stays open: it is pictured and closed here.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (before.contains(widget) || !widget->isVisible() || !qobject_cast<QDialog *>(widget))
                continue;
            opened.append(windowName(*widget));
            saveScreenshot(*widget, opened.last());
            widget->close();
        }
        QCOMPARE(opened, QStringList{window});
    }

    // The document commands of a row open their dialogs; cancelled, they hand nothing on.
    void theDocumentCommandsOfARowOpenTheirDialogs()
    {
        QStringList opened;
        m_prompts.onDialog = [&opened](QDialog &dialog) {
            opened.append(windowName(dialog));
            saveScreenshot(dialog, opened.last());
            return int(QDialog::Rejected);
        };
        runRowCommand(firstUrl(), u"32788"_s);
        runRowCommand(firstUrl(), u"32834"_s);
        m_prompts.onDialog = nullptr;
        QCOMPARE(opened, (QStringList{u"CProcessDocDlg"_s, u"Zhuijia"_s}));
    }

    void viewingTheTextShowsTheArticleAndStoresEachViewing()
    {
        const QString text = viewText(firstUrl());
        QVERIFY2(text.contains(kFirstSentence), qPrintable(text.left(300)));
        QVERIFY2(!text.contains(u"<p>"_s) && !text.contains(u"function("_s), qPrintable(text.left(300)));
        screenshot(u"article-text"_s);
        QTRY_COMPARE_WITH_TIMEOUT(storedViewings(firstUrl()), 1, 10000);
        QVERIFY(viewText(firstUrl()).contains(kFirstSentence));
        QTRY_COMPARE_WITH_TIMEOUT(storedViewings(firstUrl()), 2, 10000);
        QVERIFY(viewText(secondUrl()).contains(kSecondSentence));
        backToResults();
    }

    void anArticleTheExtractorCannotReadShowsTheFailure()
    {
        const QString text = viewText(goneUrl());
        QVERIFY2(text.startsWith(u"正文提取失败："_s) && text.contains(u"网页无法读取"_s), qPrintable(text));
        screenshot(u"extraction-failed"_s);
        QCOMPARE(storedViewings(goneUrl()), 0);
        backToResults();
    }

    void theNinetyFirstPageIsRefused()
    {
        zhengwenframe *frame = m_window->textFrame();
        for (int opened = 0; opened < 90; ++opened)
            QVERIFY(!viewText(secondUrl()).isEmpty());
        QCOMPARE(frame->pageCount(), 90);
        m_prompts.messages.clear();
        runRowCommand(secondUrl(), u"32777"_s);
        QCOMPARE(frame->pageCount(), 90);
        QCOMPARE(m_prompts.messages, QStringList{u"标签已经超过100个\r\n请清空后再进行操作！"_s});
        screenshot(u"page-limit"_s);
        backToResults();
        QCOMPARE(frame->pageCount(), 0);
    }

    void exportingAnArticleWritesADocumentWithItsText()
    {
        QString number;
        m_prompts.onDialog = [&number](QDialog &dialog) {
            saveScreenshot(dialog, windowName(dialog));
            number = dialog.findChild<QLineEdit *>(u"1016"_s)->text();
            dialog.findChild<QPushButton *>(u"1"_s)->click();
            return dialog.result();
        };
        runRowCommand(firstUrl(), u"32789"_s);
        QVERIFY(!number.isEmpty());
        const QString document = programDir() + u"documents/"_s + number + u".docx"_s;
        // The document program runs on its own; its file is whole once it is renamed into place.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(document), 60000);

        // A second reader of the format: python-docx.
        QProcess reader;
        reader.start(u"/usr/bin/python3"_s,
                     QStringList{u"-c"_s, u"import sys, docx\n"
                               u"for p in docx.Document(sys.argv[1]).paragraphs:\n"
                               u"    print(p.text)\n"_s,
                      document});
        QVERIFY(reader.waitForFinished(60000));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        const QString paragraphs = QString::fromUtf8(reader.readAllStandardOutput());
        QVERIFY2(paragraphs.contains(kFirstSentence), qPrintable(paragraphs.left(500)));
        QVERIFY2(paragraphs.contains(u"龙湖集团"_s), qPrintable(paragraphs.left(500)));
    }

    // Last: the program's end. The operator leaves by the file menu while a scan waits for a
    // site that never answers; the event loop's code comes back once every part has stopped,
    // and no database connection or thread of the session is left.
    void leavingEndsEveryPartInOrder()
    {
        SiteAnswer held;
        held.hold = true;
        m_site.set(u"/list.html"_s, held);
        const int asked = m_site.requests(u"/list.html"_s);
        m_window->tree()->setCurrentItem(treeItem(kPageName));
        m_window->findChild<QAction *>(u"32798"_s)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m_site.requests(u"/list.html"_s) > asked, 10000);
        QVERIFY(m_window->station().isDatabaseReady());

        QTimer::singleShot(0, m_window, [window = m_window] { window->findChild<QAction *>(u"32819"_s)->trigger(); });
        QCOMPARE(m_session->exec(), 0);
        m_window = nullptr;
        QCOMPARE(m_session->window(), nullptr);

        QStringList connections = QSqlDatabase::connectionNames();
        connections.sort();
        m_connectionsBefore.sort();
        QCOMPARE(connections, m_connectionsBefore);
        // The session's own threads are joined by then. On the embedded database one pooled
        // thread that has run its last task may still be leaving when exec() returns, so the
        // count is given a moment; a thread still at work keeps it up and fails the check.
        QThreadPool::globalInstance()->waitForDone();
        QTRY_COMPARE_WITH_TIMEOUT(threadNames(), m_threadsBefore, 40000);
    }
};

QTEST_MAIN(TestDesktopFlow)
#include "tst_desktopflow.moc"
