/*
 * Runs the export and import commands of the monitoring tree against a station folder made for the
 * test. A test selects an item by its label, queues the paths the file dialogs are to return,
 * calls a command, and then compares the tree on screen, the task file on disk and the messages
 * shown. Both trees are turned into the same nested text, so one string comparison covers names,
 * order and depth. The station, the fakes, the tree and the commands are set up again before each
 * test, so no test depends on what another left behind.
 */
#include "gui/tree/cxtreectrl.h"
#include "gui/common/filechooser.h"
#include "tests/gui/guifixture.h"
#include "gui/tree/monitortransfercommands.h"
#include "gui/tree/monitortreecommands.h"
#include "core/config/taskfile.h"
#include "core/config/xmldocument.h"

#include <QMenu>
#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// Takes the place of the file dialogs. Both overrides go through answer, which records the kind
// and the request before it returns a path, so a test can tell a dialog that was cancelled from
// one that was never opened: in the second case kinds stays empty.
class FakeFiles : public FileChooser {
public:
    QString saveFileName(QWidget *, const FileRequest &request) override { return answer(u"save"_s, request); }
    QString openFileName(QWidget *, const FileRequest &request) override { return answer(u"open"_s, request); }

    QStringList answers; // the next chosen paths; empty: cancelled
    QStringList kinds;
    QList<FileRequest> requests;

private:
    QString answer(const QString &kind, const FileRequest &request)
    {
        kinds.append(kind);
        requests.append(request);
        // Paths are used up from the front, one for each dialog. A dialog for which no path was
        // queued gets a null string, the same result as a cancelled one.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// A tree as nested text: "a[b,c],d".
QString outline(const QTreeWidgetItem *item)
{
    // The item passed in is not named in the result, only what lies below it: for 华北 this gives
    // "北京,天津". Brackets appear only where there are children, so an empty category looks the same
    // as a page.
    QStringList parts;
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem *child = item->child(i);
        parts.append(child->text(0) + (child->childCount() ? u"["_s + outline(child) + u"]"_s : QString()));
    }
    return parts.join(u',');
}

// The same notation for a tree loaded from the file, so that its outline can be compared directly
// with that of the widget.
QString outline(const TaskTree &items)
{
    QStringList parts;
    for (const TaskTreeItem &item : items)
        parts.append(item.node.name + (item.children.empty() ? QString() : u"["_s + outline(item.children) + u"]"_s));
    return parts.join(u',');
}

// The elements go down to node3, so a branch taken from the middle has to be renumbered on export.
// 北京 has ten attributes filled in and 天津 only some, which shows whether values are lost or empty
// ones are written. 空类 is a category without children, used as an empty import target.
const QString kTask = u"<config name=\"所有监控页面\">"
                      u"<node0 name=\"新闻\" data=\"no\">"
                      u"<node1 name=\"国内\" data=\"yes\" value=\"http://a.example/\" keyword=\"true\"/>"
                      u"<node1 name=\"地方\" data=\"no\">"
                      u"<node2 name=\"华北\" data=\"no\">"
                      u"<node3 name=\"北京\" data=\"yes\" value=\"http://c.example/\" lasttime=\"24-01-01 00:00:00\" "
                      u"cycle=\"30\" editor=\"责任编辑：甲\" weight=\"5\" area=\"true\" str_area=\"模板\" keyword=\"true\"/>"
                      u"<node3 name=\"天津\" data=\"yes\" value=\"http://d.example/\" area=\"false\" keyword=\"false\"/>"
                      u"</node2>"
                      u"</node1>"
                      u"</node0>"
                      u"<node0 name=\"空类\" data=\"no\"/>"
                      u"</config>"_s;
const QString kWholeOutline = u"新闻[国内,地方[华北[北京,天津]]],空类"_s;

} // namespace

class TestMonitorTransfer : public QObject {
    Q_OBJECT

    std::unique_ptr<StationDir> m_station;
    FakePrompts m_prompts;
    FakeFiles m_files;
    // The tree and the commands are both created with this window, and cleanup releases the window
    // alone. The two raw pointers below are not to be used between that and the next init.
    std::unique_ptr<QWidget> m_window;
    CXTreeCtrl *m_tree = nullptr;
    MonitorTransferCommands *m_transfer = nullptr;

