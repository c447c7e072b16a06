/*
 * Drives the monitor tree and its commands through a real window, with fakes answering for
 * prompts, processes, browser and database. Each test selects an item, scripts what the dialogs or
 * questions will get, calls a command or sends mouse events, then compares the tree, the recorded
 * messages and task.xml as read back from disk. The commands open modal dialogs, so a test must
 * set onDialog or answers before it makes the call. init() builds a new station and window for
 * each test, and the tests share the members it fills.
 */
#include "gui/tree/caddclassdialog.h"
#include "gui/tree/caddpagedialog.h"
#include "gui/tree/cxtreectrl.h"
#include "guifixture.h"
#include "gui/tree/monitortreecommands.h"
#include "core/config/oledate.h"
#include "core/config/taskfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// Looks the item up by its visible label at any depth, so once counts are shown the text must
// include them, as in "国际(1/2)". With equal labels the first match is returned, and null when
// there is none.
QTreeWidgetItem *findItem(QTreeWidget &tree, const QString &label)
{
    const QList<QTreeWidgetItem *> found = tree.findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Lists the direct children only, in tree order and as displayed, including any count suffix.
// Deeper levels need outlineOf().
QStringList childLabels(QTreeWidgetItem *item)
{
    QStringList labels;
    for (int i = 0; i < item->childCount(); ++i)
        labels.append(item->child(i)->text(0));
    return labels;
}

// A tree as nested text: "a[b,c],d".
QString outlineOf(const TaskTree &items)
{
    // An item without children is written without brackets, so an empty category looks like a page
    // here: 地方 reads "地方[北京]" with its page and plain "地方" once that page has moved out.
    QStringList parts;
    for (const TaskTreeItem &item : items)
        parts.append(item.node.name + (item.children.empty() ? QString() : u"["_s + outlineOf(item.children) + u"]"_s));
    return parts.join(u',');
}

// Parses the file anew on each call, so a match proves that the command saved, not merely that the
// tree in memory changed.
QString fileOutline(const QString &taskFile)
{
    return outlineOf(loadTaskTree(taskFile));
}

// Finds the confirming button by its object name "1" and clicks it as a user would, so the
// dialog's own validation runs. A refused entry leaves the dialog without an Accepted result, and
// the test can type again and click once more.
void clickOk(QDialog &dialog)
{
    QTest::mouseClick(dialog.findChild<QPushButton *>(u"1"_s), Qt::LeftButton);
}

} // namespace

class TestMonitorTree : public QObject {
    Q_OBJECT

    std::unique_ptr<StationDir> m_station;
    FakePrompts m_prompts;
    FakeProcesses m_processes;
    FakeBrowser m_browser;
    FakeDatabase m_database;
    // Holds null services only until init() assigns the station's set, which happens before each
    // test function runs.
    StationServices m_services{ConfigDir(u"/"_s), PasswordProtector(QString()), nullptr, nullptr, nullptr, nullptr, {}, {}, {}};
    StationState m_state;
    std::unique_ptr<QWidget> m_window;
    // These two raw pointers are created with m_window as parent and go with it. They must not be
    // used after cleanup().
    CXTreeCtrl *m_tree = nullptr;
    MonitorTreeCommands *m_commands = nullptr;

    QString taskFile() const { return m_station->configFile(u"task.xml"_s); }
    // An empty label clears the current item, which is how the "nothing" row of the context menu
    // test is set up.
    void select(const QString &label) { m_tree->setCurrentItem(label.isEmpty() ? nullptr : findItem(*m_tree, label)); }

private slots:
    void init()
    {
        m_station = std::make_unique<StationDir>();
        m_station->writeDefaults();
        // Assigning a new object drops the recorded messages and also the onDialog callback of the
        // previous test, whose lambda may hold references to locals that have gone.
        m_prompts = FakePrompts();
        // The database fake is kept across tests and only these two fields are reset here. A test
        // that changes another one, such as holdDeletes, has to put it back itself.
        m_database.opens = true;
        m_database.deleted.clear();
        m_services = m_station->services(m_prompts, m_processes, m_browser, m_database);
        m_state = StationState();
        m_window = std::make_unique<QWidget>();
        m_tree = new CXTreeCtrl(taskFile(), m_window.get());
        m_commands = new MonitorTreeCommands(*m_tree, m_services, m_state, m_window.get());
        // A fixed size gives the mouse and scrolling tests a known geometry. The window is shown
        // as well, so that rows have real rectangles to click on.
        m_tree->resize(300, 400);
        m_window->show();
        m_tree->rebuildTree();
    }
    // Destroys the tree and the commands while the station, the state and the fakes they were
    // given still exist. The next init() replaces several of those, so the window has to go first.
    void cleanup() { m_window.reset(); }

