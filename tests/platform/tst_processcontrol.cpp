#include "core/platform/pidfile.h"
#include "core/platform/pidfileprocesscontrol.h"
#include "core/platform/processinfo.h"
#include "standinfixture.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using tarvic::testing::StandInFolders;

namespace {

// One program under two names: process control is called with the .exe name, while files and
// running processes are checked under the bare one. They must stay a pair that
// platformProgramName() maps together, and the second must match the default name in
// folderWithStandIn().
const QString mainProgram = u"TarvicYuqing.exe"_s;
const QString standInName = u"TarvicYuqing"_s;

// Creates missing parent folders and overwrites an existing file. Empty permissions leave the file
// with its defaults, which is how a non-executable file is made.
void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too, so no test runs on half a fixture.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// A missing file reads as empty, so a caller can poll for a file that another process has yet to
// write.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the pid of a process that has run and been reaped, so it names nothing that is running
// unless the system hands the number out again.
qint64 finishedProcessPid()
{
    QProcess process;
    process.start(u"true"_s, {});
    if (!process.waitForStarted())
        qFatal("cannot run true");
    // Read before waiting for the end, because processId() is 0 once QProcess has seen the process
    // finish.
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

} // namespace

class TestProcessControl : public QObject {
    Q_OBJECT

private:
    StandInFolders m_folders;
    // A running process of quite another program, whose pid plays the reused number in a pid file.
    QProcess m_sleep;

private slots:
    void initTestCase()
    {
        // Ten minutes outlast the tests; cleanupTestCase() ends it sooner.
        m_sleep.start(u"sleep"_s, {u"600"_s});
        QVERIFY(m_sleep.waitForStarted());
    }
    void cleanupTestCase()
    {
        m_sleep.kill();
        m_sleep.waitForFinished();
    }
    // Runs after each test, also after a failed one, so a process left behind cannot disturb the
    // next.
    void cleanup() { m_folders.endAll(); }

    void startsByNameWithoutWaitingAndEndsByForce()
    {
        const QString dir = m_folders.folderWithStandIn();
        PidFileProcessControl control(dir);
        // The stand-in never ends by itself: a start that waited would never come back.
        QVERIFY(control.startProgram(mainProgram));
        const qint64 pid = m_folders.waitForNewPid(dir, standInName);
        QVERIFY(pid > 0);
        QVERIFY(processinfo::runsProgramOf(pid, dir, standInName));
        // Canonical paths are compared because dir ends in a slash and the temporary root may be
        // reached through a symbolic link.
        QCOMPARE(QFileInfo(processinfo::workingDirectory(pid)).canonicalFilePath(),
                 QFileInfo(dir).canonicalFilePath());

        control.endProgram(mainProgram);
        // Checked without waiting, so endProgram() may return only once the process is really
        // gone.
        QVERIFY(!processinfo::isRunning(pid));
        QVERIFY(!QFile::exists(pidFilePath(dir, standInName)));

        // Ending it again, with nothing running and no pid file, does nothing.
        control.endProgram(mainProgram);
        QVERIFY(!QFile::exists(pidFilePath(dir, standInName)));
    }

    void everyInstanceOfTheFolderIsEnded()
    {
        const QString dir = m_folders.folderWithStandIn();
        PidFileProcessControl control(dir);
        QVERIFY(control.startProgram(mainProgram));
        const qint64 first = m_folders.waitForNewPid(dir, standInName);
        QVERIFY(first > 0);
        QVERIFY(control.startProgram(mainProgram));
        // The pid file still lists the first instance, so it has to be passed as known or it would
        // be returned again.
        const qint64 second = m_folders.waitForNewPid(dir, standInName, {first});
        QVERIFY(second > 0);
        // A new instance adds its line at the end, so the pids stand in the order of the starts.
        QCOMPARE(readPidFile(pidFilePath(dir, standInName)), (QList<qint64>{first, second}));

        control.endProgram(mainProgram);
        QVERIFY(!processinfo::isRunning(first));
        QVERIFY(!processinfo::isRunning(second));
    }

    void aPidFileLockedByAnotherIsKeptWhileItsProgramIsEnded()
    {
        const QString dir = m_folders.folderWithStandIn();
        PidFileProcessControl control(dir);
        QVERIFY(control.startProgram(mainProgram));
        const qint64 pid = m_folders.waitForNewPid(dir, standInName);
        QVERIFY(pid > 0);
        // An instance starting at this moment holds the lock to add its own line.
        QLockFile starting(pidFilePath(dir, standInName) + u".lock"_s);
        // A timeout of 0 tries once and does not wait. While this lock is held, endProgram() must
        // still end the process but may not remove the file, since that could drop the line of the
        // instance that is starting.
        QVERIFY(starting.tryLock(0));

        control.endProgram(mainProgram);
        QVERIFY(!processinfo::isRunning(pid));
        QVERIFY(QFile::exists(pidFilePath(dir, standInName)));
    }

