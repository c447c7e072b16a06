/*
 * Checks the timed copy of the task file and the settings that steer it. A Station lays out a
 * program directory, and the test passes backupTaskFileIfDue() a time of its own choosing, so no
 * result depends on the real clock. The outcome is compared with what is left on disk: the names
 * and bytes of the copies and the lasttime in the settings. Since that lasttime decides whether
 * the next call is due, tests that call twice check the path from one run to the next.
 */
#include "core/config/backup.h"
#include "core/config/configdir.h"
#include "configfixture.h"
#include "core/config/settingsfile.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

Q_DECLARE_METATYPE(tarvic::BackupOutcome)

namespace {

// A fixed time makes the file names known in advance: this one gives 240513100000.xml.
const QDateTime kMay13(QDate(2024, 5, 13), QTime(10, 0, 0));

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private:
    // A program directory with config/task.xml, config/dingshi_save.xml and backup/.
    struct Station {
        // Must stay ahead of configDir: members are initialised in the order of declaration, and
        // configDir takes its path from dir.
        QTemporaryDir dir;
        ConfigDir configDir{dir.path()};

        // A null string leaves out the settings file altogether; other text becomes the body of
        // its config element.
        explicit Station(const QString &saveElement)
        {
            QDir(dir.path()).mkpath(u"config"_s);
            QDir(dir.path()).mkpath(u"backup"_s);
            writeConfigXml(configDir.taskFile(), u"<config name=\"所有监控页面\"><node0 name=\"A\" data=\"no\"/></config>"_s);
            if (!saveElement.isNull())
                writeConfigXml(configDir.backupSettingsFile(), u"<config>"_s + saveElement + u"</config>"_s);
        }
        // Opens the file anew at each call, so it sees what the backup has just written.
        QString lasttime() const { return SettingsFile(configDir.backupSettingsFile()).next(u"save").attribute(u"lasttime"); }
        // Sorted by name, which is also the order in time within a century, as the names run from
        // year down to second.
        QStringList copies() const { return QDir(dir.filePath(u"backup"_s)).entryList(QDir::Files, QDir::Name); }
    };

private slots:
    void dueWhenWholeHoursReachTheCycle_data()
    {
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<QString>("lasttime");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("due");
        const QDateTime at11 = kMay13.addSecs(3600);
        // 3599 seconds hold no whole hour, so a cycle of 1 is not reached; one second more makes
        // it due.
        QTest::newRow("59:59 is 0 hours") << u"1"_s << u"24-05-13 10:00:00"_s << at11.addSecs(-1) << false;
        QTest::newRow("1 hour 2 seconds") << u"1"_s << u"24-05-13 10:00:00"_s << at11.addSecs(2) << true;
        QTest::newRow("exactly 1 hour") << u"1"_s << u"24-05-13 10:00:00"_s << at11 << true;
        QTest::newRow("23 of 24 hours") << u"24"_s << u"24-05-13 10:00:00"_s << kMay13.addDays(1).addSecs(-3600) << false;
        // The leading number counts and the unit after it is ignored: 7200 seconds are 2 hours.
        QTest::newRow("cycle with a unit") << u"2小时"_s << u"24-05-13 10:00:00"_s << kMay13.addSecs(7200) << true;
        QTest::newRow("cycle 0") << u"0"_s << u"24-05-13 10:00:00"_s << kMay13 << true;
        // Due with no time passed at all, just like cycle 0.
        QTest::newRow("cycle not a number") << u"abc"_s << u"24-05-13 10:00:00"_s << kMay13 << true;
        QTest::newRow("empty lasttime") << u"24"_s << QString() << kMay13 << true;
        // Without a usable last time the backup is due at once, even with a cycle of 24.
        QTest::newRow("unparseable lasttime") << u"24"_s << u"yesterday"_s << kMay13 << true;
        // A clock set back: the difference is negative and never reaches the cycle.
        QTest::newRow("lasttime in the future") << u"1"_s << u"24-05-13 12:00:00"_s << kMay13 << false;
    }
    void dueWhenWholeHoursReachTheCycle()
    {
        QFETCH(QString, cycle);
        QFETCH(QString, lasttime);
        QFETCH(QDateTime, now);
        QFETCH(bool, due);
        Station station(u"<save cycle=\""_s + cycle + u"\" path=\"backup\" lasttime=\""_s + lasttime + u"\"/>"_s);
        const BackupOutcome outcome = backupTaskFileIfDue(station.configDir, now);
        QCOMPARE(outcome, due ? BackupOutcome::Copied : BackupOutcome::NotDue);
        if (due) {
            const QString name = now.toString(u"yyMMddHHmmss"_s) + u".xml"_s;
            QCOMPARE(station.copies(), QStringList{name});
            // Comparing bytes shows that the task file is copied as it is, not parsed and written
            // again.
            QCOMPARE(readBytes(station.dir.filePath(u"backup/"_s + name)), readBytes(station.configDir.taskFile()));
            QCOMPARE(station.lasttime(), now.toString(u"yy-MM-dd HH:mm:ss"_s));
        } else {
            QVERIFY(station.copies().isEmpty());
            // A call that is not due must not move lasttime, or frequent calls would push the next
            // backup ahead of them for ever.
            QCOMPARE(station.lasttime(), lasttime);
        }
    }

