/*
 * Runs the main window on a fresh station folder, with fakes in place of prompts, companion
 * programs, browser and database, and checks what start-up, the status tick, menus, buttons, exits
 * and crawl reports do to it. A test usually writes its configuration first and builds the window
 * after, because start-up reads those files; it then triggers an action and compares the visible
 * fields with the calls the fakes noted. Results from other threads come in through the event
 * loop, so such checks poll or wait for a signal. The fakes outlive a single test, so init()
 * clears what an earlier one may have left in them.
 */
#include "tests/collection/localsite.h"
#include "gui/results/alertnotifier.h"
#include "gui/results/cviewlistdlg.h"
#include "gui/results/resultlistmodel.h"
#include "core/config/gbk.h"
#include "gui/mainwindow/cvorndlg.h"
#include "gui/tree/cxtreectrl.h"
#include "gui/mainwindow/guicrawlobserver.h"
#include "gui/documents/exportdocdialog.h"
#include "guifixture.h"
#include "gui/mainwindow/onautotipsdlg.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <future>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

// Controls and menu entries are found by object name, which for most is a command number such as
// "1035". init() does not touch m_browser.opened or m_database.unread, so a test that depends on
// or changes them has to clear or restore them itself.
class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<StationDir> m_station;
    FakePrompts m_prompts;
    FakeProcesses m_processes;
    FakeBrowser m_browser;
    FakeDatabase m_database;

    std::unique_ptr<CvornDlg> makeWindow()
    {
        auto window = std::make_unique<CvornDlg>(m_station->services(m_prompts, m_processes, m_browser, m_database));
        // Made before initDialog() so that it is connected when the check starts. wait() counts
        // only signals that come after it is called, so the answer has to arrive through the event
        // loop.
        QSignalSpy checked(window.get(), &CvornDlg::databaseChecked);
        window->initDialog();
        window->show();
        // The database check runs beside the window; wait for its answer.
        if (!checked.wait(5000))
            qFatal("no database answer");
        return window;
    }

    // Aborts when the name is unknown or the control is of another type, so callers may use the
    // pointer unchecked. The default QWidget lets enabled() take push buttons and tool buttons
    // alike.
    template <typename T = QWidget>
    static T *control(CvornDlg &window, const char *id)
    {
        T *found = window.findChild<T *>(QString::fromLatin1(id));
        if (!found)
            qFatal("no control %s", id);
        return found;
    }
    static QString text(CvornDlg &window, const char *id) { return control<QLineEdit>(window, id)->text(); }
    static bool enabled(CvornDlg &window, const char *id) { return control(window, id)->isEnabled(); }