    // Each row gives a pid file entry that does not name a running main program of this folder, so
    // endProgram() may only remove the file.
    void staleEntryIsRemovedAndNothingEnded_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("process gone") << u"gone"_s;
        QTest::newRow("pid reused by another program") << u"sleep"_s;
        QTest::newRow("another program of the same folder") << u"other"_s;
        QTest::newRow("not a number") << u"garbage"_s;
    }
    void staleEntryIsRemovedAndNothingEnded()
    {
        QFETCH(QString, kind);
        const QString dir = m_folders.folderWithStandIn();
        qint64 bystander = 0;
        QByteArray content;
        if (kind == u"gone") {
            content = QByteArray::number(finishedProcessPid());
        } else if (kind == u"sleep") {
            bystander = m_sleep.processId();
            content = QByteArray::number(bystander);
        } else if (kind == u"other") {
            StandInFolders::install(dir, u"Helper"_s);
            QVERIFY(PidFileProcessControl(dir).startProgram(u"Helper.exe"_s));
            bystander = m_folders.waitForNewPid(dir, u"Helper"_s);
            QVERIFY(bystander > 0);
            content = QByteArray::number(bystander);
        } else {
            // Each line must be rejected before a signal is sent: to kill(), -1 means every
            // process the caller may signal and 0 the caller's own process group, while 1 is the
            // system's first process. "abc" is no number at all.
            content = "-1\n0\n1\nabc\n";
        }
        writeFile(pidFilePath(dir, standInName), content + '\n');

        PidFileProcessControl(dir).endProgram(mainProgram);

        QVERIFY(!QFile::exists(pidFilePath(dir, standInName)));
        // Stays 0 for "gone" and "garbage", where no living process is involved.
        if (bystander)
            QVERIFY(processinfo::isRunning(bystander));
    }

    void twoProgramFoldersNeverEndEachOther()
    {
        // Both folders hold a program of the same name, so only the folder tells the two processes
        // apart.
        const QString a = m_folders.folderWithStandIn();
        const QString b = m_folders.folderWithStandIn();
        PidFileProcessControl controlA(a);
        PidFileProcessControl controlB(b);
        QVERIFY(controlA.startProgram(mainProgram));
        QVERIFY(controlB.startProgram(mainProgram));
        const qint64 pidA = m_folders.waitForNewPid(a, standInName);
        const qint64 pidB = m_folders.waitForNewPid(b, standInName);
        QVERIFY(pidA > 0 && pidB > 0);
        QVERIFY(!processinfo::runsProgramOf(pidB, a, standInName));

        controlA.endProgram(mainProgram);
        QVERIFY(!processinfo::isRunning(pidA));
        QVERIFY(processinfo::isRunning(pidB));
        QCOMPARE(readPidFile(pidFilePath(b, standInName)), QList<qint64>{pidB});

        // A's old pid now taken by B's program, as after a reuse: still B's alone.
        writeFile(pidFilePath(a, standInName), QByteArray::number(pidB));
        // A's file now lists a living process of the right name but the wrong folder. The entry is
        // stale for A, so the file goes and the process stays.
        controlA.endProgram(mainProgram);
        QVERIFY(processinfo::isRunning(pidB));
        QVERIFY(!QFile::exists(pidFilePath(a, standInName)));

        controlB.endProgram(mainProgram);
        QVERIFY(!processinfo::isRunning(pidB));
    }

    // An empty "started" means that the start must fail; otherwise it is the word the chosen
    // script writes.
    void programFolderComesBeforePath_data()
    {
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<bool>("onPath");
        QTest::addColumn<QByteArray>("started");
        QTest::newRow("both") << QString() << true << true << QByteArray("folder");
        QTest::newRow("folder only") << QString() << true << false << QByteArray("folder");
        QTest::newRow("path only") << QString() << false << true << QByteArray("path");
        QTest::newRow("nowhere") << QString() << false << false << QByteArray();
        QTest::newRow("subfolder") << u"AutoSoftUpdate"_s << true << true << QByteArray("folder");
        // A name with a folder part belongs to the program directory alone.
        QTest::newRow("subfolder missing") << u"AutoSoftUpdate"_s << false << true << QByteArray();
    }
    void programFolderComesBeforePath()
    {
        QFETCH(QString, subfolder);
        QFETCH(bool, inFolder);
        QFETCH(bool, onPath);
        QFETCH(QByteArray, started);
        const QString dir = m_folders.newFolder();
        const QString pathDir = m_folders.newFolder();
        const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // Each copy says where it came from, into its working directory.
        const QString program = u"tarvic-probe-"_s + QString::number(QCoreApplication::applicationPid());
        const QString inDir = subfolder.isEmpty() ? program : subfolder + u'/' + program;
        if (inFolder)
            writeFile(dir + inDir, "#!/bin/sh\necho folder > started\n", executable);
        if (onPath)
            writeFile(pathDir + program, "#!/bin/sh\necho path > started\n", executable);
        // A file that is not executable is not a program.
        if (!inFolder)
            writeFile(dir + inDir, "#!/bin/sh\necho wrong > started\n");
        // PATH is changed for this whole process, so it is put back right after the call, before a
        // failing check can leave the function.
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(pathDir) + ':' + oldPath);

