/*
 * Checks the configuration files delivered in dist/config straight from the source tree. The first
 * tests look at the raw bytes, the XML declaration and the elements and attributes of a layout.
 * The later ones read the same files through the program's own readers and compare the values a
 * new station starts with, then follow the sample task file into the task tree and the page table.
 * The tests only read the delivered files, so their order does not matter.
 */
#include "core/config/appsettings.h"
#include "core/config/backup.h"
#include "configfixture.h"
#include "core/config/passwordprotector.h"
#include "core/config/settingsfile.h"
#include "core/config/taskfile.h"
#include "core/config/wordlists.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// An empty name gives the folder itself, with its trailing slash, which is how
// everyFileIsGb2312Xml lists it. The root comes from a build macro, so the result does not depend
// on the working directory.
QString distFile(const QString &name)
{
    return QStringLiteral(TARVIC_SOURCE_DIR) + u"/dist/config/"_s + name;
}

// Bytes a strict GB2312 (EUC-CN) reader takes: ASCII, or a lead byte A1-F7 with a trail A1-FE.
bool isStrictGb2312(const QByteArray &bytes)
{
    // Walks whole characters, not bytes. B0 A1 passes as one pair, while B0 at the very end fails
    // because no trail follows it. Empty input passes, so callers need another check that a file
    // has content.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80)
            continue;
        // Bytes 80 to A0 fall below the lead range and end the check here. The size test must come
        // before the read of the next byte.
        if (lead < 0xA1 || lead > 0xF7 || i + 1 >= bytes.size())
            return false;
        // Moving the index here consumes the trail byte. Without that the loop would judge it
        // again as the lead of the next character and lose step with the pairs.
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        if (trail < 0xA1 || trail > 0xFE)
            return false;
    }
    return true;
}

// Either quote style declares it.
const QRegularExpression kDeclaration(
    QStringLiteral("^<\\?xml version=([\"'])1\\.0\\1 encoding=([\"'])GB2312\\2\\s*\\?>"));

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data only fills the table
// of rows for the slot it is named after, which then runs once per row.
class TestDistConfig : public QObject {
    Q_OBJECT

private slots:
    void everyFileIsGb2312Xml()
    {
        // The folder is listed instead of using the fixed names below, so a file added later gets
        // the encoding checks without a change here.
        const QStringList files = QDir(distFile(QString())).entryList(QDir::Files, QDir::Name);
        // The loop over the listed files would pass on an empty or wrong folder. This list of
        // names makes a lost file fail, and the message says which one.
        for (const QString &name : {u"global.xml"_s, u"auto.xml"_s, u"dingshi_save.xml"_s, u"task.xml"_s,
                                    u"keyword.xml"_s, u"editor.xml"_s, u"replace.xml"_s, u"SendMail.xml"_s,
                                    u"moban.xml"_s, u"zhuijia.xml"_s, u"skin.xml"_s, u"skinmini.xml"_s,
                                    u"mailpush.xml"_s, u"maillist.xml"_s})
            QVERIFY2(files.contains(name), qPrintable(name));
        for (const QString &name : files) {
            const QByteArray bytes = readBytes(distFile(name));
            // The declaration is plain ASCII at the start of the file, so the first 100 bytes are
            // enough. Latin-1 maps each byte to one character and cannot fail on GB2312 text cut
            // in the middle of a pair.
            QVERIFY2(kDeclaration.match(QString::fromLatin1(bytes.left(100))).hasMatch(), qPrintable(name));
            QVERIFY2(isStrictGb2312(bytes), qPrintable(name));
            QVERIFY2(!XmlDocument::load(distFile(name)).isNull(), qPrintable(name));
        }
    }