    void sameSecondReplacesTheCopy()
    {
        Station station(u"<save cycle=\"0\" path=\"backup\" lasttime=\"\"/>"_s);
        QCOMPARE(backupTaskFileIfDue(station.configDir, kMay13), BackupOutcome::Copied);
        const QByteArray changed = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><node0 name=\"B\" data=\"no\"/></config>";
        writeBytes(station.configDir.taskFile(), changed);
        // 400 ms later the name is still the same, since it stops at seconds. The copy must
        // replace the earlier file, which QFile::copy() alone refuses to do.
        QCOMPARE(backupTaskFileIfDue(station.configDir, kMay13.addMSecs(400)), BackupOutcome::Copied);
        QCOMPARE(station.copies(), QStringList{u"240513100000.xml"_s});
        QCOMPARE(readBytes(station.dir.filePath(u"backup/240513100000.xml"_s)), changed);
        QCOMPARE(backupTaskFileIfDue(station.configDir, kMay13.addSecs(1)), BackupOutcome::Copied);
        QCOMPARE(station.copies(), (QStringList{u"240513100000.xml"_s, u"240513100001.xml"_s}));
    }

    void missingFolderStillMovesLasttime()
    {
        Station station(u"<save cycle=\"1\" path=\"nowhere/at/all\" lasttime=\"24-05-13 08:00:00\"/>"_s);
        // Has to be set up before the call that warns, and fails the test if the warning never
        // comes. The pattern ends with the system's text for ENOENT, so the reason must be
        // reported along with the target path.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^backup: .*nowhere/at/all/240513100000\\.xml.*: "_s
                                                              + QRegularExpression::escape(qt_error_string(ENOENT)) + u"$"_s));
        QCOMPARE(backupTaskFileIfDue(station.configDir, kMay13), BackupOutcome::CopyFailed);
        // The time moves on although the copy failed, which holds back the next attempt and its
        // warning for a whole cycle.
        QCOMPARE(station.lasttime(), u"24-05-13 10:00:00"_s);
        QVERIFY(!QFile::exists(station.dir.filePath(u"nowhere"_s)));
        // Not tried again before the next interval.
        QCOMPARE(backupTaskFileIfDue(station.configDir, kMay13.addSecs(5)), BackupOutcome::NotDue);
    }

    void absoluteFolderIsUsedAsItIs()
    {
        // Braces are needed: with round brackets this line would declare a function. The settings
        // file is written separately because its path is that of the second folder.
        Station station{QString()};
        QTemporaryDir elsewhere;
        writeConfigXml(station.configDir.backupSettingsFile(),
                       u"<config><save cycle=\"0\" path=\""_s + elsewhere.path() + u"\" lasttime=\"\"/></config>"_s);
        QCOMPARE(backupTaskFileIfDue(station.configDir, kMay13), BackupOutcome::Copied);
        QVERIFY(QFile::exists(elsewhere.filePath(u"240513100000.xml"_s)));
        QVERIFY(station.copies().isEmpty());
    }

    void missingSettingsSkipTheBackup_data()
    {
        QTest::addColumn<QString>("saveElement"); // null: no dingshi_save.xml
        QTest::newRow("no file") << QString();
        QTest::newRow("no save element") << u"<other cycle=\"0\" path=\"backup\"/>"_s;
    }
    void missingSettingsSkipTheBackup()
    {
        QFETCH(QString, saveElement);
        Station station(saveElement);
        // Without a settings file this is empty, and so is the later reading; the last check in
        // this test therefore tells whether a file was created.
        const QByteArray before = readBytes(station.configDir.backupSettingsFile());
        QCOMPARE(backupTaskFileIfDue(station.configDir, kMay13), BackupOutcome::Skipped);
        QVERIFY(station.copies().isEmpty());
        QCOMPARE(QDir(station.dir.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(readBytes(station.configDir.backupSettingsFile()), before);
        QCOMPARE(QFile::exists(station.configDir.backupSettingsFile()), !saveElement.isNull());
    }

    void dialogSettingsAreStoredAsTyped()
    {
        Station station(u"<save cycle=\"24\" path=\"backup\" lasttime=\"24-05-13 10:00:00\"/>"_s);
        const QString file = station.configDir.backupSettingsFile();
        QCOMPARE(readBackupSettings(file).cycle, u"24"_s);
        // The cycle is stored without being checked as a number.
        QVERIFY(writeBackupSettings(file, {u"十二"_s, u"/srv/备份"_s}));
        const BackupSettings back = readBackupSettings(file);
        QCOMPARE(back.cycle, u"十二"_s);
        QCOMPARE(back.path, u"/srv/备份"_s);
        // Saving the dialog leaves lasttime alone, so it does not start the interval again.
        QCOMPARE(station.lasttime(), u"24-05-13 10:00:00"_s);

        Station bare(u"<other/>"_s);
        const QByteArray before = readBytes(bare.configDir.backupSettingsFile());
        // With no save element there is nothing to change: the write fails and adds none.
        QVERIFY(!writeBackupSettings(bare.configDir.backupSettingsFile(), {u"1"_s, u"x"_s}));
        QCOMPARE(readBytes(bare.configDir.backupSettingsFile()), before);
        QVERIFY(!writeBackupSettings(m_absent.filePath(u"dingshi_save.xml"_s), {u"1"_s, u"x"_s}));
        QVERIFY(!QFile::exists(m_absent.filePath(u"dingshi_save.xml"_s)));
    }

private:
    // Stays empty: it supplies a path at which no settings file exists, and the failed write must
    // not create one.
    QTemporaryDir m_absent;
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