private slots:
    void init()
    {
        m_station = std::make_unique<StationDir>();
        m_station->writeDefaults();
        // A whole new object also drops the onDialog handler of the test before, which captured
        // local variables that no longer exist.
        m_prompts = FakePrompts();
        m_processes.calls.clear();
        m_processes.missing.clear();
        m_processes.failing.clear();
        // The window checks the database during start-up, so this has to be set before
        // makeWindow(); a test that wants a failing database changes it first.
        m_database.opens = true;
        m_database.markedRead.clear();
    }

    // QTest calls the function with the _data suffix first and then runs the test once per row,
    // with init() before each run.
    void startUpFillsTheWindowAndFollowsAutoXml_data()
    {
        QTest::addColumn<QString>("autoValue");
        QTest::addColumn<QString>("checkValue");
        QTest::addColumn<bool>("databaseOpens");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QStringList>("calls");
        // The old watchdog is ended before a new one is started; the lists are compared in order,
        // so swapping the two calls would fail.
        const QStringList restart{u"end vorncontrol"_s, u"start vorncontrol"_s};
        QTest::newRow("plain") << u"false"_s << u"false"_s << true << QStringList{} << QStringList{};
        QTest::newRow("auto and prompt") << u"true"_s << u"true"_s << true << QStringList{u"onautotips"_s} << restart;
        QTest::newRow("prompt only") << u"false"_s << u"true"_s << false << QStringList{u"onautotips"_s} << QStringList{};
        // The prompt needs exactly "true": "TRUE" gives no dialog. The row also shows that
        // automatic running starts although the database does not open.
        QTest::newRow("auto, TRUE prompt") << u"true"_s << u"TRUE"_s << false << QStringList{} << restart;
    }
    void startUpFillsTheWindowAndFollowsAutoXml()
    {
        QFETCH(QString, autoValue);
        QFETCH(QString, checkValue);
        QFETCH(bool, databaseOpens);
        QFETCH(QStringList, dialogs);
        QFETCH(QStringList, calls);
        m_station->writeConfig(u"auto.xml"_s, u"<config><auto value=\""_s + autoValue + u"\"/><check value=\""_s
                                                  + checkValue + u"\"/></config>"_s);
        m_database.opens = databaseOpens;
        bool runningWhenPrompted = false;
        CvornDlg *seen = nullptr;
        // The fake calls this in place of showing the dialog. It notes whether the periodic run is
        // already active at that moment, which shows that the run does not wait for the user's
        // answer to the prompt.
        m_prompts.onDialog = [&](QDialog &dialog) {
            seen = qobject_cast<CvornDlg *>(dialog.parentWidget());
            runningWhenPrompted = seen && seen->station().isPeriodicRunActive();
            return int(QDialog::Rejected);
        };
        auto window = makeWindow();
        const bool running = autoValue == u"true";
        QCOMPARE(m_prompts.dialogs, dialogs);
        // Without a dialog the handler is not called and the flag keeps its starting value, so
        // comparing it would say nothing.
        if (!dialogs.isEmpty())
            QCOMPARE(runningWhenPrompted, running);
        QCOMPARE(m_processes.calls, calls);
        QCOMPARE(window->station().isPeriodicRunActive(), running);
        // Two controls start the run (1003, 1035) and two stop it (1001, 1036); each pair is
        // enabled exactly when the other is not.
        QCOMPARE(enabled(*window, "1003"), !running);
        QCOMPARE(enabled(*window, "1035"), !running);
        QCOMPARE(enabled(*window, "1001"), running);
        QCOMPARE(enabled(*window, "1036"), running);

        QCOMPARE(text(*window, "1008"), databaseOpens ? u"连接正常"_s : u"连接失败"_s);
        QCOMPARE(window->station().isDatabaseReady(), databaseOpens);
        QTRY_COMPARE(text(*window, "1030"), u"3"_s); // counted beside the window
        QCOMPARE(text(*window, "1029"), u"是"_s);
        QCOMPARE(text(*window, "1028"), u"初始化运行.."_s);
        // Later tests rely on these ends: the job bar starts again after 100 and the heartbeat
        // after 30.
        QCOMPARE(control<QProgressBar>(*window, "1009")->maximum(), 100);
        QCOMPARE(control<QProgressBar>(*window, "1010")->maximum(), 30);
        QCOMPARE(control<QTabWidget>(*window, "1074")->tabText(0), u"实时预览"_s);
        QCOMPARE(window->tree()->rootItem()->text(0), u"所有监控页面"_s);
        QCOMPARE(control<QToolButton>(*window, "1041")->toolTip(), u"退出程序"_s);
        QCOMPARE(window->tree()->toolTip(), u"监控页面列表"_s);
    }

    void anUnreadableTaskFileIsReportedAndSetAsideBeforeAnyEdit()
    {
        QFile file(m_station->configFile(u"task.xml"_s));
        QVERIFY(file.open(QIODevice::Append));
        file.write("<node0 name=\"a&b\"/>"); // after the document element, and an unescaped "&"
        file.close();
        // The bytes are read before the window is built, because start-up moves the file away.
        // They are compared with the set-aside copy further down.
        const QByteArray broken = [&] { QFile f(file.fileName()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        m_station->writeConfig(u"replace.xml"_s, u"<config><replace name=\"x\"</config>"_s);

        auto window = makeWindow();
        QCOMPARE(m_prompts.messages.size(), 1);
        const QString message = m_prompts.messages.first();
        QVERIFY2(message.startsWith(u"监控文件无法读取："_s), qPrintable(message));
        QVERIFY(message.contains(u"task.xml:"_s));
        QVERIFY(message.contains(u"配置文件无法读取："_s) && message.contains(u"replace.xml:2:"_s));
        // The file is moved, not copied: nothing stays under the old name, and the copy set aside
        // must hold the same bytes, including the damage.
        QVERIFY(!QFile::exists(file.fileName()));
        // The ending after "unreadable-" varies, hence the pattern. Exactly one match is required,
        // and the message has to give that name so that the user can find the file.
        const QStringList aside = QDir(m_station->programDir() + u"config"_s).entryList({u"task.xml.unreadable-*"_s});
        QCOMPARE(aside.size(), 1);
        QVERIFY(message.contains(aside.first()));
        QFile kept(m_station->configFile(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), broken);
        // The root item still exists when no task file could be read; it just has no children.
        QCOMPARE(window->tree()->rootItem()->childCount(), 0);
    }

    // The database would only say that no password was supplied.
    void aSealedPasswordWhoseKeyIsMissingIsNamedAtStartUp()
    {
        const QString key = m_station->programDir() + u"key/user.key"_s;
        // Sealing has to come before the key is removed. That remove() succeeds proves a key file
        // was there, so the password was sealed under a key that is now gone.
        const QString sealed = PasswordProtector(key).protect(u"secret"_s);
        QVERIFY(PasswordProtector::isProtected(sealed));
        QVERIFY(QFile::remove(key));
        m_station->writeConfig(u"global.xml"_s, u"<config><global show_result=\"false\"/><database server=\"db\" "
                                                u"username=\"u\" password=\"%1\" selectdb=\"pgsql\"/><getimg get=\"false\"/>"
                                                u"<usekeyword value=\"false\"/></config>"_s.arg(sealed));
        // The fake database still reports that it opens, so the one message is about the missing
        // key and not about a failed connection.
        auto window = makeWindow();
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY2(m_prompts.messages.first().contains(u"密码密钥文件 "_s + QDir::toNativeSeparators(key) + u" 不存在"_s),
                 qPrintable(m_prompts.messages.first()));
    }

    void feedbackEntryOpensTheConfiguredPageOrIsNotShown()
    {
        {
            // The inner block destroys this window before the second one is built; the entry is
            // decided when a window is made, so the new address needs a new window.
            auto window = makeWindow();
            QVERIFY(!window->findChild<QAction *>(u"32891"_s)); // no address delivered
        }
        m_station->writeConfig(u"global.xml"_s, u"<config><global show_result=\"true\"/><database selectdb=\"access\" "
                                                u"accserver=\"data/t.db\"/><getimg get=\"false\"/><usekeyword value=\"false\"/>"
                                                u"<feedback url=\"https://feedback.example/station\"/></config>"_s);
        // init() does not clear this list, so it is emptied here to make the exact comparison
        // below hold.
        m_browser.opened.clear();
        auto window = makeWindow();
        QAction *feedback = window->findChild<QAction *>(u"32891"_s);
        QVERIFY(feedback);
        QCOMPARE(feedback->text(), u"反馈问题"_s);
        feedback->trigger();
        QCOMPARE(m_browser.opened, QStringList{u"https://feedback.example/station"_s});
    }

    void lostRowsTurnTheDatabaseFieldToFailedWithTheReason()
    {
        auto window = makeWindow();
        QCOMPARE(text(*window, "1008"), u"连接正常"_s);
        // The observer is a child of the window. Called on the window's own thread it passes a
        // report on at once, so the fields can be compared without waiting.
        auto *observer = window->findChild<GuiCrawlObserver *>();
        QVERIFY(observer);
        // 25 rows with none stored and none lost is an ordinary result when they were known
        // before, so the field must stay as it is.
        CrawlReport duplicatesOnly{u"国内"_s, true, 25, 0, 0, {}, {}};
        observer->jobFinished(duplicatesOnly);
        QCOMPARE(text(*window, "1008"), u"连接正常"_s);
        // Here 3 stored and 22 lost make up the 25. The lost rows turn the field to failed, and
        // the error text becomes its tooltip.
        CrawlReport lost{u"国内"_s, true, 25, 3, 22, u"server closed the connection unexpectedly"_s, {}};
        observer->jobFinished(lost);
        QCOMPARE(text(*window, "1008"), u"连接失败"_s);
        QCOMPARE(control<QLineEdit>(*window, "1008")->toolTip(), u"数据库写入失败：server closed the connection unexpectedly"_s);
    }

    // The titles a crawl job stored reach the tray's alert notice; rows without a keyword do not.
    void storedAlertRowsReachTheTrayNotice()
    {
        m_station->writeConfig(u"keyword.xml"_s, u"<config><keyword name=\"洪水\" weight=\"3\"/></config>"_s);
        auto window = makeWindow();
        auto *observer = window->findChild<GuiCrawlObserver *>();
        auto *notifier = window->findChild<AlertNotifier *>();
        QVERIFY(observer && notifier);
        QSignalSpy noticed(notifier, &AlertNotifier::noticed);
        // Both titles are reported as stored, but just the second contains 洪水, so the notice
        // counts one and lists that title alone.
        observer->jobFinished(CrawlReport{u"国内"_s, true, 2, 2, 0, {}, {}, {u"天气晴"_s, u"突发洪水"_s}});
        QCOMPARE(noticed.size(), 1);
        QCOMPARE(noticed[0][0].toString(), u"预警：1 条"_s);
        QCOMPARE(noticed[0][1].toString(), u"突发洪水"_s);
    }

    // Rows already listed take the new keywords when keyword.xml is replaced, as the keyword
    // dialog saves it: colours and tooltips do not wait for the next listing.
    void listedRowsFollowAKeywordEdit()
    {
        m_station->writeConfig(u"keyword.xml"_s, u"<config><keyword name=\"洪水\" weight=\"3\"/></config>"_s);
        auto window = makeWindow();
        // A new preview row goes in at the top. 天气晴 is added last and so becomes row 0 with weight
        // 0, and 突发洪水 becomes row 1 with weight 3.
        for (const QString &title : {u"突发洪水"_s, u"天气晴"_s})
            window->previewPage()->addPreviewRow(
                std::make_unique<ArticleRow>(ArticleRow{0, u"http://x/"_s + title, title, false, {}, {}, {}, {}}));
        const ResultListModel &model = window->previewPage()->model();
        // A function, not a stored list, because the polling comparison below has to read the
        // model again at each try.
        const auto weights = [&model] {
            QList<int> list;
            for (int row = 0; row < model.rowCount(); ++row)
                list.append(model.index(row, 0).data(ResultListModel::AlertWeightRole).toInt());
            return list;
        };
        QCOMPARE(weights(), (QList<int>{0, 3}));

        // QSaveFile writes to a temporary file and puts it in place of the old one on commit(), so
        // the window has to notice a replaced file and not just one written to in place.
        QSaveFile file(m_station->configFile(u"keyword.xml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n");
        // The text is encoded by hand because the header written before it declares GB2312; UTF-8
        // bytes under that header would be misread.
        file.write(gbk::encode(u"<config><keyword name=\"天气\" weight=\"1\"/><keyword name=\"暴雨\" weight=\"2\"/></config>"_s));
        QVERIFY(file.commit());
        // The new list gives 天气 weight 1, so row 0 goes from 0 to 1. 洪水 is no longer a keyword and
        // 暴雨 is in neither title, so row 1 goes from 3 to 0 and loses its colour.
        QTRY_COMPARE(weights(), (QList<int>{1, 0}));
        QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(), u"天气晴\n预警关键词：天气（权重 1）"_s);
        QVERIFY(!model.index(1, 0).data(Qt::BackgroundRole).isValid());
    }

    void everyNumberedControlExists()
    {
        auto window = makeWindow();
        for (const char *id : {"1001", "1002", "1003", "1004", "1005", "1008", "1009", "1010", "1021", "1022", "1028",
                               "1029", "1030", "1035", "1036", "1037", "1038", "1039", "1040", "1041", "1042", "1043",
                               "1046", "1047", "1048", "1050", "1052", "1053", "1054", "1055", "1056", "1057", "1058",
                               "1064", "1065", "1066", "1067", "1072", "1073", "1074", "1092"})
            QVERIFY2(window->findChild<QWidget *>(QString::fromLatin1(id)), id);
        // Every menu item carries its command number (the station's own additions a name); commands
        // of windows not built yet are left out.
        QStringList items;
        // Walks the entries directly below each top menu; a submenu would count as one entry under
        // its own name. Each action in the menu bar must own a menu, or the inner loop would use a
        // null pointer.
        for (QAction *menu : window->findChild<QMenuBar *>()->actions()) {
            for (QAction *item : menu->menu()->actions()) {
                if (!item->isSeparator())
                    items.append(item->objectName());
            }
        }
        // The whole list is compared in order, so adding, removing or moving a menu entry means
        // changing it here as well.
        QCOMPARE(items, (QStringList{u"32895"_s, u"32820"_s, u"32821"_s, u"importOpml"_s, u"exportOpml"_s, u"32815"_s, u"32819"_s, u"32804"_s, u"32803"_s,
                                     u"32798"_s, u"32822"_s, u"32823"_s, u"32806"_s, u"sourceHealth"_s, u"32825"_s, u"32836"_s, u"32838"_s,
                                     u"32773"_s, u"32849"_s, u"32859"_s, u"32896"_s, u"32897"_s, u"32899"_s, u"32810"_s,
                                     u"32812"_s, u"32907"_s, u"32908"_s, u"32906"_s, u"57670"_s, u"32910"_s, u"32841"_s,
                                     u"32826"_s}));
    }

    void theSavedSkinIsAStyleSheetFile_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("sheet");
        // A value that names no readable style sheet, be it a call-like text or a path to a
        // missing file, leaves the application without a style and is not an error.
        QTest::newRow("default") << u"SkinH_Attach();"_s << QString();
        QTest::newRow("skin file") << u"skins/blue.qss"_s << u"QDialog { background: rgb(220, 232, 246); }"_s;
        QTest::newRow("missing file") << u"skins/none.qss"_s << QString();
    }
    void theSavedSkinIsAStyleSheetFile()
    {
        QFETCH(QString, server);
        QFETCH(QString, sheet);
        QDir(m_station->programDir()).mkpath(u"skins"_s);
        QFile file(m_station->programDir() + u"skins/blue.qss"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(u"QDialog { background: rgb(220, 232, 246); }"_s.toUtf8());
        file.close();
        m_station->writeConfig(u"skin.xml"_s, u"<config><skin server=\""_s + server + u"\"/></config>"_s);
        auto window = makeWindow();
        // The style sheet belongs to the whole application. It is taken off before the comparison,
        // because a failing check returns at once and would leave the skin on for the tests that
        // follow.
        const QString applied = qApp->styleSheet();
        qApp->setStyleSheet(QString());
        QCOMPARE(applied, sheet);
    }

    void theMiniPageStartsWhenSkinminiSaysYes()
    {
        m_station->writeConfig(u"skinmini.xml"_s, u"<config><skin auto=\"yes\"/></config>"_s);
        auto window = makeWindow();
        // The exact list also shows that the watchdog is left alone: starting the mini page does
        // not start a periodic run.
        QCOMPARE(m_processes.calls, QStringList{u"start mini"_s});
    }

    // A menu's companion that is not there says which program and where it was looked for, and
    // the log has it too.
    void aCompanionThatDoesNotStartIsNamed_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("program");
        QTest::newRow("内容检索") << u"32825"_s << u"Quelm"_s;
        QTest::newRow("邮件通讯录管理") << u"32836"_s << u"UsermaiList"_s;
        QTest::newRow("邮件实时PUSH") << u"32838"_s << u"SendMail"_s;
        QTest::newRow("在线升级") << u"32841"_s << u"AutoSoftUpdate/AutoUpdate"_s;
        QTest::newRow("迷你新闻页") << u"32910"_s << u"mini"_s;
    }
    void aCompanionThatDoesNotStartIsNamed()
    {
        QFETCH(QString, command);
        QFETCH(QString, program);
        auto window = makeWindow();
        QAction *action = window->findChild<QAction *>(command);
        QVERIFY(action);
        action->trigger();
        // Start-up made no calls with the default files, so the list holds just this one.
        QCOMPARE(m_processes.calls, QStringList{u"start "_s + program});
        QVERIFY(m_prompts.messages.isEmpty());

        m_processes.missing = QStringList{program};
        // Has to be registered before the action runs. It keeps the warning out of the output and
        // also fails the test if the warning does not come, which proves that the log gets the
        // text too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"companion program \"%1\" not found; looked in"_s
                                                                  .arg(QRegularExpression::escape(program))));
        action->trigger();
        QCOMPARE(m_prompts.messages, QStringList{u"找不到程序 %1，已在以下位置查找：\n/programs\n/usr/bin"_s.arg(program)});

        // The same window goes through three outcomes: started, not found, and found but not
        // started. The missing list is emptied so that the program counts as found again.
        m_processes.missing.clear();
        m_processes.failing = QStringList{program};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"companion program \"%1\" found as .* but not started"_s
                                                                  .arg(QRegularExpression::escape(program))));
        action->trigger();
        // The message about the missing program is still in the list, so the new one is the second
        // and the last.
        QCOMPARE(m_prompts.messages.size(), 2);
        QCOMPARE(m_prompts.messages.constLast(), u"程序 %1 无法启动：/programs/%1"_s.arg(program));
    }

    // At start-up the missing mini page is logged only: a box would hold the collection's start.
    void aMissingMiniPageAtStartUpIsOnlyLogged()
    {
        m_station->writeConfig(u"skinmini.xml"_s, u"<config><skin auto=\"yes\"/></config>"_s);
        // Set before the window is built, since the mini page is started during start-up. The
        // warning pattern is registered ahead of it for the same reason.
        m_processes.missing = QStringList{u"mini"_s};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"companion program \"mini\" not found"_s));
        auto window = makeWindow();
        QCOMPARE(m_processes.calls, QStringList{u"start mini"_s});
        QVERIFY(m_prompts.messages.isEmpty());
    }

    void autoRunPromptReadsAndWritesAutoXml_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("autoTicked");
        QTest::addColumn<bool>("noPromptTicked");
        QTest::newRow("on, prompt") << u"<config><auto value=\"true\"/><check value=\"true\"/></config>"_s << true << false;
        QTest::newRow("off, no prompt") << u"<config><auto value=\"false\"/><check value=\"false\"/></config>"_s << false << true;
        // Values are compared exactly: "TRUE" does not tick automatic running, and an empty check
        // value does not tick the no-prompt box, which takes "false".
        QTest::newRow("odd values") << u"<config><auto value=\"TRUE\"/><check value=\"\"/></config>"_s << false << false;
    }
    void autoRunPromptReadsAndWritesAutoXml()
    {
        QFETCH(QString, file);
        QFETCH(bool, autoTicked);
        QFETCH(bool, noPromptTicked);
        m_station->writeConfig(u"auto.xml"_s, file);
        auto window = makeWindow();
        // The first row has check set to "true", so start-up has already shown this dialog once.
        // Clearing the list and setting the handler afterwards keep that showing out of the
        // checks.
        m_prompts.dialogs.clear(); // the start-up prompt
        m_prompts.onDialog = [&](QDialog &d) {
            auto &dialog = static_cast<onautotips &>(d);
            // QCOMPARE returns without a value, which the handler cannot do as it has to give an
            // int. Inside this void function a failed check skips just the remaining comparisons,
            // and the dialog is still answered.
            [&] {
                QCOMPARE(dialog.windowTitle(), u"是否自动运行"_s);
                QCOMPARE(dialog.autoRunCheck()->isChecked(), autoTicked);
                QCOMPARE(dialog.noPromptCheck()->isChecked(), noPromptTicked);
            }();
            // The opposite of what was loaded is saved, so a file left unchanged would fail: a
            // loaded "true" has to come back as "false". Ticking the no-prompt box stores check as
            // "false" in each row.
            dialog.autoRunCheck()->setChecked(!autoTicked);
            dialog.noPromptCheck()->setChecked(true);
            // result() is read straight after the click, so the button has to save and finish the
            // dialog within the click itself.
            QTest::mouseClick(dialog.findChild<QPushButton *>(u"1"_s), Qt::LeftButton);
            return dialog.result();
        };
        window->findChild<QAction *>(u"32896"_s)->trigger();
        QCOMPARE(m_prompts.dialogs, QStringList{u"onautotips"_s});
        const QString saved = m_station->readConfig(u"auto.xml"_s);
        QVERIFY2(saved.contains(autoTicked ? u"<auto value=\"false\"/>"_s : u"<auto value=\"true\"/>"_s), qPrintable(saved));
        QVERIFY2(saved.contains(u"<check value=\"false\"/>"_s), qPrintable(saved));
    }

    void templateCommandsOpenTheTemplateDialogs()
    {
        auto window = makeWindow();
        QVERIFY(enabled(*window, "1038"));
        QVERIFY(enabled(*window, "1039"));
        QList<QWidget *> parents;
        m_prompts.onDialog = [&](QDialog &dialog) {
            parents.append(dialog.parentWidget());
            return int(QDialog::Rejected);
        };
        // The two tool buttons and the two menu entries are meant to open the same pair of
        // dialogs, each with the main window as its parent.
        QTest::mouseClick(control<QToolButton>(*window, "1038"), Qt::LeftButton);
        QTest::mouseClick(control<QToolButton>(*window, "1039"), Qt::LeftButton);
        window->findChild<QAction *>(u"32810"_s)->trigger();
        window->findChild<QAction *>(u"32812"_s)->trigger();
        QCOMPARE(m_prompts.dialogs, (QStringList{u"CAdd_moban_dialog"_s, u"CMoban_list_dlg"_s,
                                                 u"CAdd_moban_dialog"_s, u"CMoban_list_dlg"_s}));
        QCOMPARE(parents, QList<QWidget *>(4, window.get()));

        // OUTPORT exports the highlighted row of the list shown, and nothing without one.
        m_prompts.dialogs.clear();
        // The preview is empty and nothing is highlighted, so the button must not open a dialog.
        QTest::mouseClick(control<QToolButton>(*window, "1042"), Qt::LeftButton);
        QVERIFY(m_prompts.dialogs.isEmpty());
        QString exported;
        m_prompts.onDialog = [&](QDialog &dialog) {
            exported = static_cast<ExportDocDialog &>(dialog).command().urls;
            return int(QDialog::Rejected);
        };
        window->previewPage()->addPreviewRow(std::make_unique<ArticleRow>(ArticleRow{0, u"http://x/a"_s, u"a"_s, false, {}, {}, {}, {}}));
        window->previewPage()->addPreviewRow(std::make_unique<ArticleRow>(ArticleRow{0, u"http://x/b"_s, u"b"_s, false, {}, {}, {}, {}}));
        // New rows go in at the top, so row 1 is the first one added, "a", and its address is what
        // the dialog should receive.
        window->previewPage()->list()->selectRow(1);
        QTest::mouseClick(control<QToolButton>(*window, "1042"), Qt::LeftButton);
        QCOMPARE(m_prompts.dialogs, QStringList{u"COutportDocDlg"_s});
        QCOMPARE(exported, u"http://x/a"_s);
    }

    void readMarkBoxesActOnTheListShown()
    {
        auto window = makeWindow();
        CViewListDlg *preview = window->previewPage();
        for (const QString &n : {u"a"_s, u"b"_s})
            preview->addPreviewRow(std::make_unique<ArticleRow>(ArticleRow{0, u"http://x/"_s + n, n, false, {}, {}, {}, {}}));
        preview->list()->selectRow(1);
        // The box works as a button: a click carries out the command and the tick is taken off
        // again, so it can be used for the next row.
        control<QCheckBox>(*window, "1048")->click();
        QVERIFY(!control<QCheckBox>(*window, "1048")->isChecked());
        // The database is marked later than the click returns, hence the polling; the row in the
        // list shows its mark as well.
        QTRY_COMPARE(m_database.markedRead, QStringList{u"http://x/a"_s});
        QCOMPARE(preview->model().text(1, ResultListModel::ReadMark), u"√已读"_s);

        // With the search results shown, 全部已读 leaves the preview alone.
        control<QTabWidget>(*window, "1074")->setCurrentIndex(1);
        QCOMPARE(window->state().activeResultPage, ResultPage::SearchResults);
        // Marks the rows of the search page, which is the one shown. Row 0 of the preview, "b",
        // has to stay unread.
        control<QCheckBox>(*window, "1050")->click();
        QCOMPARE(preview->model().text(0, ResultListModel::ReadMark), QString());
        control<QTabWidget>(*window, "1074")->setCurrentIndex(0);
        control<QCheckBox>(*window, "1050")->click();
        QVERIFY(!control<QCheckBox>(*window, "1050")->isChecked());
        // Now just "b" is added: "a" was marked before and is not sent to the database a second
        // time.
        QTRY_COMPARE(m_database.markedRead, (QStringList{u"http://x/a"_s, u"http://x/b"_s}));
        m_database.markedRead.clear();
    }

    void exitPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("watchdogEnded");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("messages");
        const QStringList ask{u"真的要退出吗？"_s};
        // The ways out differ in two points. Closing and the tray ask first, the others do not;
        // the menu, the tray and the quit button end the watchdog, while closing and Escape leave
        // it running.
        QTest::newRow("close, yes") << u"close"_s << false << QList<bool>{true} << true << false << ask << QStringList{};
        QTest::newRow("close, no") << u"close"_s << false << QList<bool>{false} << false << false << ask << QStringList{};
        QTest::newRow("menu") << u"menu"_s << true << QList<bool>{} << true << true << QStringList{} << QStringList{};
        QTest::newRow("tray, yes") << u"tray"_s << false << QList<bool>{true} << true << true << ask << QStringList{};
        QTest::newRow("tray, no") << u"tray"_s << false << QList<bool>{false} << false << false << ask << QStringList{};
        QTest::newRow("quit, idle") << u"quit"_s << false << QList<bool>{} << true << true << QStringList{} << QStringList{};
        // The quit button refuses during a run with a message and without a question. The menu
        // entry and Escape end the window even then.
        QTest::newRow("quit, running") << u"quit"_s << true << QList<bool>{} << false << false << QStringList{}
                                       << QStringList{u"程序正在运行中，请停止后关闭！"_s};
        QTest::newRow("esc") << u"esc"_s << true << QList<bool>{} << true << false << QStringList{} << QStringList{};
    }
    void exitPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, running);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, ends);
        QFETCH(bool, watchdogEnded);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, messages);
        auto window = makeWindow();
        if (running)
            window->startPeriodicRun();
        // Starting a run can note "end vorncontrol" as well, so the list is emptied first and then
        // shows just what the way out has done.
        m_processes.calls.clear();
        m_prompts.answers = answers;
        QSignalSpy finished(window.get(), &QDialog::finished);

        if (path == u"close")
            window->close();
        else if (path == u"menu")
            window->findChild<QAction *>(u"32819"_s)->trigger();
        else if (path == u"tray")
            window->exitFromTray();
        else if (path == u"quit")
            control<QToolButton>(*window, "1041")->click();
        else
            QTest::keyClick(window.get(), Qt::Key_Escape);

        QCOMPARE(finished.size(), ends ? 1 : 0);
        QCOMPARE(window->isVisible(), !ends);
        QCOMPARE(m_processes.calls.contains(u"end vorncontrol"_s), watchdogEnded);
        QCOMPARE(m_prompts.questions, questions);
        QCOMPARE(m_prompts.messages, messages);
        // A refused quit must not stop the run on its way.
        if (path == u"quit" && running)
            QVERIFY(window->station().isPeriodicRunActive());
    }

    void resizingKeepsTheMinimumWidthAndMovesTheBottomBand()
    {
        auto window = makeWindow();
        // 600 is less than the minimum, so the width is raised to kMinimumWidth, while the height
        // of 500 is taken as asked.
        window->resize(600, 500);
        QCOMPARE(window->width(), CvornDlg::kMinimumWidth);
        QCOMPARE(window->height(), 500);

        QMap<QString, int> lefts;
        // The first size, 900 by 600, records the left edges; the second, 1200 by 800, must find
        // them unchanged, while tops and widths follow the window.
        for (int size : {0, 1}) {
            window->resize(size ? 1200 : 900, size ? 800 : 600);
            QApplication::processEvents();
            // Positions are measured in the client widget, not in the window.
            const QRect client = window->client()->rect();
            const int W = client.width();
            const int B = client.height();
            auto geometry = [&](const char *id) { return control(*window, id)->geometry(); };
            // QRect::bottom() is top plus height minus one, so 1 is added to get the real edge,
            // which stays 86 pixels above the lower border.
            QCOMPARE(geometry("1002").bottom() + 1, B - 86);
            QCOMPARE(geometry("1058").bottom() + 1, B - 76);
            QCOMPARE(geometry("1021").top(), B - 96);
            QCOMPARE(geometry("1022").top(), B - 96);
            QCOMPARE(geometry("1003").top(), B - 50);
            QCOMPARE(geometry("1001").top(), B - 50);
            QCOMPARE(geometry("1057").top(), B - 68);
            QCOMPARE(geometry("1056").top(), B - 68);
            QCOMPARE(geometry("1056").width(), W - 255);
            for (const char *id : {"1064", "1066", "1030", "1028"})
                QCOMPARE(geometry(id).top(), B - 54);
            for (const char *id : {"1065", "1067", "1029", "1008"})
                QCOMPARE(geometry(id).top(), B - 32);
            QCOMPARE(geometry("1010").top(), B - 52);
            QCOMPARE(geometry("1009").top(), B - 46);
            // The tab area takes up the growth in both directions, as its width and height keep a
            // fixed distance to the client size.
            QCOMPARE(geometry("1074").width(), W - 254);
            QCOMPARE(geometry("1074").height(), B - 143);
            for (const char *id : {"1002", "1058", "1003", "1001", "1056", "1009", "1074", "1030"}) {
                if (size == 0)
                    lefts[QString::fromLatin1(id)] = geometry(id).left();
                else
                    QCOMPARE(geometry(id).left(), lefts[QString::fromLatin1(id)]);
            }
        }
    }

    void statusTickFollowsTheFilesAndTheRunState()
    {
        auto window = makeWindow();
        // Only the set intervals are checked, five seconds and ten minutes; the tests call the
        // tick functions themselves and do not wait for the timers.
        QCOMPARE(window->station().statusTickInterval(), std::optional(std::chrono::milliseconds(5000)));
        QCOMPARE(window->previewClearTimer().interval(), 600000);

        // Rewrites the default files with results display off, which turns field 1029 to 否. It has
        // to come before task.xml is written, because it would put the default pages back.
        m_station->writeDefaults(false);
        // Nothing listens there: the pass's one job ends at once.
        m_station->writeConfig(u"task.xml"_s,
                               u"<config><node0 name=\"x\" data=\"yes\" value=\"http://127.0.0.1:1/\"/></config>"_s);
        // Started on the station directly, so the window has not set its buttons. The next tick
        // has to read the run state and correct them.
        window->station().runSinglePass(); // not the station's switch: the tick puts the buttons right
        window->statusTick();
        QCOMPARE(text(*window, "1029"), u"否"_s);
        QTRY_COMPARE(text(*window, "1030"), u"1"_s);
        QVERIFY(!enabled(*window, "1003") && !enabled(*window, "1035"));
        QVERIFY(enabled(*window, "1001") && enabled(*window, "1036"));

        window->station().stopPeriodicRun();
        auto *heartbeat = control<QProgressBar>(*window, "1010");
        // A QProgressBar whose value was not set yet holds one less than its minimum, here -1.
        // That is taken as 0, so that the first tick is expected to show 1.
        const int before = heartbeat->value() < 0 ? 0 : heartbeat->value();
        window->statusTick();
        QVERIFY(enabled(*window, "1003") && enabled(*window, "1035"));
        QVERIFY(!enabled(*window, "1001") && !enabled(*window, "1036"));
        QCOMPARE(heartbeat->value(), before + 1);
        // 40 ticks are more than the bar's 30, so the value has to start again at least once and
        // still stay within the range.
        for (int i = 0; i < 40; ++i)
            window->statusTick();
        QVERIFY(heartbeat->value() >= 0 && heartbeat->value() <= 30);
    }

    void theTickRechecksTheDatabaseOnceItWasReady()
    {
        m_database.opens = false;
        auto window = makeWindow();
        QSignalSpy checked(window.get(), &CvornDlg::databaseChecked);
        window->statusTick(); // never connected: no check
        // Gives a check that should not have been started the time to report; without the wait,
        // the count of 0 would prove little.
        QTest::qWait(50);
        QCOMPARE(checked.size(), 0);

        m_database.opens = true;
        // The old window is destroyed first. With the assignment alone the new one would be built
        // while the old one still exists and uses the same station files and fakes.
        window.reset();
        window = makeWindow();
        QCOMPARE(window->findChild<QLabel *>(u"1072"_s)->text(), u"正在读取.."_s); // until the first tick
        QSignalSpy again(window.get(), &CvornDlg::databaseChecked);
        window->statusTick();
        QVERIFY(again.wait(5000));
        QCOMPARE(window->findChild<QLabel *>(u"1072"_s)->text(), u"(7条)"_s);
        m_database.opens = false;
        window->statusTick();
        QVERIFY(again.wait(5000));
        QCOMPARE(text(*window, "1008"), u"连接失败"_s);
        // Ready means that the database was reached once, not that it answers now. Keeping it set
        // after a failure is what lets a later tick check again and recover.
        QVERIFY(window->station().isDatabaseReady()); // tried again at the next tick
        m_database.opens = true;
        m_database.unread = 9;
        window->statusTick();
        QVERIFY(again.wait(5000));
        QCOMPARE(text(*window, "1008"), u"连接正常"_s);
        QCOMPARE(window->findChild<QLabel *>(u"1072"_s)->text(), u"(9条)"_s);
        // init() does not set this number back, and the other checks in this test expect 7 from
        // the fake.
        m_database.unread = 7;
    }

    void aTreeDoubleClickAsksForTheDatabaseFirstWhileItIsNotReady_data()
    {
        QTest::addColumn<bool>("databaseOpens");
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("never reached") << false << QStringList{u"CDbSetupDlg"_s};
        QTest::newRow("ready") << true << QStringList{};
    }
    void aTreeDoubleClickAsksForTheDatabaseFirstWhileItIsNotReady()
    {
        QFETCH(bool, databaseOpens);
        QFETCH(QStringList, dialogs);
        m_database.opens = databaseOpens;
        auto window = makeWindow();
        QCOMPARE(m_prompts.dialogs, QStringList{}); // the start-up check's dialog waits for nobody
        // The signal is sent directly, so the test does not depend on where the item is drawn. An
        // unknown name would hand over a null item, so 国内 has to be in the default tree.
        emit window->tree()->itemDoubleClicked(window->tree()->firstItemNamed(u"国内"_s), 0);
        QCOMPARE(m_prompts.dialogs, dialogs);
    }

    void runButtonsStartAndStopTheWatchdog()
    {
        auto window = makeWindow();
        control<QToolButton>(*window, "1035")->click();
        // Starting by hand restarts the watchdog just as automatic running does at start-up.
        QCOMPARE(m_processes.calls, (QStringList{u"end vorncontrol"_s, u"start vorncontrol"_s}));
        QVERIFY(window->station().isPeriodicRunActive());
        QVERIFY(!enabled(*window, "1035"));
        QVERIFY(!enabled(*window, "1003"));
        m_processes.calls.clear();
        window->statusTick();
        // click() does nothing on a disabled button, so the stop button must be enabled by now for
        // the run to end. Stopping ends the watchdog without a new start.
        control<QPushButton>(*window, "1001")->click();
        QCOMPARE(m_processes.calls, QStringList{u"end vorncontrol"_s});
        QVERIFY(!window->station().isPeriodicRunActive());
        QVERIFY(!enabled(*window, "1001"));
    }

    void previewClearTickOnlyWithShowResult_data()
    {
        QTest::addColumn<bool>("showResult");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void previewClearTickOnlyWithShowResult()
    {
        QFETCH(bool, showResult);
        // Replaces the files init() wrote, before the window reads them.
        m_station->writeDefaults(showResult);
        auto window = makeWindow();
        window->previewPage()->addPreviewRow(std::make_unique<ArticleRow>(ArticleRow{0, u"u"_s, u"t"_s, false, {}, {}, {}, {}}));
        // Called directly instead of waiting ten minutes for the timer. With results display off
        // the row stays.
        window->previewClearTick();
        QCOMPARE(window->previewPage()->model().rowCount(), showResult ? 0 : 1);
    }

    void reportsFromAJobThreadArriveWhileTheWindowStaysResponsive()
    {
        auto window = makeWindow();
        int uiTicks = 0;
        QTimer ui;
        ui.setInterval(1);
        // Counts how often the window's thread gets to its event loop. If the reports blocked that
        // thread, the count could stay at 0.
        connect(&ui, &QTimer::timeout, this, [&uiTicks] { ++uiTicks; });
        ui.start();

        std::atomic<bool> done = false;
        // The job uses the window by reference, so the window has to live until join(), and in
        // between the test leaves it to the event loop.
        std::thread job([&window, &done] {
            CrawlObserver &observer = window->observer();
            observer.showStatus(u"国内.."_s);
            for (int i = 0; i < 105; ++i) {
                observer.stepProgress();
                if (i < 20)
                    observer.addPreviewRow(std::make_unique<ArticleRow>(ArticleRow{
                        0, u"http://x/"_s + QString::number(i), u"标题"_s + QString::number(i), false, u"site"_s, {}, u"国内"_s, {}}));
            }
            observer.updatePageCounts(u"国内"_s, 3, 20);
            done = true;
        });
        // Polling runs the event loop, which takes the job's reports. Joining right away would
        // leave both threads waiting: the job for its answer and this one for the job.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
        job.join();

        QCOMPARE(text(*window, "1028"), u"国内.."_s);
        // The bar has 101 positions, 0 to 100. Step 100 shows 100, step 101 goes back to 0, and
        // step 105 therefore shows 4.
        QCOMPARE(control<QProgressBar>(*window, "1009")->value(), 4); // 105 steps wrap once past 100
        ResultListModel &rows = window->previewPage()->model();
        QCOMPARE(rows.rowCount(), 20);
        // Each row goes in at the top, so the one sent last, 19, stands first and 0 stands last.
        QCOMPARE(rows.text(0, ResultListModel::Title), u"标题19"_s);
        QCOMPARE(rows.text(19, ResultListModel::Title), u"标题0"_s);
        QVERIFY(!window->tree()->findItems(u"国内(3/20)"_s, Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
        QVERIFY2(uiTicks > 0, "the window's own timers ran meanwhile");

        // On the window's own thread the report is taken at once.
        window->observer().showStatus(u"direct.."_s);
        QCOMPARE(text(*window, "1028"), u"direct.."_s);
    }

    void closingTheObserverLetsAWaitingJobGo()
    {
        using namespace std::chrono_literals;
        GuiCrawlObserver observer;
        QStringList shown;
        // Just the status receiver is set; the job below makes no other report, so the remaining
        // ones can stay empty.
        observer.setReceivers({[&shown](const QString &text) { shown.append(text); }, {}, {}, {}, {}});
        // The promise is kept when showStatus() returns, so the future tells whether the job is
        // still waiting.
        std::promise<void> returned;
        std::future<void> returnedFuture = returned.get_future();
        std::thread job([&observer, &returned] {
            observer.showStatus(u"国内.."_s);
            returned.set_value();
        });
        // This thread does not answer: the job waits for it.
        QVERIFY(returnedFuture.wait_for(200ms) == std::future_status::timeout);
        // The window closes it and then joins its jobs without running its event loop.
        observer.close();
        // The result is stored and checked after join(). A failed check would return at once and
        // destroy a thread not yet joined, which ends the whole program.
        const bool released = returnedFuture.wait_for(5s) == std::future_status::ready;
        if (!released)
            QCoreApplication::processEvents(); // answer it after all, so the test can end
        job.join();
        QVERIFY2(released, "the job still waited for the closed window");
        // Delivers whatever is still queued. A report that was waiting when the observer closed
        // has to be dropped, not shown late.
        QCoreApplication::processEvents();
        QVERIFY(shown.isEmpty());
    }

    void scanningTheSelectedPageFillsThePreview()
    {
        LocalSite site;
        // Just the list page is set up. The articles it links to are not, and both rows are
        // expected all the same.
        site.set(u"/list.html"_s, SiteAnswer{200, "text/html; charset=utf-8",
                                             "<html><body><ul>"
                                             "<li><a href=\"/a/1.html\">第一条新闻标题内容在这里</a></li>"
                                             "<li><a href=\"/a/2.html\">第二条新闻标题内容在这里</a></li>"
                                             "</ul></body></html>", {}});
        m_station->writeConfig(u"task.xml"_s, u"<config name=\"所有监控页面\"><node0 name=\"站\" data=\"no\">"
                                              u"<node1 name=\"本地\" data=\"yes\" value=\""_s
                                                  + site.url(u"/list.html"_s) + u"\" keyword=\"false\"/></node0></config>"_s);
        // Empty replace and keyword files keep the default rules away from the titles compared
        // below.
        m_station->writeConfig(u"replace.xml"_s, u"<config></config>"_s);
        m_station->writeConfig(u"keyword.xml"_s, u"<config></config>"_s);
        auto window = makeWindow();
        // The scan command works on the item selected in the tree. first() needs a match, so the
        // name has to agree with the task file above.
        window->tree()->setCurrentItem(window->tree()->findItems(u"本地"_s, Qt::MatchExactly | Qt::MatchRecursive).first());
        QSignalSpy finished(&window->station(), &Station::scanFinished);
        // Turns to the search results first, so that the later check for tab 0 proves that the
        // command itself brings the preview forward.
        control<QTabWidget>(*window, "1074")->setCurrentIndex(1);
        window->findChild<QAction *>(u"32798"_s)->trigger();
        QCOMPARE(window->state().currentTaskName, u"本地"_s);
        QCOMPARE(control<QTabWidget>(*window, "1074")->currentIndex(), 0);
        QVERIFY(finished.wait(15000));
        ResultListModel &rows = window->previewPage()->model();
        QCOMPARE(rows.rowCount(), 2);
        // The job walks its links in its own order; each row keeps its own address.
        QMap<QString, QString> urlByTitle;
        for (int r = 0; r < rows.rowCount(); ++r) {
            urlByTitle.insert(rows.text(r, ResultListModel::Title), rows.text(r, ResultListModel::Url));
            QCOMPARE(rows.text(r, ResultListModel::TaskName), u"本地"_s);
        }
        // Looking up by title makes the check independent of the row order and shows that the
        // relative links were completed with the site's address.
        QCOMPARE(urlByTitle.value(u"第一条新闻标题内容在这里"_s), site.url(u"/a/1.html"_s));
        QCOMPARE(urlByTitle.value(u"第二条新闻标题内容在这里"_s), site.url(u"/a/2.html"_s));
        QCOMPARE(text(*window, "1028"), u"本地.."_s);
    }
};

// Supplies main() and the application object the widgets need. The moc file has to be included
// after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
