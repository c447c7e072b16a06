/*
 * Tests what happens when a config file exists but cannot be parsed, and what the writers do to
 * avoid producing or losing such a file. Damaged bytes are written to a temporary folder and
 * passed to the readers, which must report an error with its file and line instead of acting as if
 * the file were empty. The writers then differ: saving a tree moves the damaged file aside and
 * writes a new one, while changing settings or making a backup refuses. The last test sends
 * characters that XML forbids through a save and a load.
 */
#include "core/config/backup.h"
#include "core/config/configdir.h"
#include "configfixture.h"
#include "core/config/settingsfile.h"
#include "core/config/taskfile.h"
#include "core/config/unreadablefiles.h"
#include "core/config/xmldocument.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";
const QByteArray kGoodTask = kDeclaration
    + gbk::encode(u"<config name=\"所有监控页面\">\n<node0 name=\"新闻\" data=\"no\">\n"
                  u"<node1 name=\"页面\" data=\"yes\" value=\"http://a.example/\"/>\n</node0>\n</config>\n"_s);

// A DOCTYPE whose entity would make a 250 KB file expand to gigabytes at every attribute read.
QByteArray entityBomb()
{
    QByteArray bytes = kDeclaration + "<!DOCTYPE config [\n<!ENTITY big \"" + QByteArray(10 * 1024, 'x') + "\">\n]>\n"
        + "<config>\n<node0 name=\"";
    // 4000 references of 5 bytes each to a 10 KB text: about 30 KB on disk, but about 40 MB in
    // this one attribute once expanded.
    for (int i = 0; i < 4000; ++i)
        bytes += "&big;";
    return bytes + "\" data=\"yes\"/>\n</config>\n";
}

} // namespace

class TestUnreadableFiles : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

