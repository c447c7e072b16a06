/*
 * Exercises WatchdogDlg from outside: its buttons, restart timer, close question, about entry and
 * auto-run file. Tests of the state logic pass in RecordingProcesses, which only logs start and
 * end requests, while tests of real process handling use PidFileProcessControl on programs placed
 * in temporary folders. AnsweringQuestions replaces the yes/no box so that no test blocks on it.
 * The folders come from the shared m_folders, and cleanup() runs endAll() on it after each test
 * function or data row, so programs left running by a failed check are dealt with there.
 */
#include "watchdog/aboutdlg.h"
#include "core/config/appsettings.h"
#include "core/platform/pidfile.h"
#include "core/platform/pidfileprocesscontrol.h"
#include "core/platform/processinfo.h"
#include "watchdog/questionbox.h"
#include "tests/platform/standinfixture.h"
#include "watchdog/watchdogdlg.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using tarvic::testing::StandInFolders;

namespace {

// Records what the console asks of the process layer, in order.
class RecordingProcesses : public ProcessControl {
public:
    // Holds entries such as "start " or "end " plus the program name; restarts() depends on this
    // exact spelling.
    QStringList calls;
    bool startProgram(const QString &name) override
    {
        calls << u"start "_s + name;
        return true;
    }
    void endProgram(const QString &name) override { calls << u"end "_s + name; }
    QString findProgram(const QString &name) const override { return name; }
    QStringList searchFolders(const QString &) const override { return {}; }

    // Returns the number of complete restarts, or -1 if the log is anything but strict end/start
    // pairs for the main program. For example, end, start, end, start gives 2, an empty log gives
    // 0, and a lone end or a start before an end gives -1. Tests comparing with a count therefore
    // check order and program name too.
    int restarts() const
    {
        // Every restart ends the desktop program, then starts it.
        for (int i = 0; i < calls.size(); ++i) {
            // Even positions must be an end and odd positions a start.
            const QString expected = (i % 2 ? u"start "_s : u"end "_s) + WatchdogDlg::mainProgram;
            if (calls.at(i) != expected)
                return -1;
        }
        return calls.size() % 2 ? -1 : int(calls.size() / 2);
    }
};

// Answers at once with a preset value and keeps the question texts, so a test can check both the
// wording and how often it was asked. The default answer is No.
class AnsweringQuestions : public QuestionBox {
public:
    bool answer = false;
    QStringList asked;
    bool askYesNo(QWidget *, const QString &question) override
    {
        asked << question;
        return answer;
    }
};

QPushButton *button(QWidget &dialog, const char *id)
{
    return dialog.findChild<QPushButton *>(QLatin1StringView(id));
}
// The timer is found by its object name, so renaming it in the dialog makes this return null.
QTimer *restartTimer(QWidget &dialog)
{
    return dialog.findChild<QTimer *>(u"1234"_s);
}

// Creates the parent folder first, because QFile does not create missing directories. Any failure
// aborts the whole test program, as later checks would be meaningless without the fixture.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
}

// A file that cannot be opened yields an empty array, just like an empty file, so use it only
// where the expected content is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestWatchdogDlg : public QObject {
    Q_OBJECT

private:
    StandInFolders m_folders;