        // The name has a backslash and .exe, while the file was written with a slash and no
        // suffix, so startProgram() has to translate both.
        const QString name = (subfolder.isEmpty() ? program : subfolder + u'\\' + program) + u".exe"_s;
        const bool ok = PidFileProcessControl(dir).startProgram(name);
        qputenv("PATH", oldPath);

        QCOMPARE(ok, !started.isEmpty());
        // startProgram() does not wait for the script, so its output is polled for. After a
        // refused start no file may exist, not even one from the non-executable copy.
        if (ok)
            QTRY_COMPARE(readAll(dir + u"started"_s).trimmed(), started);
        else
            QVERIFY(!QFile::exists(dir + u"started"_s));
    }

    // What a message about a program that was not found names: where startProgram looked.
    void searchFoldersAreTheProgramFolderThenPath()
    {
        const QString dir = m_folders.newFolder();
        const QByteArray oldPath = qgetenv("PATH");
        // The empty entry between the two colons is dropped and /usr//bin/ is tidied to /usr/bin,
        // so a bare name gets three folders, the program folder first. A name with a folder part
        // gets that one subfolder and nothing from PATH.
        qputenv("PATH", "/opt/tarvic-a::/usr//bin/");
        const PidFileProcessControl control(dir);
        const QStringList bare = control.searchFolders(u"Quelm.exe"_s);
        const QStringList nested = control.searchFolders(u"AutoSoftUpdate\\AutoUpdate.exe"_s);
        const QString missing = control.findProgram(u"tarvic-no-such-program"_s);
        qputenv("PATH", oldPath);
        QCOMPARE(bare, (QStringList{QDir::cleanPath(dir), u"/opt/tarvic-a"_s, u"/usr/bin"_s}));
        QCOMPARE(nested, QStringList{dir + u"AutoSoftUpdate"_s});
        QVERIFY(missing.isEmpty());
    }

    void pidFileKeepsOtherInstancesAndLeavesWithItsOwner()
    {
        const QString dir = m_folders.folderWithStandIn();
        const QString path = pidFilePath(dir, standInName);
        {
            // This test process enters itself as an instance. When the object goes, its line goes
            // too, and as no other is left, so does the file.
            const PidFile alone(dir, mainProgram);
            QVERIFY(alone.isWritten());
            QCOMPARE(readPidFile(path), QList<qint64>{QCoreApplication::applicationPid()});
        }
        QVERIFY(!QFile::exists(path));

        QVERIFY(PidFileProcessControl(dir).startProgram(mainProgram));
        const qint64 other = m_folders.waitForNewPid(dir, standInName);
        QVERIFY(other > 0);
        const qint64 gone = finishedProcessPid();
        // The file now lists a finished process and then a running one. The next PidFile drops the
        // first, keeps the second and adds itself at the end; when it goes, only the running one
        // remains.
        writeFile(path, QByteArray::number(gone) + '\n' + QByteArray::number(other) + '\n');
        {
            const PidFile second(dir, mainProgram);
            QVERIFY(second.isWritten());
            QCOMPARE(readPidFile(path), (QList<qint64>{other, QCoreApplication::applicationPid()}));
        }
        QCOMPARE(readPidFile(path), QList<qint64>{other});
    }

    // The .exe suffix is dropped in either case. A backslash becomes a slash in the program name,
    // but the pid file takes just the last part: AutoSoftUpdate\AutoUpdate.exe gives
    // run/AutoUpdate.pid.
    void namesFollowThePlatform_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("pidFile");
        QTest::newRow("exe dropped") << u"TarvicYuqing.exe"_s << u"TarvicYuqing"_s << u"/s/run/TarvicYuqing.pid"_s;
        QTest::newRow("upper-case suffix") << u"vorncontrol.EXE"_s << u"vorncontrol"_s << u"/s/run/vorncontrol.pid"_s;
        QTest::newRow("no suffix") << u"mini"_s << u"mini"_s << u"/s/run/mini.pid"_s;
        QTest::newRow("subfolder") << u"AutoSoftUpdate\\AutoUpdate.exe"_s << u"AutoSoftUpdate/AutoUpdate"_s
                                   << u"/s/run/AutoUpdate.pid"_s;
    }
    void namesFollowThePlatform()
    {
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(QString, pidFile);
        QCOMPARE(platformProgramName(name), program);
        // The folder has no trailing slash here, unlike those of the other tests, so pidFilePath()
        // has to cope with both.
        QCOMPARE(pidFilePath(u"/s"_s, name), pidFile);
    }
};

QTEST_GUILESS_MAIN(TestProcessControl)
#include "tst_processcontrol.moc"