    void rebuildShowsTheFileAndSavingWritesItBack()
    {
        QCOMPARE(m_tree->topLevelItemCount(), 1);
        QCOMPARE(m_tree->rootItem()->text(0), u"所有监控页面"_s);
        QCOMPARE(childLabels(m_tree->rootItem()), (QStringList{u"新闻"_s, u"空类"_s}));
        QCOMPARE(childLabels(findItem(*m_tree, u"新闻"_s)), (QStringList{u"国内"_s, u"国际"_s, u"地方"_s}));
        QVERIFY(findItem(*m_tree, u"地方"_s)->isExpanded());

        const TaskTree before = m_tree->toTaskTree();
        QVERIFY(m_tree->saveTaskTree());
        // A second tree that shares nothing with the first but the file: what it holds after
        // rebuildTree() must have been written by saveTaskTree().
        CXTreeCtrl reloaded(taskFile());
        reloaded.rebuildTree();
        const TaskTree after = reloaded.toTaskTree();
        const TaskNode &page = after[0].children[0].node;
        QCOMPARE(page.name, u"国内"_s);
        QCOMPARE(page.editor, u"责任编辑：甲"_s);
        QCOMPARE(page.strArea, u"模板"_s);
        QCOMPARE(page.weight, u"5"_s);
        // Saving alone must leave the time stamp as it was. Only an edit resets it, as
        // modifyPageStartsFromItsRecordAndResetsLasttime() checks.
        QCOMPARE(page.lasttime, before[0].children[0].node.lasttime);
        QCOMPARE(fileOutline(taskFile()), u"新闻[国内,国际,地方[北京]],空类"_s);
    }