private slots:
    void cleanup() { m_folders.endAll(); }

    void opensAsSmallToolWindowInTheCorner()
    {
        RecordingProcesses processes;
        AnsweringQuestions questions;
        WatchdogDlg dialog(processes, questions, m_folders.newFolder());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(dialog.windowTitle(), u"Vorn控制台"_s);
        QCOMPARE(button(dialog, "1000")->text(), u"开始运行"_s);
        QCOMPARE(button(dialog, "1003")->text(), u"停止运行"_s);
        QCOMPARE(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        const QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect available = screen->availableGeometry();
        // QRect::right() and bottom() name the last pixel inside the area, hence the + 1. With an
        // available area of 1920 by 1080 at the origin, right() is 1919 and bottom() 1079, so the
        // window must sit at (1762, 1022), leaving 158 by 58 pixels to the corner.
        QCOMPARE(dialog.pos(), QPoint(available.right() + 1 - 158, available.bottom() + 1 - 58));
        // Nothing is restarted merely by starting the console.
        QVERIFY(processes.calls.isEmpty());
    }

    // Rows use the delivered periods, which never expire within a test.
    void stateTable_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<bool>("stopEnabled");
        QTest::addColumn<int>("period"); // 0: timer stopped
        QTest::addColumn<int>("restarts");
        const int started = int(WatchdogDlg::State::Started);
        const int running = int(WatchdogDlg::State::Running);
        const int stopped = int(WatchdogDlg::State::Stopped);
        // A fresh console already has its timer running, at 6000000 ms, with both buttons enabled;
        // pressing start shortens the period to 60000 ms.
        QTest::newRow("started") << QStringList{} << started << true << true << 6000000 << 0;
        QTest::newRow("running") << QStringList{u"1000"_s} << running << false << true << 60000 << 1;
        QTest::newRow("stopped") << QStringList{u"1003"_s} << stopped << true << false << 0 << 0;
        QTest::newRow("stop then start") << QStringList{u"1003"_s, u"1000"_s} << running << false << true << 60000 << 1;
        QTest::newRow("start then stop") << QStringList{u"1000"_s, u"1003"_s} << stopped << true << false << 0 << 1;
        QTest::newRow("start, stop, start") << QStringList{u"1000"_s, u"1003"_s, u"1000"_s} << running << false << true
                                            << 60000 << 2;
        // The first click disables the button, so the second must have no effect: one restart, not
        // two.
        QTest::newRow("disabled start") << QStringList{u"1000"_s, u"1000"_s} << running << false << true << 60000 << 1;
        QTest::newRow("disabled stop") << QStringList{u"1003"_s, u"1003"_s} << stopped << true << false << 0 << 0;
    }
    void stateTable()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, state);
        QFETCH(bool, startEnabled);
        QFETCH(bool, stopEnabled);
        QFETCH(int, period);
        QFETCH(int, restarts);
        RecordingProcesses processes;
        AnsweringQuestions questions;
        WatchdogDlg dialog(processes, questions, m_folders.newFolder());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Real mouse clicks are used instead of start() and stop(), because a disabled button
        // swallows a click while a direct call would get through.
        for (const QString &id : std::as_const(clicks))
            QTest::mouseClick(dialog.findChild<QPushButton *>(id), Qt::LeftButton);

        QCOMPARE(int(dialog.state()), state);
        QCOMPARE(button(dialog, "1000")->isEnabled(), startEnabled);
        QCOMPARE(button(dialog, "1003")->isEnabled(), stopEnabled);
        QTimer *timer = restartTimer(dialog);
        QVERIFY(timer);
        QCOMPARE(timer->isActive(), period != 0);
        if (period)
            QCOMPARE(timer->interval(), period);
        // Start restarts at once; the timer has not expired.
        QCOMPARE(processes.restarts(), restarts);
    }

    void timerRestartsAtItsPeriodAndKeepsTheState_data()
    {
        QTest::addColumn<bool>("pressStart");
        QTest::newRow("started") << false;
        QTest::newRow("running") << true;
    }
    void timerRestartsAtItsPeriodAndKeepsTheState()
    {
        // In the "running" row the start-up period is an hour, so further restarts within the
        // timeout prove that start() switched the timer to the second period. In the "started" row
        // the first period itself is 100 ms.
        QFETCH(bool, pressStart);
        RecordingProcesses processes;
        AnsweringQuestions questions;
        // The start-up period is long enough to tell which of the two runs.
        const RestartPeriods periods{pressStart ? 3600000 : 100, 100};
        WatchdogDlg dialog(processes, questions, m_folders.newFolder(), periods);
        if (pressStart)
            dialog.start();
        const WatchdogDlg::State state = dialog.state();
        // This is 0 in the "started" row and 1 after start(), which restarts once itself. Waiting
        // for three more shows that the timer repeats and is not a single shot.
        const int before = processes.restarts();

        QTRY_VERIFY_WITH_TIMEOUT(processes.restarts() >= before + 3, 10000);
        QCOMPARE(dialog.state(), state);
        QCOMPARE(button(dialog, "1000")->isEnabled(), !pressStart);
        QVERIFY(button(dialog, "1003")->isEnabled());
    }

    void stoppedConsoleRestartsNothing()
    {
        RecordingProcesses processes;
        AnsweringQuestions questions;
        WatchdogDlg dialog(processes, questions, m_folders.newFolder(), RestartPeriods{50, 50});
        dialog.start();
        dialog.stop();
        // Holds the end and start made by start() itself. The wait then spans about six periods of
        // 50 ms, so a timer left running would add to the list.
        const QStringList calls = processes.calls;
        QTest::qWait(300);
        QCOMPARE(processes.calls, calls);
    }

    void startSwitchesAutoRunOnOnlyWhereTheElementExists_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("prompt"); // `check` as read back: must be left alone
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";
        QTest::newRow("auto off") << head + "<config><auto value=\"false\"/><check value=\"true\"/></config>\n"
                                  << true << true;
        QTest::newRow("auto on") << head + "<config><auto value=\"true\"/><check value=\"false\"/></config>\n"
                                 << true << false;
        QTest::newRow("no auto element") << head + "<config><check value=\"false\"/></config>\n" << false << false;
        // The closing tag is cut off. The file must come through byte for byte, not be repaired or
        // replaced.
        QTest::newRow("malformed") << QByteArray("<config><auto value=\"false\"></config") << false << false;
        // An empty array means that no file is created at all, and start() must not create one
        // either.
        QTest::newRow("no file") << QByteArray() << false << false;
    }
    void startSwitchesAutoRunOnOnlyWhereTheElementExists()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, written);
        QFETCH(bool, prompt);
        const QString folder = m_folders.newFolder();
        // The path is joined without a separator, so this relies on newFolder() returning a path
        // that ends in a slash.
        const QString autoFile = folder + u"config/auto.xml"_s;
        if (!before.isEmpty())
            writeFile(autoFile, before);
        RecordingProcesses processes;
        AnsweringQuestions questions;
        WatchdogDlg dialog(processes, questions, folder);

        dialog.start();

        // The restart takes place in every row: a missing or unreadable settings file must not
        // hold it up.
        QCOMPARE(processes.restarts(), 1);
        if (written) {
            const AutoRunSettings settings = readAutoRun(autoFile);
            QVERIFY(settings.autoRun);
            // In the two written rows `check` has opposite values, so a start() that forced it
            // either way would fail one of them.
            QCOMPARE(settings.prompt, prompt);
        } else if (before.isEmpty()) {
            QVERIFY(!QFile::exists(autoFile));
        } else {
            QCOMPARE(readAll(autoFile), before);
        }
    }

    // The real stand-in of the desktop program, ended and started for real.
    void startRestartsTheMainProgramAtOnce()
    {
        const QString folder = m_folders.folderWithStandIn();
        PidFileProcessControl processes(folder);
        // The program must be running before the console is told to start, otherwise there would
        // be no old process whose end could be checked.
        QVERIFY(processes.startProgram(WatchdogDlg::mainProgram));
        const qint64 first = m_folders.waitForNewPid(folder, u"TarvicYuqing"_s);
        QVERIFY(first > 0);
        AnsweringQuestions questions;
        WatchdogDlg dialog(processes, questions, folder);

        dialog.start();

        // Checked without waiting, so start() may return only once the old process has gone. The
        // new process gets time to register, and passing {first} keeps the old pid from being
        // taken for it.
        QVERIFY(!processinfo::isRunning(first));
        const qint64 second = m_folders.waitForNewPid(folder, u"TarvicYuqing"_s, {first});
        QVERIFY(second > 0);
        // The pid file must list the new process alone; a leftover entry for the first one would
        // fail here.
        QCOMPARE(readPidFile(pidFilePath(folder, u"TarvicYuqing"_s)), QList<qint64>{second});
    }

    void closeQuestion_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("answer");
        QTest::newRow("close, No") << false << false;
        QTest::newRow("close, Yes") << false << true;
        QTest::newRow("Escape, No") << true << false;
        QTest::newRow("Escape, Yes") << true << true;
    }
    // Escape and closing the window are separate routes in Qt, so both are tried. Either must ask
    // exactly once. No leaves the window, the main program and the timer as they were; Yes hides
    // the window, ends the program and stops the timer, which could otherwise start the program
    // again.
    void closeQuestion()
    {
        QFETCH(bool, escape);
        QFETCH(bool, answer);
        const QString folder = m_folders.folderWithStandIn();
        PidFileProcessControl processes(folder);
        QVERIFY(processes.startProgram(WatchdogDlg::mainProgram));
        const qint64 mainPid = m_folders.waitForNewPid(folder, u"TarvicYuqing"_s);
        QVERIFY(mainPid > 0);
        AnsweringQuestions questions;
        questions.answer = answer;
        WatchdogDlg dialog(processes, questions, folder);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();

        QCOMPARE(questions.asked, QStringList{u"退出将关闭所有程序！真的要退出吗？"_s});
        QCOMPARE(dialog.isVisible(), !answer);
        QCOMPARE(processinfo::isRunning(mainPid), !answer);
        QCOMPARE(restartTimer(dialog)->isActive(), !answer);
    }

    void aboutEntryOpensTheAboutBox()
    {
        RecordingProcesses processes;
        AnsweringQuestions questions;
        WatchdogDlg dialog(processes, questions, m_folders.newFolder());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *entry = dialog.findChild<QAction *>(u"16"_s);
        QVERIFY(entry);
        QVERIFY(dialog.actions().contains(entry));
        QCOMPARE(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);

        QString shown;
        // Queued before trigger(), which has to block while the modal box is open. The lambda then
        // runs in the box's own event loop, copies the text and accepts the box, letting trigger()
        // return. If another widget, or none, is modal, shown stays empty and the comparison below
        // fails.
        QTimer::singleShot(0, &dialog, [&shown] {
            auto *about = qobject_cast<AboutDlg *>(QApplication::activeModalWidget());
            if (!about)
                return;
            shown = about->findChild<QLabel *>(u"version"_s)->text();
            about->accept();
        });
        entry->trigger();
        QCOMPARE(shown, AboutDlg::versionLine());
        QVERIFY(shown.startsWith(u"vorncontrol"_s));
        // Closing the about box must not close the console with it.
        QVERIFY(dialog.isVisible());
    }

    // The desktop program ends the console through the console's own pid file.
    void consoleProgramCanBeEndedByName()
    {
        const QString folder = m_folders.newFolder();
        QVERIFY(QFile::copy(QStringLiteral(TARVIC_VORNCONTROL), folder + u"vorncontrol"_s));
        PidFileProcessControl processes(folder);
        // The name passed ends in .exe although the copied file and its pid file do not, so the
        // process layer has to map one to the other.
        QVERIFY(processes.startProgram(u"vorncontrol.exe"_s));
        const qint64 pid = m_folders.waitForNewPid(folder, u"vorncontrol"_s);
        QVERIFY(pid > 0);

        processes.endProgram(u"vorncontrol.exe"_s);
        // endProgram() must not return before the process has ended, and the pid file must be gone
        // by then as well.
        QVERIFY(!processinfo::isRunning(pid));
        QVERIFY(!QFile::exists(pidFilePath(folder, u"vorncontrol"_s)));
    }

    // An installed station links the programs into each user's program directory: the console
    // started through such a link registers in the folder of the link, not of the shared file.
    void consoleStartedThroughALinkBelongsToTheLinksFolder()
    {
        const QString folder = m_folders.newFolder();
        QVERIFY(QFile::link(QStringLiteral(TARVIC_VORNCONTROL), folder + u"vorncontrol"_s));
        PidFileProcessControl processes(folder);
        QVERIFY(processes.startProgram(u"vorncontrol.exe"_s));
        // The wait looks in the link's folder, so a console that resolved the link and registered
        // beside the target file would never be found and the pid check would fail.
        const qint64 pid = m_folders.waitForNewPid(folder, u"vorncontrol"_s);
        QVERIFY(pid > 0);
        processes.endProgram(u"vorncontrol.exe"_s);
        // Ending by name works from the same folder, so it also needs the registration to be
        // there.
        QVERIFY(!processinfo::isRunning(pid));
    }
};

QTEST_MAIN(TestWatchdogDlg)
#include "tst_watchdogdlg.moc"