    QString taskFile() const { return m_station->configFile(u"task.xml"_s); }
    QString outFile(const QString &name) const { return m_station->programDir() + name; }
    QTreeWidgetItem *item(const QString &label) const
    {
        // Searches all depths for the exact label and takes the first hit, or null if there is
        // none. Where an import adds a second item with the same label, the tests therefore
        // compare outlines and do not look the new item up.
        const auto found = m_tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void select(const QString &label) { m_tree->setCurrentItem(item(label)); }
    static QByteArray readBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QString &path, const QString &body)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The declaration names GB2312, so the body has to be encoded to match; as UTF-8 the
        // Chinese names would not be read back as the same text.
        file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n" + gbk::encode(body));
    }

private slots:
    void init()
    {
        m_station = std::make_unique<StationDir>();
        m_station->writeConfig(u"task.xml"_s, kTask);
        // Qt Test calls all slots on one object, so messages, queued paths and recorded requests
        // would carry over into the next test without these two assignments.
        m_prompts = FakePrompts();
        m_files = FakeFiles();
        m_window = std::make_unique<QWidget>();
        m_tree = new CXTreeCtrl(taskFile(), m_window.get());
        m_transfer = new MonitorTransferCommands(*m_tree, m_prompts, m_files, m_window.get());
        // The tree is filled from the task file, so the file has to be written before this step.
        m_tree->rebuildTree();
    }
    // The station is kept until the next init replaces it, so the folder with the task file still
    // exists while the tree is being destroyed.
    void cleanup() { m_window.reset(); }

    // The exported item becomes node0 whatever its depth was: 华北 is node2 in the task file and
    // node0 here, and its pages go from node3 to node1. This is what lets a branch file be
    // imported at another level.
    void exportWritesTheBranchFromNodeZero()
    {
        select(u"华北"_s);
        const QString path = outFile(u"branch.xml"_s);
        m_files.answers = {path};
        m_transfer->exportBranch();

        QCOMPARE(m_files.kinds, QStringList{u"save"_s});
        QCOMPARE(m_files.requests[0].defaultName, u"data"_s);
        QCOMPARE(m_files.requests[0].defaultSuffix, u"xml"_s);
        QCOMPARE(m_prompts.messages,
                 QStringList{u"保存成功!\r\n保存地址为:"_s + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())});

        const XmlDocument document = XmlDocument::load(path);
        QVERIFY(!document.isNull());
        const XmlNode root = document.documentElement();
        QCOMPARE(root.name(), u"config"_s);
        QCOMPARE(root.attribute(u"name"), u"所有监控页面"_s);
        const XmlNode category = root.firstChildElement();
        QCOMPARE(category.name(), u"node0"_s);
        QVERIFY(category.nextSiblingElement().isNull()); // the chosen item only, not its siblings
        // The whole list of pairs is compared, so this fixes the order of the attributes and also
        // shows that a category gets no others than name and data.
        QCOMPARE(category.attributes(), (QList<std::pair<QString, QString>>{{u"name"_s, u"华北"_s}, {u"data"_s, u"no"_s}}));
        const XmlNode beijing = category.firstChildElement();
        QCOMPARE(beijing.name(), u"node1"_s);
        // Ten is the number of attributes the task file gives 北京, so none was dropped on the way
        // out.
        QCOMPARE(beijing.attributes().size(), 10);
        QCOMPARE(beijing.attribute(u"str_area"), u"模板"_s);
        const XmlNode tianjin = beijing.nextSiblingElement();
        QCOMPARE(tianjin.name(), u"node1"_s);
        // Empty values are left out.
        QCOMPARE(tianjin.attributes(), (QList<std::pair<QString, QString>>{{u"name"_s, u"天津"_s},
                                                                          {u"data"_s, u"yes"_s},
                                                                          {u"value"_s, u"http://d.example/"_s},
                                                                          {u"area"_s, u"false"_s},
                                                                          {u"keyword"_s, u"false"_s}}));
    }

    void exportRefusalsAndFailures()
    {
        // The root is refused before a dialog opens, which is why kinds must still be empty after
        // the message.
        select(u"所有监控页面"_s);
        m_transfer->exportBranch();
        QCOMPARE(m_prompts.messages, QStringList{u"不能导出总类！"_s});
        QVERIFY(m_files.kinds.isEmpty());

        // Cancelled: nothing written, nothing said.
        select(u"国内"_s);
        m_prompts.messages.clear();
        m_transfer->exportBranch();
        QVERIFY(m_prompts.messages.isEmpty());

        // The folder in this path does not exist, so the file cannot be created. The failure
        // message still names the full path that was chosen.
        const QString unwritable = outFile(u"missing-folder/data.xml"_s);
        m_files.answers = {unwritable};
        m_transfer->exportBranch();
        QCOMPARE(m_prompts.messages,
                 QStringList{u"保存失败!\r\n保存地址为:"_s + QDir::toNativeSeparators(unwritable)});
    }

    void reimportOfAnExportAddsNothing()
    {
        select(u"华北"_s);
        const QString path = outFile(u"branch.xml"_s);
        m_files.answers = {path};
        m_transfer->exportBranch();
        QVERIFY(m_tree->saveTaskTree()); // the file as the tree writes it, to compare with
        const QByteArray fileBefore = m_station->readConfig(u"task.xml"_s).toUtf8();

        // The node0 elements of a file are matched with the children of the selected item, so the
        // target has to be the parent of what was exported. With 华北 itself selected, a second 华北
        // would be added below it.
        select(u"地方"_s);
        m_prompts.messages.clear();
        m_files.answers = {path};
        m_transfer->importBranch();
        QCOMPARE(m_files.kinds.last(), u"open"_s);
        QCOMPARE(outline(m_tree->rootItem()), kWholeOutline);
        QCOMPARE(outline(loadTaskTree(taskFile())), kWholeOutline);
        QCOMPARE(m_prompts.messages, QStringList{u"导入数据成功！"_s});
        // The merged items keep their own records.
        QCOMPARE(CXTreeCtrl::nodeOf(item(u"北京"_s))->lasttime, u"24-01-01 00:00:00"_s);
        // The outline shows names only. Comparing the bytes also catches a changed address, cycle
        // or weight, and a changed order of attributes.
        QCOMPARE(m_station->readConfig(u"task.xml"_s).toUtf8(), fileBefore);
    }

    void importMergesByNameAndAddress_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("elements"); // the branch file's elements
        QTest::addColumn<QString>("after"); // the target's children afterwards

        // A page is known by its name and address together, so 北京 with another address is a new
        // page and is put after the existing ones.
        QTest::newRow("same name, other address")
            << u"华北"_s << u"<node0 name=\"北京\" data=\"yes\" value=\"http://other.example/\"/>"_s
            << u"北京,天津,北京"_s;
        QTest::newRow("letter case ignored")
            << u"新闻"_s << u"<node0 name=\"国内\" data=\"yes\" value=\"HTTP://A.EXAMPLE/\"/>"_s << u"国内,地方[华北[北京,天津]]"_s;
        // Matching goes on below a matched category: 华北 is found, 北京 is found inside it by name
        // and address, and 河北 is the one page that gets added.
        QTest::newRow("children join the matching category")
            << u"地方"_s
            << u"<node0 name=\"华北\" data=\"no\"><node1 name=\"北京\" data=\"yes\" value=\"http://c.example/\"/>"
               u"<node1 name=\"河北\" data=\"yes\" value=\"http://e.example/\"/></node0>"_s
            << u"华北[北京,天津,河北]"_s;
        // Elements are matched with what the target held before the import and not with each
        // other. Otherwise the second 体育 would merge into the first and the result would be a
        // single item.
        QTest::newRow("equal elements of one file are both added")
            << u"空类"_s
            << u"<node0 name=\"体育\" data=\"yes\" value=\"http://f.example/\"/>"
               u"<node0 name=\"体育\" data=\"yes\" value=\"http://f.example/\"/>"_s
            << u"体育,体育"_s;
        // The root can receive an import although it cannot be exported as a branch. New items go
        // to the end of their level: 国际 after 地方, and 财经 after 空类.
        QTest::newRow("a whole task file into the root")
            << u"所有监控页面"_s
            << u"<node0 name=\"新闻\" data=\"no\"><node1 name=\"国际\" data=\"yes\" value=\"http://b.example/\"/></node0>"
               u"<node0 name=\"财经\" data=\"no\"/>"_s
            << u"新闻[国内,地方[华北[北京,天津]],国际],空类,财经"_s;
    }
    void importMergesByNameAndAddress()
    {
        QFETCH(QString, target);
        QFETCH(QString, elements);
        QFETCH(QString, after);
        const QString path = outFile(u"in.xml"_s);
        writeFile(path, u"<config name=\"所有监控页面\">"_s + elements + u"</config>"_s);
        select(target);
        m_files.answers = {path};
        m_transfer->importBranch();

        QCOMPARE(outline(item(target)), after);
        // 空类 has no children before the import, so the target has to be opened for the new items
        // to be seen.
        QVERIFY(item(target)->isExpanded());
        QCOMPARE(m_prompts.messages, QStringList{u"导入数据成功！"_s});
        // The task file holds what the tree shows.
        QCOMPARE(outline(loadTaskTree(taskFile())), outline(m_tree->rootItem()));
    }

    void importNeedsARootOrCategoryAndAFileWithElements()
    {
        const QString fileBefore = m_station->readConfig(u"task.xml"_s);
        // Under a page: the task file could not hold it.
        select(u"国内"_s);
        m_transfer->importBranch();
        QCOMPARE(m_prompts.messages, QStringList{u"不能在此栏目导入监控页！"_s});
        // The target is checked before the dialog is opened, so the user is not asked for a file
        // that could not be used.
        QVERIFY(m_files.kinds.isEmpty());

        // Broken or empty files end quietly.
        select(u"空类"_s);
        m_prompts.messages.clear();
        const QString broken = outFile(u"broken.xml"_s);
        writeFile(broken, u"<config><node0 name=\"x\">"_s);
        const QString empty = outFile(u"empty.xml"_s);
        writeFile(empty, u"<config name=\"所有监控页面\"/>"_s);
        // One path for each pass of the loop: a file that breaks off inside an element, a
        // well-formed one without elements, and one that does not exist.
        m_files.answers = {broken, empty, outFile(u"none.xml"_s)};
        for (int i = 0; i < 3; ++i)
            m_transfer->importBranch();
        QVERIFY(m_prompts.messages.isEmpty());
        QCOMPARE(outline(m_tree->rootItem()), kWholeOutline);
        // A quiet end must also mean that the task file was not saved again, so its text is
        // compared with the text from before the first attempt.
        QCOMPARE(m_station->readConfig(u"task.xml"_s), fileBefore);
    }

    void importIsNotReportedWhenTheTaskFileCannotBeSaved()
    {
        const QString path = outFile(u"in.xml"_s);
        writeFile(path, u"<config><node0 name=\"体育\" data=\"yes\" value=\"http://f.example/\"/></config>"_s);
        // A config folder nothing can be written into, even by root: no file can replace the task file.
        const QString folder = QFileInfo(taskFile()).absolutePath();
        // execute returns a non-zero or negative value when the program is missing, cannot be
        // started or lacks the rights. The test is then skipped before anything is imported, as
        // the failed save could not be brought about.
        if (QProcess::execute(u"chattr"_s, {u"+i"_s, folder}) != 0)
            QSKIP("chattr +i is not available here");
        select(u"空类"_s);
        m_files.answers = {path};
        m_transfer->importBranch();
        // The flag is taken off before the first check. A failing QCOMPARE returns from the
        // function at once, and the folder would then stay locked and could not be removed.
        QProcess::execute(u"chattr"_s, {u"-i"_s, folder});
        // The imported page stays in the tree although the save failed; what is held back is the
        // message of success.
        QCOMPARE(outline(item(u"空类"_s)), u"体育"_s);
        QVERIFY(m_prompts.messages.isEmpty());
    }

    void taskFileExportAndImportCopyBytes()
    {
        // Read as raw bytes and not through the XML loader, because the export has to give an
        // exact copy: a file that was parsed and written again could differ in spacing or
        // attribute order and still hold the same tree.
        const QByteArray original = [this] {
            QFile f(taskFile());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QString copy = outFile(u"copy.xml"_s);
        writeFile(copy, u"<config/>"_s); // replaced without a question
        m_files.answers = {copy};
        m_transfer->exportTaskFile();
        QFile exported(copy);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll(), original);

        const QString other = outFile(u"other.xml"_s);
        writeFile(other, u"<config name=\"所有监控页面\"><node0 name=\"财经\" data=\"no\"/></config>"_s);
        m_files.answers = {other};
        m_transfer->importTaskFile();
        QCOMPARE(outline(m_tree->rootItem()), u"财经"_s);
        QCOMPARE(outline(loadTaskTree(taskFile())), u"财经"_s);
        // 财经 is a category, so the count of imported pages is 0 even though the tree has changed.
        QCOMPARE(m_prompts.messages.size(), 1);
        // Only the start is compared, because the rest of the message names the backup file, whose
        // name is not known in advance.
        QVERIFY2(m_prompts.messages.first().startsWith(u"导入监控文件成功！共导入 0 个监控页。"_s),
                 qPrintable(m_prompts.messages.first()));
    }

    // Each import keeps the file it replaces in backup/, a second one of the same second beside
    // the first, and says how many pages came in (those the scheduler reads, to node3).
    void taskFileImportKeepsTheReplacedFileAndCountsThePages()
    {
        const QByteArray original = readBytes(taskFile());
        const QString other = outFile(u"other.xml"_s);
        writeFile(other, u"<config name=\"所有监控页面\"><node0 name=\"财经\" data=\"no\">"
                         u"<node1 name=\"股市\" data=\"yes\" value=\"http://s.example/\"/>"
                         u"<node1 name=\"银行\" data=\"yes\" value=\"http://b.example/\"/></node0></config>"_s);
        const QByteArray imported = readBytes(other);
        // The same file is chosen twice. The first import replaces the original and the second
        // replaces the copy just imported, so the two backups must hold original and imported, in
        // that order.
        m_files.answers = {other, other};
        m_transfer->importTaskFile();
        m_transfer->importTaskFile();
        QCOMPARE(outline(m_tree->rootItem()), u"财经[股市,银行]"_s);

        const QDir backup(m_station->programDir() + u"backup"_s);
        const QStringList kept = backup.entryList({u"task-*.xml"_s}, QDir::Files, QDir::Name);
        QCOMPARE(kept.size(), 2);
        // Within one second the second copy gets "-2", which sorts before the first: told by content.
        const bool originalFirst = readBytes(backup.filePath(kept[0])) == original;
        // In name order the '-' of "-2" comes before the '.' that ends the first copy's stem. Two
        // imports in different seconds sort by time instead, so both orders have to be accepted
        // here.
        const QStringList inOrder = originalFirst ? kept : QStringList{kept[1], kept[0]};
        QCOMPARE(readBytes(backup.filePath(inOrder[0])), original);
        QCOMPARE(readBytes(backup.filePath(inOrder[1])), imported);
        QCOMPARE(m_prompts.messages.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(m_prompts.messages[i], u"导入监控文件成功！共导入 2 个监控页。\n原监控文件已备份为："_s
                                                + QDir::toNativeSeparators(backup.filePath(inOrder[i])));
        }
    }

    // What is not a task file is refused with the reason, before anything is replaced; so is an
    // import whose replaced file cannot be kept. The task file and the tree stay as they were.
    void taskFileImportRefusesWhatIsNotATaskFile_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: the chosen file does not exist
        QTest::addColumn<bool>("backupBlocked");
        QTest::addColumn<QString>("reason");
        const QByteArray declaration("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n");
        // The document element is config, as in a task file, so its name is not enough to accept a
        // file: there must also be a page or category below it.
        QTest::newRow("another settings file")
            << declaration + "<config><global show_result=\"true\"/><database server=\"s\"/></config>" << false
            << u"没有监控页或分类"_s;
        QTest::newRow("another document element")
            << declaration + "<root><node0 name=\"a\" data=\"no\"/></root>" << false << u"根元素是 <root>"_s;
        QTest::newRow("cut short") << declaration + "<config><node0 name=\"a\" data=\"no\">" << false
                                   << u"文件无法读取"_s;
        // Text that is no XML at all gives the same reason as a file cut short, since the parser
        // can read neither.
        QTest::newRow("not XML") << QByteArray("name,url\n") << false << u"文件无法读取"_s;
        QTest::newRow("missing") << QByteArray() << false << u"文件不存在"_s;
        // This file is a valid task file, so the refusal can only come from the backup. It shows
        // that the backup is made before the task file is replaced.
        QTest::newRow("no backup possible")
            << declaration + "<config><node0 name=\"a\" data=\"no\"/></config>" << true << u"无法把原监控文件备份"_s;
    }
    void taskFileImportRefusesWhatIsNotATaskFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, backupBlocked);
        QFETCH(QString, reason);
        const QByteArray original = readBytes(taskFile());
        const QString chosen = outFile(u"chosen.xml"_s);
        // With an empty array no file is created, and this is what the "missing" row relies on.
        if (!bytes.isEmpty()) {
            QFile file(chosen);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        if (backupBlocked) {
            // A plain file with the name of the backup folder stands in its way, so the folder
            // cannot be created and no copy can be put into it.
            QFile blocker(m_station->programDir() + u"backup"_s);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        m_files.answers = {chosen};
        m_transfer->importTaskFile();
        QCOMPARE(readBytes(taskFile()), original);
        QCOMPARE(outline(m_tree->rootItem()), kWholeOutline);
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY2(m_prompts.messages.first().contains(reason), qPrintable(m_prompts.messages.first()));
        // Each refusal must also say that nothing was imported, in addition to its own reason.
        QVERIFY2(m_prompts.messages.first().contains(u"未导入"_s), qPrintable(m_prompts.messages.first()));
    }

    void taskFileImportRebuildsAlsoWhenCancelled()
    {
        // The page counts and the collapsed item mark the old tree. Afterwards 国内 must be found by
        // its bare label and 地方 must be expanded again, which shows that the items were built
        // anew.
        m_tree->setPageCounts(u"国内"_s, 3, 5);
        item(u"地方"_s)->setExpanded(false);
        // An unreadable choice leaves the old file; the tree is rebuilt from it all the same.
        m_files.answers = {QString(), outFile(u"none.xml"_s)};
        for (int i = 0; i < 2; ++i) {
            m_transfer->importTaskFile();
            QVERIFY(item(u"国内"_s));
            QVERIFY(item(u"地方"_s)->isExpanded());
            QCOMPARE(outline(m_tree->rootItem()), kWholeOutline);
            // Sets the counts again, so that the second pass, with the missing file, does not
            // start from an unmarked tree.
            m_tree->setPageCounts(u"国内"_s, 3, 5);
        }
        // Only the file that is not there is reported.
        QCOMPARE(m_prompts.messages.size(), 1);
    }

    void contextMenuOffersTheBranchCommands()
    {
        FakeProcesses processes;
        FakeBrowser browser;
        FakeDatabase database;
        const StationServices services = m_station->services(m_prompts, processes, browser, database);
        StationState state;
        MonitorTreeCommands commands(*m_tree, services, state, m_window.get());
        // Done before the menu is created, so that its entries can reach the commands object whose
        // file dialogs m_files answers.
        commands.setTransferCommands(m_transfer);
        select(u"华北"_s);
        std::unique_ptr<QMenu> menu(commands.createContextMenu(m_window.get()));
        // The rules that grey the tree's menu know it by its 15 entries, and the OPML export and import.
        QCOMPARE(menu->actions().size(), 17);
        // Entries are looked up by object name, so neither their position nor their text matters
        // to the lookup. findChild gives null for an unknown name, which is why the pointer is
        // tested before isEnabled.
        QAction *exportAction = menu->findChild<QAction *>(u"32844"_s);
        QVERIFY(exportAction && exportAction->isEnabled());
        QCOMPARE(exportAction->text(), u" 导出监控页"_s);
        // The path has to be queued before trigger, since the command runs inside that call and
        // the file is checked right after it. The file appearing there proves that the entry is
        // connected and not merely shown.
        m_files.answers = {outFile(u"menu.xml"_s)};
        exportAction->trigger();
        QVERIFY(QFile::exists(outFile(u"menu.xml"_s)));
        QAction *importAction = menu->findChild<QAction *>(u"32845"_s);
        QVERIFY(importAction && importAction->isEnabled());
        QAction *opmlExport = menu->findChild<QAction *>(u"exportOpml"_s);
        QVERIFY(opmlExport && opmlExport->isEnabled());
        m_files.answers = {outFile(u"menu.opml"_s)};
        opmlExport->trigger();
        QVERIFY(readBytes(outFile(u"menu.opml"_s)).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml"));
        QAction *opmlImport = menu->findChild<QAction *>(u"importOpml"_s);
        QVERIFY(opmlImport && opmlImport->isEnabled());
    }

    void opmlExportAndImportKeepTheTree()
    {
        const QString path = outFile(u"tree.opml"_s);
        m_files.answers = {path};
        // No item is selected for this export: it writes the whole tree, and the import below
        // finds each of its items again.
        m_transfer->exportOpml();
        QCOMPARE(m_files.requests.last().defaultSuffix, u"opml"_s);
        QCOMPARE(m_prompts.messages.last(), u"保存成功!\r\n保存地址为:"_s + QDir::toNativeSeparators(path));
        QVERIFY(m_tree->saveTaskTree()); // the file as the tree writes it, to compare with
        const QByteArray fileBefore = readBytes(taskFile());

        // Its own tree again, from a page: below the root, where every item is already.
        select(u"天津"_s);
        m_files.answers = {path};
        m_transfer->importOpml();
        QCOMPARE(outline(m_tree->rootItem()), kWholeOutline);
        QCOMPARE(m_prompts.messages.last(), u"导入 OPML 完成：新增 0 个分类、0 个监控页。\n文件中的分类和监控页都已在监控树中。"_s);
        // The area template belongs to the page already in the tree, and a merge must neither
        // clear it nor replace it.
        QCOMPARE(CXTreeCtrl::nodeOf(item(u"北京"_s))->strArea, u"模板"_s);
        QCOMPARE(readBytes(taskFile()), fileBefore);
    }

    void opmlImportMergesIntoTheSelectedCategoryAndReports()
    {
        const QString path = outFile(u"reader.opml"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // OPML is written as UTF-8, so writeFile with its GB2312 declaration cannot be used. The
        // entries cover three cases: 北京 matches an existing page although its address has a
        // capital C, 河北 is new and comes with a feed address, and 空 has no address and is skipped.
        file.write(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"1.0\"><head><title>订阅</title></head><body>"
                   u"<outline title=\"华北\"><outline text=\"北京\" type=\"link\" url=\"http://C.example/\"/>"
                   u"<outline text=\"河北\" type=\"rss\" xmlUrl=\"http://e.example/rss\"/><outline text=\"空\" type=\"rss\"/></outline>"
                   u"</body></opml>"_s.toUtf8());
        // Closing writes out the buffered bytes. The import opens the file by its path and could
        // otherwise find it empty or incomplete.
        file.close();
        select(u"地方"_s);
        m_files.answers = {path};
        m_transfer->importOpml();
        QCOMPARE(outline(item(u"地方"_s)), u"华北[北京,天津,河北]"_s);
        // 华北 and 北京 were there already, so the counts are no new category and one new page, and
        // the entry without an address is reported on its own line.
        QCOMPARE(m_prompts.messages.last(), u"导入 OPML 完成：新增 0 个分类、1 个监控页。\n1 个条目没有网址，未导入。"_s);
        QCOMPARE(outline(loadTaskTree(taskFile())), outline(m_tree->rootItem()));
        QCOMPARE(CXTreeCtrl::nodeOf(item(u"河北"_s))->feed, u"1"_s);
        // 地方 is node1 and 华北 is node2, so the new page has to be saved as node3, together with its
        // feed mark.
        QVERIFY(m_station->readConfig(u"task.xml"_s)
                    .contains(u"<node3 name=\"河北\" data=\"yes\" value=\"http://e.example/rss\" area=\"false\" keyword=\"true\" feed=\"1\"/>"_s));

        // A file that is no OPML is refused with its reason, and nothing changes.
        const QByteArray before = readBytes(taskFile());
        const QString wrong = outFile(u"wrong.xml"_s);
        // This file is well-formed, so the refusal comes from the name of its root element and not
        // from a parse error.
        writeFile(wrong, u"<config name=\"所有监控页面\"/>"_s);
        m_files.answers = {wrong};
        m_transfer->importOpml();
        QVERIFY2(m_prompts.messages.last().contains(u"根元素是 <config>，应为 <opml>"_s), qPrintable(m_prompts.messages.last()));
        QCOMPARE(readBytes(taskFile()), before);
    }
};

// The tree and its window are widgets and need a QApplication; with QTEST_GUILESS_MAIN the first
// QWidget would abort the program.
QTEST_MAIN(TestMonitorTransfer)
#include "tst_monitortransfer.moc"