    // The greyed ids are listed in menu order, because the test collects them by walking the
    // actions and compares the lists as they stand. With no selection nothing is greyed.
    void contextMenuGreysByTheSelectedItem_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("greyed");
        QTest::newRow("root") << u"所有监控页面"_s << QStringList{u"32817"_s, u"32792"_s, u"32880"_s, u"32879"_s, u"32882"_s};
        QTest::newRow("page") << u"国内"_s << QStringList{u"32791"_s, u"32794"_s, u"32793"_s};
        QTest::newRow("category") << u"新闻"_s << QStringList{};
        QTest::newRow("nothing") << QString() << QStringList{};
    }
    void contextMenuGreysAnythingButACategoryAsAPage()
    {
        // The node has no data attribute, so it is marked neither "yes" as a page nor "no" as a
        // category. The expected ids are those of the "page" row, which shows that only an
        // explicit category gets the category commands.
        m_station->writeConfig(u"task.xml"_s, u"<config name=\"所有监控页面\"><node0 name=\"无类型\"/></config>"_s);
        m_tree->rebuildTree();
        select(u"无类型"_s);
        std::unique_ptr<QMenu> menu(m_commands->createContextMenu(m_window.get()));
        QStringList disabled;
        for (QAction *action : menu->actions()) {
            // Branch and OPML export and import need the file dialogs this fixture has not.
            const QString id = action->objectName();
            if (!action->isSeparator() && !action->isEnabled()
                && !QStringList{u"32844"_s, u"32845"_s, u"exportOpml"_s, u"importOpml"_s}.contains(id))
                disabled.append(id);
        }
        QCOMPARE(disabled, (QStringList{u"32791"_s, u"32794"_s, u"32793"_s}));
    }

    void contextMenuGreysByTheSelectedItem()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, greyed);
        select(selected);
        std::unique_ptr<QMenu> menu(m_commands->createContextMenu(m_window.get()));
        QCOMPARE(menu->title(), u"(*^__^*) 嘻嘻……"_s);
        QStringList disabled;
        for (QAction *action : menu->actions()) {
            // The branch and OPML import and export follow their file dialogs, which this fixture lacks.
            const bool transfer = QStringList{u"32844"_s, u"32845"_s, u"exportOpml"_s, u"importOpml"_s}.contains(action->objectName());
            if (!action->isSeparator() && !action->isEnabled() && !transfer)
                disabled.append(action->objectName());
        }
        QCOMPARE(disabled, greyed);
    }

    void refusalsOnTheWrongItem_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("modify root") << u"所有监控页面"_s << u"modify"_s << u"不能修改根结点！"_s;
        QTest::newRow("delete root") << u"所有监控页面"_s << u"delete"_s << u"不能删除根结点，请选择下级类别或监控页！"_s;
        QTest::newRow("category under page") << u"国内"_s << u"category"_s << u"不能在此栏目添加分类！"_s;
        QTest::newRow("page under root") << u"所有监控页面"_s << u"page"_s << u"不能在此栏目添加监控页面！"_s;
        QTest::newRow("page under page") << u"国内"_s << u"page"_s << u"不能在此栏目添加监控页面！"_s;
    }
    void refusalsOnTheWrongItem()
    {
        QFETCH(QString, selected);
        QFETCH(QString, command);
        QFETCH(QString, message);
        select(selected);
        // Compared again at the end, so that a refusal proves to leave the file unchanged, not
        // just the outline of its names.
        const QByteArray fileBefore = m_station->readConfig(u"task.xml"_s).toUtf8();
        // The main menu reaches these; the context menu greys them.
        if (command == u"modify")
            m_commands->modifyItem();
        else if (command == u"delete")
            m_commands->deleteItem();
        else if (command == u"category")
            m_commands->addCategory();
        else
            m_commands->addPage();
        // Exactly one message and no dialog: the check comes before the user is asked to type
        // anything.
        QCOMPARE(m_prompts.messages, QStringList{message});
        QVERIFY(m_prompts.dialogs.isEmpty());
        QCOMPARE(m_station->readConfig(u"task.xml"_s).toUtf8(), fileBefore);
    }

    void addCategoryValidatesAndSaves_data()
    {
        QTest::addColumn<QStringList>("typed"); // what is typed before each 确定
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("added"); // empty: the dialog was cancelled in the end
        QTest::newRow("plain") << QStringList{u"  体育  "_s} << QStringList{} << u"体育"_s;
        // XML 1.0 allows neither the control character 0x0B nor an unpaired surrogate such as
        // 0xD800. Both are dropped from the name without a message, which leaves "体育".
        QTest::newRow("characters no file can hold") << QStringList{u"体"_s + QChar(0x0B) + u"育"_s + QChar(0xD800)} << QStringList{}
                                                     << u"体育"_s;
        QTest::newRow("empty then name") << QStringList{u"   "_s, u"体育"_s} << QStringList{u"请输入类别名！"_s} << u"体育"_s;
        QTest::newRow("duplicate") << QStringList{u"空类"_s} << QStringList{u"类别名称重复，请修改后再试！"_s} << QString();
        // Needs two rounds: "news" is added first, then "NEWS" must be refused. The station's
        // default tree has no Latin name to clash with.
        QTest::newRow("duplicate by case") << QStringList{u"news"_s, u"NEWS"_s}
                                           << QStringList{u"类别名称重复，请修改后再试！"_s} << QString();
    }
    void addCategoryValidatesAndSaves()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, messages);
        QFETCH(QString, added);
        select(u"所有监控页面"_s);
        // Adds the first name through a dialog of its own, then removes it from typed, so the code
        // below enters only the clashing "NEWS".
        if (QTest::currentDataTag() == QByteArray("duplicate by case")) {
            m_prompts.onDialog = [](QDialog &d) {
                static_cast<CAddClassDialog &>(d).nameEdit()->setText(u"news"_s);
                clickOk(d);
                return d.result();
            };
            m_commands->addCategory();
            typed.removeFirst();
        }
        // Plays the user at the open dialog: type, confirm, and go on to the next text if it was
        // refused. For "empty then name" the blank text brings the message and the second round is
        // accepted. When the texts run out, the dialog counts as cancelled.
        m_prompts.onDialog = [&typed](QDialog &d) {
            auto &dialog = static_cast<CAddClassDialog &>(d);
            for (const QString &text : typed) {
                dialog.nameEdit()->setText(text);
                clickOk(dialog);
                if (dialog.result() == QDialog::Accepted)
                    return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };
        const int childrenBefore = m_tree->rootItem()->childCount();
        m_commands->addCategory();
        QCOMPARE(m_prompts.messages, messages);
        if (added.isEmpty()) {
            QCOMPARE(m_tree->rootItem()->childCount(), childrenBefore);
            return;
        }
        // The new category goes last, so its index is the old child count: with 2 children before,
        // it is child(2).
        QCOMPARE(m_tree->rootItem()->child(childrenBefore)->text(0), added);
        QCOMPARE(CXTreeCtrl::nodeOf(m_tree->rootItem()->child(childrenBefore))->data, u"no"_s);
        QCOMPARE(fileOutline(taskFile()), u"新闻[国内,国际,地方[北京]],空类,"_s + added);
    }

    void addPageDialogStartsAndValidates()
    {
        select(u"新闻"_s);
        QStringList results;
        m_prompts.onDialog = [&results](QDialog &d) -> int {
            auto &dialog = static_cast<CAddPageDialog &>(d);
            results << dialog.windowTitle();
            // Four flags in one string: keyword, no template, editor, template field enabled. The
            // expected "1110" means the three boxes start checked and the template field starts
            // disabled, in line with the no-template box.
            results << QString::number(dialog.keywordCheck()->isChecked()) + QString::number(dialog.noTemplateCheck()->isChecked())
                    + QString::number(dialog.editorCheck()->isChecked()) + QString::number(dialog.templateEdit()->isEnabled());
            results << dialog.editorCombo()->itemText(0);
            dialog.nameEdit()->setText(u"国内"_s);
            clickOk(dialog); // no address
            dialog.addressEdit()->setText(u" HTTP://A.EXAMPLE/ "_s);
            clickOk(dialog); // same name and address as a sibling, letter case aside
            dialog.addressEdit()->setText(u"http://other.example/"_s);
            // A click rather than setChecked(), as a user would do it. It clears the box and must
            // enable the template field, which adds the final "1" to results.
            dialog.noTemplateCheck()->click();
            results << QString::number(dialog.templateEdit()->isEnabled());
            dialog.templateEdit()->setPlainText(u"词"_s);
            dialog.cycleCheck()->setChecked(true);
            // The entries count from 1, so index 14 is the "15" expected in the saved cycle.
            dialog.cycleCombo()->setCurrentIndex(14);
            dialog.editorCombo()->setCurrentIndex(1);
            clickOk(dialog);
            return dialog.result();
        };
        m_commands->addPage();
        QCOMPARE(results, (QStringList{u"添加监测页"_s, u"1110"_s, u"责任编辑：乙"_s, u"1"_s}));
        QCOMPARE(m_prompts.messages, (QStringList{u"请输入监控页面名称与网址，监控页面名称与网址不能为空！"_s,
                                                  u"监控页面名称与网址重复，请修改后再试！"_s}));
        QCOMPARE(m_state.currentTaskName, u"所有监控页面"_s);
        const TaskTree saved = loadTaskTree(taskFile());
        const TaskNode &page = saved[0].children.back().node;
        QCOMPARE(page.name, u"国内"_s);
        QCOMPARE(page.value, u"http://other.example/"_s);
        QCOMPARE(page.data, u"yes"_s);
        QCOMPARE(page.cycle, u"15"_s);
        QCOMPARE(page.editor, u"责任编辑：甲"_s);
        QCOMPARE(page.area, u"true"_s);
        QCOMPARE(page.strArea, u"词"_s);
        QCOMPARE(page.keyword, u"true"_s);
        QVERIFY(page.weight.isEmpty());
    }

    // Covers three things in one dialog: the fields start from the stored record, the duplicate
    // check leaves out the page being edited, and confirming writes a new lasttime even though the
    // name and address end up unchanged.
    void modifyPageStartsFromItsRecordAndResetsLasttime()
    {
        select(u"国内"_s);
        QStringList seen;
        m_prompts.onDialog = [&seen](QDialog &d) -> int {
            auto &dialog = static_cast<CAddPageDialog &>(d);
            seen << dialog.windowTitle() << dialog.nameEdit()->text() << dialog.addressEdit()->text()
                 << dialog.cycleCombo()->currentText() << dialog.editorCombo()->currentText()
                 << QString::number(dialog.noTemplateCheck()->isChecked()) + QString::number(dialog.templateEdit()->isEnabled())
                 << dialog.templateEdit()->toPlainText();
            dialog.addressEdit()->setText(u"http://B.example/"_s);
            dialog.nameEdit()->setText(u"国际"_s);
            clickOk(dialog); // the sibling's name and address
            dialog.nameEdit()->setText(u"国内"_s);
            dialog.addressEdit()->setText(u"http://a.example/"_s);
            clickOk(dialog); // its own entry is no duplicate
            return dialog.result();
        };
        const QDateTime before = oledate::now();
        m_commands->modifyItem();
        QCOMPARE(seen, (QStringList{u"修改监控页"_s, u"国内"_s, u"http://a.example/"_s, u"30"_s, u"责任编辑：甲"_s,
                                    u"01"_s, u"模板"_s}));
        QCOMPARE(m_prompts.messages, QStringList{u"监控页面名称与网址重复，请修改后再试！"_s});
        // Copied by value, since the tree returned by loadTaskTree() is a temporary that is gone
        // after this statement. A reference into it would dangle.
        const TaskNode page = loadTaskTree(taskFile())[0].children[0].node;
        QCOMPARE(page.strArea, u"模板"_s);
        QCOMPARE(page.area, u"true"_s);
        // OLE dates count in days, so 1.0 / 86400 is one second. The stored text has whole seconds
        // only, so a stamp taken at 10:00:00.7 reads back as 10:00:00, earlier than before, and
        // needs this slack.
        QVERIFY(oledate::parse(page.lasttime) >= oledate::fromDateTime(before) - 1.0 / 86400);
        QVERIFY(page.lasttime != u"24-01-01 00:00:00"_s);
    }

    void renameCategory()
    {
        select(u"空类"_s);
        QString startText;
        m_prompts.onDialog = [&startText](QDialog &d) {
            auto &dialog = static_cast<CRe_ClassDlg &>(d);
            startText = dialog.nameEdit()->text();
            // A name of blanks is refused with a message just as when adding, and the dialog stays
            // usable for the second attempt.
            dialog.nameEdit()->setText(u" "_s);
            clickOk(dialog);
            dialog.nameEdit()->setText(u"新闻"_s); // a rename is not checked for duplicates
            clickOk(dialog);
            return dialog.result();
        };
        m_commands->modifyItem();
        QCOMPARE(m_prompts.dialogs, QStringList{u"CRe_ClassDlg"_s});
        QCOMPARE(startText, u"空类"_s);
        QCOMPARE(m_prompts.messages, QStringList{u"请输入类别名！"_s});
        QCOMPARE(fileOutline(taskFile()), u"新闻[国内,国际,地方[北京]],新闻"_s);
    }

    void deleteAsksTwiceAndCleansTheDatabaseOnRequest_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("databaseOpens");
        QTest::addColumn<QString>("outline");
        QTest::addColumn<QStringList>("deletedRows");
        QTest::addColumn<QStringList>("messages");
        const QString kept = u"新闻[国内,国际,地方[北京]],空类"_s;
        QTest::newRow("no") << QList<bool>{false} << true << kept << QStringList{} << QStringList{};
        QTest::newRow("tree only") << QList<bool>{true, false} << true << u"空类"_s << QStringList{} << QStringList{};
        // Rows go children first and the category last, through all levels: 北京 comes before its
        // parent 地方, and 新闻 ends the list.
        QTest::newRow("with database") << QList<bool>{true, true} << true << u"空类"_s
                                       << QStringList{u"国内"_s, u"国际"_s, u"北京"_s, u"地方"_s, u"新闻"_s}
                                       << QStringList{};
        // If the database cannot be opened, the tree and the file keep the item too. Otherwise its
        // rows would be left with no entry to delete them from.
        QTest::newRow("database down") << QList<bool>{true, true} << false << kept << QStringList{}
                                       << QStringList{u"删除失败：no database"_s};
    }
    void deleteAsksTwiceAndCleansTheDatabaseOnRequest()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(bool, databaseOpens);
        QFETCH(QString, outline);
        QFETCH(QStringList, deletedRows);
        QFETCH(QStringList, messages);
        m_database.opens = databaseOpens;
        m_prompts.answers = answers;
        select(u"新闻"_s);
        m_commands->deleteItem();
        // The deletion can outlast the call to deleteItem(), so the event loop runs until it is
        // done before anything is compared.
        QTRY_VERIFY(!m_commands->isDeleting());
        QCOMPARE(m_prompts.questions.first(), u"是否删除\"新闻\" ?"_s);
        // Answering no to the first question must end the matter: one answer means one question,
        // two answers mean that the database question followed.
        QCOMPARE(m_prompts.questions.size(), answers.size());
        if (answers.size() == 2)
            QCOMPARE(m_prompts.questions[1], u"是否删除数据库中的关联信息?"_s);
        QCOMPARE(m_database.deleted, deletedRows);
        QCOMPARE(m_prompts.messages, messages);
        QCOMPARE(fileOutline(taskFile()), outline);
        QCOMPARE(outlineOf(m_tree->toTaskTree()), outline);
    }

    void theTreeStaysStillWhileTheRowsLeave()
    {
        // Makes the fake hold the deletion until deletesReleased is released, which keeps the
        // commands in the deleting state for as long as the checks below need.
        m_database.holdDeletes = true;
        // A failing check returns from the test at once. The guard then still lets the deletion
        // finish before cleanup() destroys the tree and the commands, and resets holdDeletes for
        // the next test.
        auto release = qScopeGuard([this] {
            m_database.deletesReleased.release();
            QTRY_VERIFY(!m_commands->isDeleting());
            m_database.holdDeletes = false;
        });
        const QString all = u"新闻[国内,国际,地方[北京]],空类"_s;
        m_prompts.answers = {true, true};
        select(u"国际"_s);
        m_commands->deleteItem();
        // The window goes on meanwhile; the tree keeps the item and takes no command.
        QVERIFY(m_commands->isDeleting());
        QVERIFY(!m_tree->isEnabled());
        select(u"国内"_s);
        // Answers are supplied again so that a second deletion, if it wrongly began, would go
        // through and show. The question count staying at 2 proves that it was not even asked.
        m_prompts.answers = {true, true};
        m_commands->deleteItem();
        m_commands->modifyItem();
        m_commands->addPage();
        m_commands->refreshTree();
        QCOMPARE(m_prompts.questions.size(), 2);
        QVERIFY(m_prompts.dialogs.isEmpty());
        QCOMPARE(outlineOf(m_tree->toTaskTree()), all);
        QCOMPARE(fileOutline(taskFile()), all);

        // From here the test releases the deletion itself. With the guard still active, a second
        // release would be left over and the next held deletion would not wait.
        release.dismiss();
        m_database.deletesReleased.release();
        QTRY_VERIFY(m_tree->isEnabled());
        m_database.holdDeletes = false;
        QVERIFY(!m_commands->isDeleting());
        QCOMPARE(m_database.deleted, QStringList{u"国际"_s});
        QCOMPARE(fileOutline(taskFile()), u"新闻[国内,地方[北京]],空类"_s);
        QCOMPARE(outlineOf(m_tree->toTaskTree()), u"新闻[国内,地方[北京]],空类"_s);
    }

    // Where an item lands depends on the target: on a category it goes before the children, as in
    // "地方[国际,北京]", but on the root it goes last, as in "空类,北京". A category moves only while it is
    // empty, and a page accepts nothing.
    void dropRules_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("outline");
        const QString unchanged = u"新闻[国内,国际,地方[北京]],空类"_s;
        QTest::newRow("page into category") << u"国内"_s << u"空类"_s << true << u"新闻[国际,地方[北京]],空类[国内]"_s;
        QTest::newRow("page into nested category") << u"国际"_s << u"地方"_s << true << u"新闻[国内,地方[国际,北京]],空类"_s;
        QTest::newRow("empty category into category") << u"空类"_s << u"地方"_s << true << u"新闻[国内,国际,地方[空类,北京]]"_s;
        QTest::newRow("page under the root") << u"北京"_s << u"所有监控页面"_s << true << u"新闻[国内,国际,地方],空类,北京"_s;
        QTest::newRow("category with children") << u"地方"_s << u"空类"_s << false << unchanged;
        QTest::newRow("onto itself") << u"国内"_s << u"国内"_s << false << unchanged;
        QTest::newRow("onto a page") << u"国际"_s << u"国内"_s << false << unchanged;
    }
    void dropRules()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(bool, moved);
        QFETCH(QString, outline);
        QCOMPARE(m_tree->moveItem(findItem(*m_tree, dragged), findItem(*m_tree, target)), moved);
        QCOMPARE(fileOutline(taskFile()), outline);
        if (!moved)
            return;
        // The moved item must also be the current one, so that the next command acts on it in its
        // new place.
        QCOMPARE(m_tree->currentItem()->text(0), dragged);
        QCOMPARE(m_tree->currentItem()->parent()->text(0), target);
        // The moved page keeps every attribute, in the tree and in the file.
        if (dragged == u"国内") {
            // Index 1 is 空类, the second top-level category, and 国内 is its only child after the
            // move.
            const TaskNode node = loadTaskTree(taskFile())[1].children[0].node;
            QCOMPARE(node.strArea, u"模板"_s);
            QCOMPARE(node.weight, u"5"_s);
            QCOMPARE(node.area, u"true"_s);
            QCOMPARE(CXTreeCtrl::nodeOf(m_tree->currentItem())->strArea, u"模板"_s);
        }
    }

    void aPressFollowedAtOnceByADragIsAClick()
    {
        QTreeWidgetItem *page = findItem(*m_tree, u"国内"_s);
        QTreeWidgetItem *target = findItem(*m_tree, u"空类"_s);
        QWidget *viewport = m_tree->viewport();
        const QPoint from = m_tree->visualItemRect(page).center();
        const QPoint to = m_tree->visualItemRect(target).center();

        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // Asks directly, without a mouse move, whether a drag may start. The time since the press
        // alone must refuse it.
        QVERIFY(!m_tree->beginDrag(page)); // within 60 ms of the press
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from);

        // Moved at once, the press is a click, and stays one however long the button is held.
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // Built by hand so that the event reports the left button as held, which a drag depends
        // on.
        QMouseEvent early(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &early);
        QVERIFY(!m_tree->isDragging());
        QTest::qWait(CXTreeCtrl::kClickMs + 20);
        // One pixel further than the early move, so it is a real change of position. By now the
        // click time has passed, and only the memory of the early move keeps this from becoming a
        // drag.
        QMouseEvent later(QEvent::MouseMove, to + QPoint(0, 1), viewport->mapToGlobal(to + QPoint(0, 1)), Qt::NoButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &later);
        QVERIFY(!m_tree->isDragging());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        QCOMPARE(fileOutline(taskFile()), u"新闻[国内,国际,地方[北京]],空类"_s);

        // A real drag: press, rest longer than a click, move onto the category, release.
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::qWait(CXTreeCtrl::kClickMs + 20);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QVERIFY(m_tree->isDragging());
        // The target is fixed during the move, before the release carries out the drop.
        QCOMPARE(m_tree->dropTarget(), target);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        QVERIFY(!m_tree->isDragging());
        QCOMPARE(fileOutline(taskFile()), u"新闻[国际,地方[北京]],空类[国内]"_s);
    }

    // The farther the pointer is from the view, the more often a tick scrolls: within six ticks, y
    // = 5 scrolls at tick 6 only, -30 at tick 4 and -200 at every one. The bottom mirrors the top
    // with the sign turned: 395 is 5 px from the end of a 400 px view and gives +1 at tick 6.
    void edgeScrollingSpeedsUpAwayFromTheEdge_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<QList<int>>("steps"); // ticks 1 to 6
        QTest::newRow("middle") << 200 << QList<int>{0, 0, 0, 0, 0, 0};
        QTest::newRow("just above the top band") << 5 << QList<int>{0, 0, 0, 0, 0, -1};
        QTest::newRow("far above") << -200 << QList<int>{-1, -1, -1, -1, -1, -1};
        QTest::newRow("40 px above") << -30 << QList<int>{0, 0, 0, -1, 0, 0};
        QTest::newRow("below the bottom band") << 395 << QList<int>{0, 0, 0, 0, 0, 1};
    }
    void edgeScrollingSpeedsUpAwayFromTheEdge()
    {
        QFETCH(int, y);
        QFETCH(QList<int>, steps);
        QList<int> got;
        for (int tick = 1; tick <= 6; ++tick)
            got.append(CXTreeCtrl::scrollStep(y, 400, tick));
        QCOMPARE(got, steps);
    }

    void afterScrollingDownTheLastWholeRowIsTheDropTarget()
    {
        // A short tree: the bottom pixel of the view lies below every item.
        QTreeWidgetItem *last = findItem(*m_tree, u"空类"_s);
        QVERIFY(!m_tree->itemAt(QPoint(20, m_tree->viewport()->height() - 2)));
        QCOMPARE(m_tree->lastVisibleItem(), last);
        // A tall one: the row cut by the bottom edge is not the last visible one.
        m_tree->resize(300, m_tree->visualItemRect(last).top() + 4 + (m_tree->height() - m_tree->viewport()->height()));
        // The resize leaves a viewport that ends 4 px into the last row, with the frame height
        // added because resize() sets the outer size. If the row starts at 100, the viewport is
        // 104 high, and its bottom pixel, 103, still hits the row that is cut off.
        QTreeWidgetItem *cut = m_tree->itemAt(QPoint(20, m_tree->viewport()->height() - 1));
        QCOMPARE(cut, last);
        QCOMPARE(m_tree->lastVisibleItem(), m_tree->itemAbove(last));
    }

    void aRightClickOnTheBlankPartOfARowSelectsNothing()
    {
        select(u"国内"_s);
        const QRect row = m_tree->visualItemRect(findItem(*m_tree, u"国际"_s));
        // Five pixels from the right end of the row, past the short label: still inside the row's
        // rectangle, but not on the item's text.
        QTest::mouseClick(m_tree->viewport(), Qt::RightButton, {}, QPoint(row.right() - 5, row.center().y()));
        QCOMPARE(m_tree->currentItem()->text(0), u"国内"_s);
    }

    void aRightClickSelectsTheItemAndNamesIt()
    {
        connect(m_tree, &QWidget::customContextMenuRequested, m_commands, &MonitorTreeCommands::showContextMenu);
        m_tree->setPageCounts(u"国际"_s, 1, 2);
        select(u"国内"_s);
        const QRect row = m_tree->visualItemRect(findItem(*m_tree, u"国际(1/2)"_s));
        const QPoint at(row.left() + 24, row.center().y()); // on the label
        QTest::mouseClick(m_tree->viewport(), Qt::RightButton, {}, at);
        // The context menu has an event of its own, apart from the press and release, and that
        // event leads to customContextMenuRequested. It is sent to the same point as the click.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(m_tree->viewport(), &event);
        QCOMPARE(m_tree->currentItem()->text(0), u"国际(1/2)"_s);
        QCOMPARE(m_state.currentTaskName, u"国际"_s); // the stored name, not the label
        // The menu must be open while the test goes on, so showContextMenu() may not block until
        // it closes. It is found as a descendant of the window.
        QMenu *menu = m_window->findChild<QMenu *>();
        QVERIFY(menu && menu->isVisible());
        menu->close();
    }

    void countedLabelsReachEveryItemOfThatName()
    {
        m_tree->setPageCounts(u"国内"_s, 3, 10);
        QVERIFY(findItem(*m_tree, u"国内(3/10)"_s));
        // The second count replaces the first instead of being appended to it, and the page is
        // still found by its stored name although its label has changed.
        m_tree->setPageCounts(u"国内"_s, 4, 11);
        QVERIFY(findItem(*m_tree, u"国内(4/11)"_s));
        QCOMPARE(CXTreeCtrl::nodeOf(findItem(*m_tree, u"国内(4/11)"_s))->name, u"国内"_s);
    }

    // Pages named like another page's label: each listing reaches its own page only.
    void countsReachThePageOfThatNameOnly()
    {
        m_station->writeConfig(u"task.xml"_s,
                               u"<config name=\"所有监控页面\"><node0 name=\"新闻\" data=\"no\">"
                               u"<node1 name=\"news\" data=\"yes\" value=\"http://a.example/\"/>"
                               u"<node1 name=\"news(a)\" data=\"yes\" value=\"http://b.example/\"/>"
                               u"<node1 name=\"news(a)(3/10)\" data=\"yes\" value=\"http://c.example/\"/>"
                               u"</node0></config>"_s);
        // Rebuilding is needed because the file was changed behind the tree's back.
        m_tree->rebuildTree();
        QTreeWidgetItem *category = findItem(*m_tree, u"新闻"_s);
        m_tree->setPageCounts(u"news"_s, 1, 2);
        QCOMPARE(childLabels(category), (QStringList{u"news(1/2)"_s, u"news(a)"_s, u"news(a)(3/10)"_s}));
        m_tree->setPageCounts(u"news(a)"_s, 3, 10);
        QCOMPARE(childLabels(category), (QStringList{u"news(1/2)"_s, u"news(a)(3/10)"_s, u"news(a)(3/10)"_s}));
        // At this point the second page's label is the same text as the third page's name. Only
        // the third may change, so the match must use the stored name. Cutting a suffix off the
        // label would fail as well, since "(3/10)" belongs to the third page's name.
        m_tree->setPageCounts(u"news(a)(3/10)"_s, 0, 4);
        m_tree->setPageCounts(u"news"_s, 2, 5);
        QCOMPARE(childLabels(category), (QStringList{u"news(2/5)"_s, u"news(a)(3/10)"_s, u"news(a)(3/10)(0/4)"_s}));
        QCOMPARE(CXTreeCtrl::nodeOf(category->child(1))->name, u"news(a)"_s);
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc file
// is included below because a class with Q_OBJECT is defined in this source file rather than in a
// header.
QTEST_MAIN(TestMonitorTree)
#include "tst_monitortree.moc"