    // Each file holds the elements of its layout, in an order the forward lookup finds them in.
    void layoutsAreComplete_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QStringList>("elements"); // "element:attr,attr,..."
        QTest::newRow("global") << u"global.xml"_s << u"config"_s
            << QStringList{u"global:show_result,savehtml"_s, u"database:server,dbname,username,password,selectdb,accserver"_s,
                           u"getimg:get"_s, u"usekeyword:value"_s, u"feedback:url"_s,
                           u"health:stalldays"_s};
        QTest::newRow("auto") << u"auto.xml"_s << u"config"_s << QStringList{u"auto:value"_s, u"check:value"_s};
        QTest::newRow("dingshi_save") << u"dingshi_save.xml"_s << u"config"_s << QStringList{u"save:cycle,path,lasttime"_s};
        QTest::newRow("SendMail") << u"SendMail.xml"_s << u"root"_s << QStringList{u"connect:ip,username,password,database"_s};
        QTest::newRow("zhuijia") << u"zhuijia.xml"_s << u"config"_s << QStringList{u"lujing:values,zhaiyao"_s};
        QTest::newRow("skin") << u"skin.xml"_s << u"config"_s << QStringList{u"skin:server"_s};
        QTest::newRow("repost") << u"repost.xml"_s << u"config"_s << QStringList{u"endpoint:url,token"_s};
        QTest::newRow("skinmini") << u"skinmini.xml"_s << u"config"_s << QStringList{u"skin:auto"_s};
        QTest::newRow("keyword") << u"keyword.xml"_s << u"config"_s << QStringList{u"keyword:name,weight"_s};
        QTest::newRow("editor") << u"editor.xml"_s << u"config"_s << QStringList{u"editor:name"_s};
        QTest::newRow("replace") << u"replace.xml"_s << u"config"_s << QStringList{u"replace:name,replname"_s};
        // With no elements the row checks only that the file loads with this root, since a list
        // such as this one may be delivered empty.
        QTest::newRow("moban") << u"moban.xml"_s << u"config"_s << QStringList{};
        QTest::newRow("mailpush") << u"mailpush.xml"_s << u"config"_s
                                  << QStringList{u"smtp:host,port,security,user,password,from"_s,
                                                 u"push:interval,threshold,subject"_s};
        QTest::newRow("maillist") << u"maillist.xml"_s << u"config"_s << QStringList{};
    }
    void layoutsAreComplete()
    {
        QFETCH(QString, file);
        QFETCH(QString, root);
        QFETCH(QStringList, elements);
        // One object serves the whole row, because its forward lookup goes on from the element
        // found last. A new object for each entry would find the elements in any order and no
        // longer check their sequence.
        SettingsFile settings(distFile(file), root);
        QVERIFY(settings.isLoaded());
        for (const QString &entry : elements) {
            const QString element = entry.section(u':', 0, 0);
            const XmlNode node = settings.next(element);
            QVERIFY2(!node.isNull(), qPrintable(element));
            // For "save:cycle,path,lasttime" the element is "save" and the attributes are cycle,
            // path and lasttime. Skipping empty parts lets an entry without attributes ask for the
            // element alone.
            for (const QString &attribute : entry.section(u':', 1).split(u',', Qt::SkipEmptyParts))
                QVERIFY2(node.hasAttribute(attribute), qPrintable(element + u' ' + attribute));
        }
    }

    void firstValuesRunAFreshStation()
    {
        QTemporaryDir keys;
        // The key path lies in a temporary folder that is still empty, so the result cannot depend
        // on a key left on the machine that runs the test.
        const DatabaseSettings database = readDatabaseSettings(distFile(u"global.xml"_s), PasswordProtector(keys.filePath(u"k"_s)));
        QCOMPARE(database.selectdb, u"access"_s);
        QCOMPARE(database.accserver, u"data/station.db"_s);
        const CrawlSwitches switches = readCrawlSwitches(distFile(u"global.xml"_s));
        QCOMPARE(switches.showResult, true);
        QCOMPARE(switches.useKeyword, false);
        const AutoRunSettings autoRun = readAutoRun(distFile(u"auto.xml"_s));
        QCOMPARE(autoRun.autoRun, false);
        QCOMPARE(autoRun.prompt, false);
        const BackupSettings backup = readBackupSettings(distFile(u"dingshi_save.xml"_s));
        // The cycle is compared as text because the settings keep it as a string.
        QCOMPARE(backup.cycle, u"24"_s);
        QCOMPARE(backup.path, u"backup"_s);
        QCOMPARE(readMiniPageAutoStart(distFile(u"skinmini.xml"_s)), false);
    }

    void sampleTreeIsUsable()
    {
        const QString task = distFile(u"task.xml"_s);
        QCOMPARE(XmlDocument::load(task).documentElement().attribute(u"name"), u"所有监控页面"_s);
        // The same file is read in two ways, first as a tree for its shape and then as a flat
        // table for the values of its pages.
        const TaskTree tree = loadTaskTree(task);
        QVERIFY(tree.size() >= 2);
        for (const TaskTreeItem &top : tree)
            QVERIFY(top.node.isCategory());

        PageTable table;
        loadPageTable(task, table);
        // If two pages shared a name and one took the other's place, the table would be smaller
        // than the count taken from the file.
        QCOMPARE(int(table.size()), countPages(task)); // names are unique
        QVERIFY(table.size() >= 3);
        const QStringList editors = readEditors(distFile(u"editor.xml"_s));
        // A failing check returns from the lambda only, so it ends the work on that page. The
        // failure is still recorded for the test.
        table.forEach([&editors](const MonitorPage &page) {
            QVERIFY2(page.url.startsWith(u"http://") || page.url.startsWith(u"https://"), qPrintable(page.url));
            QVERIFY(page.cycle > 0);
            QVERIFY(page.topclass.contains(kTopclassSeparator));
            // A page may have no editor. If it names one, editor.xml must list that name, so the
            // two sample files have to be changed together.
            QVERIFY2(page.editor.isEmpty() || editors.contains(page.editor), qPrintable(page.editor));
        });
    }
};

// The guiless form starts a core application only, so the test runs without a display. The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDistConfig)
#include "tst_distconfig.moc"
