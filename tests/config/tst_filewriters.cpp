/*
 * Checks that the writers of station files either finish or leave the disk as it was. A file size
 * limit stands in for a full disk: each failure test records the folder, runs one writer under the
 * limit and compares the folder afterwards. Further checks cover the permissions of replaced and
 * new files and writing through a symbolic link. The limit and the umask belong to the whole
 * process, so both are put back before any check that could leave the test early.
 */
#include "core/config/appsettings.h"
#include "core/config/atomicfile.h"
#include "core/config/backup.h"
#include "core/config/configdir.h"
#include "configfixture.h"
#include "core/exchange/documentcommands.h"
#include "core/config/passwordprotector.h"
#include "core/config/settingsfile.h"
#include "core/config/taskfile.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// Every file below the folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // The map is ordered by relative path, so two snapshots compare equal whatever order the
    // folder is walked in. Empty folders leave no entry.
    QMap<QString, QByteArray> files;
    // Hidden files are included so that a temporary file with a leading dot, left behind by a
    // failed write, shows up as an extra entry.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readBytes(path));
    }
    return files;
}

// Returns the permission bits without the file type. If stat fails the result is mode_t(-1), which
// equals none of the modes compared below, so a missing file fails the test.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

} // namespace

// Each test works in its own temporary folder, so files left by one cannot change the result of
// another.
class TestFileWriters : public QObject {
    Q_OBJECT

private slots:
    void aFullDiskLeavesTheOldFileAndSaysWhy_data()
    {
        QTest::addColumn<int>("room");
        // The number is the file size limit in bytes. With 0 the first byte already fails, with 7
        // the write can begin and breaks off part way.
        QTest::newRow("no room at all") << 0;
        QTest::newRow("room for a part") << 7;
    }
    void aFullDiskLeavesTheOldFileAndSaysWhy()
    {
        QFETCH(int, room);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"global.xml"_s);
        writeBytes(path, "the old file, whole");
        QString error;
        // Starts as true so that only a false from the writer itself can pass the check below.
        bool written = true;
        {
            // The inner block ends the life of the limit before the checks run. The 4096 bytes are
            // more than either row allows, so the write cannot succeed.
            const FileSizeLimit limit{rlim_t(room)};
            written = writeFileAtomically(path, QByteArray(4096, 'n'), &error);
        }
        QVERIFY(!written);
        // Going over a file size limit is reported as EFBIG, not as the error of a disk that is
        // really full. The message must carry the system's text and the path.
        QVERIFY2(error.contains(qt_error_string(EFBIG)) && error.contains(path), qPrintable(error));
        // The extra parentheses keep the commas of the braced map from being taken as further
        // macro arguments.
        QCOMPARE(snapshot(dir.path()), (QMap<QString, QByteArray>{{u"global.xml"_s, "the old file, whole"}}));
    }

    void aReplacedFileKeepsItsModeAndANewOneGetsTheChosenMode()
    {
        QTemporaryDir dir;
        const QString kept = dir.filePath(u"kept.docx"_s);
        writeBytes(kept, "old");
        // Under the usual umask 022 a new file would get 0644, so finding 0640 afterwards shows
        // that the mode came from the replaced file.
        QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0640) == 0);
        QVERIFY(writeFileAtomically(kept, "new"));
        QCOMPARE(readBytes(kept), QByteArray("new"));
        QCOMPARE(modeOf(kept), mode_t(0640));

        const QString key = dir.filePath(u"user.key"_s);
        QVERIFY(writeFileAtomically(key, "k", nullptr, {QFileDevice::ReadOwner | QFileDevice::WriteOwner}));
        QCOMPARE(modeOf(key), mode_t(0600));

        // A new file starts from 0666, and 0666 without the bits of 027 is 0640. The old mask is
        // restored before the first check, because a failed check returns at once and would leave
        // the mask set for the tests that follow.
        const mode_t mask = ::umask(027);
        const QString plain = dir.filePath(u"plain.xml"_s);
        const bool made = writeFileAtomically(plain, "p");
        ::umask(mask);
        QVERIFY(made);
        QCOMPARE(modeOf(plain), mode_t(0640));

        // Through a link the file it names is replaced and the link stays.
        const QString link = dir.filePath(u"link.xml"_s);
        QVERIFY(QFile::link(kept, link));
        QVERIFY(writeFileAtomically(link, "via link"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readBytes(kept), QByteArray("via link"));
    }

    // A station's files on a disk that fills up: each writer fails and nothing on disk changes,
    // no empty file, no key that sealed nothing, no empty backup.
    void everyWriterKeepsItsFilesOnAFullDisk_data()
    {
        // The names select a branch in the test below. A name without a branch of its own ends up
        // in the last one, the command file.
        QTest::addColumn<QString>("writer");
        for (const char *writer : {"settings", "sealing with a new key", "sealing with the key there", "task file",
                                   "task file copy", "timed backup", "command file"})
            QTest::newRow(writer) << QString::fromLatin1(writer);
    }
    void everyWriterKeepsItsFilesOnAFullDisk()
    {
        QFETCH(QString, writer);
        QTemporaryDir dir;
        const ConfigDir station(dir.path());
        // The folders exist before the writers run, so a failure comes from the size limit and not
        // from a missing folder.
        QDir(dir.path()).mkpath(u"config"_s);
        QDir(dir.path()).mkpath(u"backup"_s);
        QDir(dir.path()).mkpath(u"temp"_s);
        QDir(dir.path()).mkpath(u"key"_s);
        // Each writer needs real work to do. The password is plain so that there is something to
        // seal, and usekeyword is false because the settings writer turns it on.
        writeConfigXml(station.globalFile(), u"<config><global show_result=\"true\"/><usekeyword value=\"false\"/>"
                                             u"<database server=\"s\" password=\"x\" selectdb=\"pgsql\"/></config>"_s);
        writeConfigXml(station.taskFile(), u"<config name=\"所有监控页面\"><node0 name=\"新闻\" data=\"no\"/></config>"_s);
        writeConfigXml(station.backupSettingsFile(),
                       u"<config><save cycle=\"24\" path=\"backup\" lasttime=\"24-05-01 10:00:00\"/></config>"_s);
        const QString commandFile = documentCommandFilePath(dir.path(), DocumentProgram::Export);
        writeBytes(commandFile, "{url}earlier{end}");
        const PasswordProtector protector(dir.filePath(u"key/user.key"_s));
        // Protecting a value here, while writing is still possible, makes the key file. In the row
        // with a new key this is left out, so sealing has to create the key under the limit.
        if (writer == u"sealing with the key there")
            QVERIFY(PasswordProtector::isProtected(protector.protect(u"made before"_s)));
        const TaskTree tree = loadTaskTree(station.taskFile());
        QCOMPARE(tree.size(), 1);
        // Taken after the key and all the files are in place and before the limit begins. Any
        // later change in the folder is then the work of the writer under test.
        const QMap<QString, QByteArray> before = snapshot(dir.path());

        bool succeeded = true;
        {
            const FileSizeLimit limit{0};
            if (writer == u"settings") {
                succeeded = writeUseKeyword(station.globalFile(), true);
            } else if (writer.startsWith(u"sealing")) {
                // Only Failed counts as failure. Any other outcome, such as finding nothing to
                // seal, leaves the flag true and fails the test.
                succeeded = sealPlainPassword(station.globalFile(), protector) != PasswordSealing::Failed;
            } else if (writer == u"task file") {
                succeeded = saveTaskTree(station.taskFile(), tree);
            } else if (writer == u"task file copy") {
                succeeded = replaceFileWithCopy(station.backupSettingsFile(), station.taskFile());
            } else if (writer == u"timed backup") {
                // The warning is expected and must appear, since Qt Test fails a test whose
                // ignored message never comes. The system text is escaped because it may hold
                // characters with a meaning in a pattern.
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^backup: .*: "_s
                                                                      + QRegularExpression::escape(qt_error_string(EFBIG)) + u'$'));
                // From 1 May 10:00 to 13 May 10:00 are 12 days or 288 hours, well past the cycle
                // of 24, so the backup is due and really tries to copy.
                succeeded = backupTaskFileIfDue(station, QDateTime(QDate(2024, 5, 13), QTime(10, 0))) != BackupOutcome::CopyFailed;
            } else {
                QString error;
                succeeded = writeCommandFile(commandFile, "{url}new{end}", &error);
                QVERIFY2(error.contains(qt_error_string(EFBIG)), qPrintable(error));
            }
        }
        QVERIFY(!succeeded);
        QCOMPARE(snapshot(dir.path()), before);
        // Equal bytes alone do not show that the station can still work. The password must also
        // read back as it was, through the same protector.
        QCOMPARE(readDatabaseSettings(station.globalFile(), protector).password, u"x"_s);
    }
};

QTEST_GUILESS_MAIN(TestFileWriters)
#include "tst_filewriters.moc"