private slots:
    void unreadableFileIsAnErrorWithItsLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::newRow("unescaped ampersand")
            << kDeclaration + "<config>\n<node0 name=\"a\" value=\"http://x.example/?a=1&b=2\"/>\n</config>\n" << 3;
        QTest::newRow("NUL byte") << kDeclaration + "<config>\n<node0 name=\"a" + QByteArray(1, '\0') + "b\"/>\n</config>\n" << 3;
        QTest::newRow("cut short") << kGoodTask.left(kGoodTask.size() - 20) << 4;
        QTest::newRow("wrong declared encoding")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n<node0 name=\"" + gbk::encode(u"新闻"_s) + "\"/>\n</config>\n" << 3;
        QTest::newRow("attribute over the size limit")
            << kDeclaration + "<config>\n<node0 name=\"" + QByteArray(11 * 1024 * 1024, 'a') + "\"/></config>" << 3;
        // The error is on the line of the ENTITY declaration, not on the attribute that uses it:
        // the declaration alone is enough for a refusal.
        QTest::newRow("internal entity") << entityBomb() << 3;
        QTest::newRow("parameter entity")
            << kDeclaration + "<!DOCTYPE config [\n<!ENTITY % p \"x\">\n]>\n<config/>\n" << 3;
        QTest::newRow("empty file") << QByteArray() << 0;
    }
    void unreadableFileIsAnErrorWithItsLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        const QString path = write(u"task.xml"_s, bytes);
        QElapsedTimer clock;
        clock.start();
        XmlReadError error;
        QVERIFY(XmlDocument::load(path, &error).isNull());
        QVERIFY2(clock.elapsed() < 5000, "an entity must not be expanded");
        QVERIFY(error.isError());
        QCOMPARE(error.file, path);
        QCOMPARE(error.line, line);
        QVERIFY(error.describe().startsWith(path + (line ? u":"_s + QString::number(line) + u": "_s : u": "_s)));

        // Every reader sees the error, not an empty file.
        XmlReadError treeError;
        QVERIFY(loadTaskTree(path, &treeError).empty());
        QCOMPARE(treeError.reason, error.reason);
        PageTable table;
        QVERIFY(!loadPageTable(path, table));
        QVERIFY(SettingsFile(path).readError().isError());
    }

    void missingFileAndDoctypeWithoutEntitiesAreNoError()
    {
        XmlReadError error;
        QVERIFY(XmlDocument::load(m_dir.filePath(u"absent.xml"_s), &error).isNull());
        // A missing file also gives a null document, so a caller has to ask isError() to tell it
        // from an unreadable one.
        QVERIFY(!error.isError());
        const QString path = write(u"doctype.xml"_s, kDeclaration + "<!DOCTYPE config>\n<config><save cycle=\"1\"/></config>\n");
        QVERIFY(!XmlDocument::load(path, &error).isNull());
        QVERIFY(!error.isError());
    }

    void treeSaveSetsAnUnreadableFileAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"task.xml"_s);
        // One stray character after the root element makes the whole file unreadable, although the
        // tree before it is complete.
        const QByteArray broken = kGoodTask + "&";
        writeBytes(path, broken);
        TaskTreeItem page;
        page.node.name = u"新"_s;
        page.node.data = u"no"_s;
        QVERIFY(saveTaskTree(path, TaskTree{page}));
        const QStringList aside = QDir(dir.path()).entryList({u"task.xml.unreadable-*"_s}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(QRegularExpression(u"^task\\.xml\\.unreadable-\\d{12}$"_s).match(aside.first()).hasMatch());
        // The damaged file is kept under the new name byte for byte, so its content can still be
        // rescued by hand.
        QCOMPARE(readBytes(dir.filePath(aside.first())), broken);
        QCOMPARE(loadTaskTree(path).size(), std::size_t(1));

        // A readable file is simply replaced.
        QVERIFY(saveTaskTree(path, TaskTree{}));
        // Still the one from the first save: by now task.xml is readable, so the second save sets
        // nothing aside.
        QCOMPARE(QDir(dir.path()).entryList({u"task.xml.unreadable-*"_s}, QDir::Files).size(), 1);
    }

    void settingsWritersLeaveAnUnreadableFileAlone()
    {
        const QByteArray broken = kDeclaration + "<config>\n<save cycle=\"1\" path=\"a&b\"/>\n</config>\n";
        const QString path = write(u"dingshi_save.xml"_s, broken);
        // Unlike the tree save, this writer refuses and returns false, leaving the old bytes under
        // their own name.
        QVERIFY(!writeBackupSettings(path, BackupSettings{u"2"_s, u"backup"_s}));
        QCOMPARE(readBytes(path), broken);
    }

    void everyUnreadableConfigFileIsListed()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(u"config"_s);
        const ConfigDir configDir(dir.path());
        writeBytes(configDir.taskFile(), kGoodTask);
        writeBytes(configDir.globalFile(), kDeclaration + "<config><database selectdb=\"access\"</config>");
        writeBytes(configDir.replaceFile(), entityBomb());
        const QList<XmlReadError> unreadable = findUnreadableConfigFiles(configDir);
        // The good task file is not listed, and neither are files that do not exist, such as the
        // backup settings here.
        QCOMPARE(unreadable.size(), 2);
        QCOMPARE(unreadable.at(0).file, configDir.globalFile());
        QCOMPARE(unreadable.at(1).file, configDir.replaceFile());
    }

    void backupNeverCopiesAnUnreadableTaskFile()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(u"config"_s);
        QDir(dir.path()).mkpath(u"backup"_s);
        const ConfigDir configDir(dir.path());
        // The declaration takes 40 bytes, so 60 ends inside the name attribute of the root.
        writeBytes(configDir.taskFile(), kGoodTask.left(60));
        // Cycle 0 with an empty lasttime makes a backup due, so the outcome below comes from the
        // copy step and not from the schedule.
        writeConfigXml(configDir.backupSettingsFile(), u"<config><save cycle=\"0\" path=\"backup\" lasttime=\"\"/></config>"_s);
        const QDateTime now(QDate(2024, 5, 13), QTime(10, 0, 0));
        QCOMPARE(backupTaskFileIfDue(configDir, now), BackupOutcome::CopyFailed);
        QVERIFY(QDir(dir.filePath(u"backup"_s)).isEmpty());
    }

    void backupReplacesTheCopyInsteadOfWritingIntoIt()
    {
        // The copy goes to a new file that is renamed into place: a file that shares the old
        // copy's storage (a hard link here, a half-written copy after a crash) keeps its bytes.
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(u"config"_s);
        QDir(dir.path()).mkpath(u"backup"_s);
        const ConfigDir configDir(dir.path());
        writeBytes(configDir.taskFile(), kGoodTask);
        writeConfigXml(configDir.backupSettingsFile(), u"<config><save cycle=\"0\" path=\"backup\" lasttime=\"\"/></config>"_s);
        const QDateTime now(QDate(2024, 5, 13), QTime(10, 0, 0));
        const QString older = dir.filePath(u"older.xml"_s);
        writeBytes(older, "older backup");
        // The name is the time in now as year, month, day, hour, minute and second with two digits
        // each, so the copy meets an existing file. Both names share one folder tree because a
        // hard link cannot cross file systems.
        QCOMPARE(::link(QFile::encodeName(older).constData(),
                        QFile::encodeName(dir.filePath(u"backup/240513100000.xml"_s)).constData()),
                 0);
        QCOMPARE(backupTaskFileIfDue(configDir, now), BackupOutcome::Copied);
        QCOMPARE(readBytes(dir.filePath(u"backup/240513100000.xml"_s)), kGoodTask);
        QCOMPARE(readBytes(older), QByteArray("older backup"));
        // Hidden files are counted too, so a temporary file left behind under a dot name would
        // show up.
        QCOMPARE(QDir(dir.filePath(u"backup"_s)).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void writerDropsWhatItsReaderRefuses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("vertical tab") << (u"a"_s + QChar(0x0B) + u"b"_s) << u"ab"_s;
        QTest::newRow("NUL") << (u"a"_s + QChar(0) + u"b"_s) << u"ab"_s;
        QTest::newRow("lone high surrogate") << (u"a"_s + QChar(0xD800) + u"b"_s) << u"ab"_s;
        QTest::newRow("lone low surrogate") << (u"a"_s + QChar(0xDC00)) << u"a"_s;
        QTest::newRow("U+FFFF") << (u"a"_s + QChar(0xFFFF)) << u"a"_s;
        // Valid pairs and the three allowed control characters must stay. The carriage return is
        // the delicate one: an XML reader turns a raw one into a line feed, so it has to be
        // written as a reference.
        QTest::newRow("kept: pair, tab, line breaks") << u"𠀀\t\r\n新"_s << u"𠀀\t\r\n新"_s;
    }
    void writerDropsWhatItsReaderRefuses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, readBack);
        QCOMPARE(withoutNonXmlCharacters(typed), readBack);

        const QString path = m_dir.filePath(u"written.xml"_s);
        TaskTreeItem page;
        page.node.name = u"页面"_s;
        page.node.data = u"yes"_s;
        page.node.strArea = typed;
        // Dropping characters is not a failure: the save still returns true, and the file must
        // load without an error.
        QVERIFY(saveTaskTree(path, TaskTree{page}));
        XmlReadError error;
        const TaskTree tree = loadTaskTree(path, &error);
        QVERIFY2(!error.isError(), qPrintable(error.describe()));
        QCOMPARE(tree.size(), std::size_t(1));
        QCOMPARE(tree.front().node.strArea, readBack);
    }
};

QTEST_GUILESS_MAIN(TestUnreadableFiles)
#include "tst_unreadablefiles.moc"
