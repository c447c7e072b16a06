/*
 * Exercises the settings dialogs end to end against XML files in a temporary station folder: a
 * test writes a config file, opens a dialog on it, works its widgets by their numeric ids, and
 * then reads the file back from disk. Questions, messages, nested dialogs and folder choosing go
 * through fakes that replay prepared answers and record what was asked, so nothing waits for a
 * person. The station and both fakes are shared members, and init() renews them before each test
 * or data row. The last two tests reach the dialogs through the main window and its start-up
 * database check, so they wait on signals.
 */
#include "gui/mainwindow/cvorndlg.h"
#include "gui/settings/dingshisavedlg.h"
#include "gui/settings/globalsetting.h"
#include "guifixture.h"
#include "settingsfixture.h"
#include "core/config/passwordprotector.h"
#include "gui/settings/settingscommands.h"
#include "core/config/settingsfile.h"
#include "gui/settings/cdbsetupdlg.h"
#include "gui/settings/wordlistadddialogs.h"
#include "gui/settings/wordlistdialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// Every entry element of a list file, its attributes as "name=value" joined by ",".
QStringList entries(const QString &path)
{
    // Entries come out in file order, which lets a caller take the last one as the newest. For
    // example, <keyword name="A" weight="3"/> becomes "keyword:name=A,weight=3". A root without
    // child elements gives an empty list.
    QStringList out;
    SettingsFile file(path);
    for (XmlNode entry = file.root().firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        QStringList attributes;
        for (const auto &[name, value] : entry.attributes())
            attributes.append(name + u'=' + value);
        out.append(entry.name() + u':' + attributes.join(u','));
    }
    return out;
}

QStringList rows(const QTableWidget &list)
{
    QStringList out;
    for (int row = 0; row < list.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list.columnCount(); ++column)
            cells.append(list.item(row, column) ? list.item(row, column)->text() : u"<none>"_s);
        out.append(cells.join(u'|'));
    }
    return out;
}

// Opens the file anew on each call, so a comparison sees what was stored and not what a dialog
// still holds in its widgets.
QString attribute(const QString &path, const QString &element, const QString &name)
{
    SettingsFile file(path);
    return file.next(element).attribute(name);
}

} // namespace

class TestSettingsDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<StationDir> m_station;
    // Dialogs are handed these two objects themselves and the tests set answers on them
    // afterwards, so both must outlive any dialog built on them. They do, because the dialogs are
    // locals of the test functions.
    FakePrompts m_prompts;
    FakeFileChooser m_chooser;

    // Each call builds a new protector on the same key file, so a password sealed by the dialog
    // can be opened by the test's own instance.
    PasswordProtector protector() const { return PasswordProtector(m_station->programDir() + u"key/user.key"_s); }
    QString file(const QString &name) const { return m_station->configFile(name); }

    // The kind doubles as the stem of the file name. Only the keyword list also receives
    // global.xml, because its check box is stored there. Any kind other than "keyword" or "editor"
    // opens the replace rules. The caller owns the dialog, which is already shown so that mouse
    // clicks can land on it.
    std::unique_ptr<WordListDialog> openList(const QString &kind)
    {
        std::unique_ptr<WordListDialog> dialog;
        if (kind == u"keyword")
            dialog = std::make_unique<CKeyword>(file(u"keyword.xml"_s), file(u"global.xml"_s), m_prompts);
        else if (kind == u"editor")
            dialog = std::make_unique<zereneditor>(file(u"editor.xml"_s), m_prompts);
        else
            dialog = std::make_unique<Onreplname>(file(u"replace.xml"_s), m_prompts);
        dialog->show();
        return dialog;
    }
    static QString listFile(const QString &kind) { return kind + u".xml"; }

    // The list dialog's add, delete and refresh commands, by the ids of its buttons or menu items.
    static void command(WordListDialog &dialog, const QString &kind, const QString &which)
    {
        // Each id list is ordered add, delete, refresh, and the index below relies on that order.
        // The same id means different things per dialog: "3" refreshes the editors but deletes in
        // the replace rules.
        static const QHash<QString, QStringList> ids{{u"keyword"_s, {u"32855"_s, u"32857"_s, u"32860"_s}},
                                                      {u"editor"_s, {u"5"_s, u"1"_s, u"3"_s}},
                                                      {u"replace"_s, {u"1"_s, u"3"_s, u"4"_s}}};
        // Any word other than "add" or "delete" selects refresh. The kind must be one of the three
        // keys, since an unknown one would yield an empty list and an index out of range.
        const QString id = ids[kind][which == u"add" ? 0 : which == u"delete" ? 1 : 2];
        // The keyword dialog offers these commands as menu actions, which are triggered directly;
        // the other two have push buttons, which get a real click.
        if (kind == u"keyword")
            control<QAction>(dialog, id)->trigger();
        else
            QTest::mouseClick(control<QPushButton>(dialog, id), Qt::LeftButton);
    }
    // The click goes to the viewport because that is the widget which receives an item view's
    // mouse events, and visualItemRect() answers in viewport coordinates. The row needs an item in
    // column 0.
    static void clickRow(QTableWidget &list, int row)
    {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row, 0)).center());
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so files,
    // queued answers and recorded messages from one row cannot leak into the next.
    void init()
    {
        m_station = std::make_unique<StationDir>();
        m_prompts = FakePrompts();
        m_chooser = FakeFileChooser();
    }

    // ---- global settings ----------------------------------------------------------------------

    void globalSettingShowsTheFilesAndStoresWhatIsTicked()
    {
        // The password is stored in plain text and contains a semicolon. That lets the test check
        // both that the dialog accepts an unsealed value and that sealing it on save brings the
        // same text back.
        m_station->writeConfig(u"global.xml"_s,
            u"<config><global show_result=\"true\" savehtml=\"false\"/>"
            u"<database server=\"db.example\" dbname=\"n\" username=\"王\" password=\"pw;1\" selectdb=\"mssql\" accserver=\"\"/>"
            u"<getimg get=\"true\"/><usekeyword value=\"true\"/></config>"_s);
        // The attribute "other" is not one the dialog edits; it is there to show that saving
        // changes "auto" in place and does not rewrite the element.
        m_station->writeConfig(u"skinmini.xml"_s, u"<config><skin auto=\"yes\" other=\"keep\"/></config>"_s);
        GlobalSetting dialog(ConfigDir(m_station->programDir()), protector(), m_prompts);
        QCOMPARE(dialog.windowTitle(), u"设置"_s);
        QVERIFY(control<QCheckBox>(dialog, u"1010"_s)->isChecked());
        QVERIFY(!control<QCheckBox>(dialog, u"1011"_s)->isChecked());
        QCOMPARE(control<QLineEdit>(dialog, u"1005"_s)->text(), u"db.example"_s);
        QCOMPARE(control<QLineEdit>(dialog, u"1006"_s)->text(), u"王"_s);
        // The stored password is never shown; the box says one is stored.
        auto *password = control<QLineEdit>(dialog, u"1007"_s);
        QCOMPARE(password->text(), QString());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(!password->placeholderText().isEmpty());
        // The two radio buttons stand for the get attribute of getimg: 1012 for "true", and 1013,
        // chosen further down, for "false".
        QVERIFY(control<QRadioButton>(dialog, u"1012"_s)->isChecked());
        QVERIFY(control<QCheckBox>(dialog, u"1118"_s)->isChecked());
        QVERIFY(!control<QCheckBox>(dialog, u"1119"_s)->isChecked());

        // Each box is set to the opposite of what was loaded, so a value that was merely left
        // unwritten would fail the checks below.
        control<QCheckBox>(dialog, u"1010"_s)->setChecked(false);
        control<QCheckBox>(dialog, u"1011"_s)->setChecked(true);
        typeInto(dialog, u"1005"_s, u"新服务器"_s);
        control<QRadioButton>(dialog, u"1013"_s)->setChecked(true);
        control<QCheckBox>(dialog, u"1118"_s)->setChecked(false);
        control<QCheckBox>(dialog, u"1119"_s)->setChecked(true);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const QString global = file(u"global.xml"_s);
        QCOMPARE(attribute(global, u"global"_s, u"show_result"_s), u"false"_s);
        QCOMPARE(attribute(global, u"global"_s, u"savehtml"_s), u"true"_s);
        QCOMPARE(attribute(global, u"getimg"_s, u"get"_s), u"false"_s);
        const DatabaseSettings database = readDatabaseSettings(global, protector());
        QCOMPARE(database.server, u"新服务器"_s);
        QCOMPARE(database.username, u"王"_s);
        QCOMPARE(database.password, u"pw;1"_s); // the untouched box kept it, now sealed
        // The raw attribute is looked at as well, because readDatabaseSettings() hands back the
        // opened password and so could not tell a sealed value from a plain one.
        QVERIFY(PasswordProtector::isProtected(attribute(global, u"database"_s, u"password"_s)));
        // What this dialog does not edit stays.
        QCOMPARE(database.dbname, u"n"_s);
        QCOMPARE(database.selectdb, u"mssql"_s);
        QCOMPARE(attribute(global, u"usekeyword"_s, u"value"_s), u"true"_s);
        QCOMPARE(attribute(file(u"skinmini.xml"_s), u"skin"_s, u"auto"_s), u"no"_s);
        QCOMPARE(attribute(file(u"skinmini.xml"_s), u"skin"_s, u"other"_s), u"keep"_s);
        // A save in which everything succeeds is silent; the operator hears from this dialog only
        // when something was not stored.
        QCOMPARE(m_prompts.messages, QStringList());
    }

    void globalSettingPasswordAndMiniPageBoxes_data()
    {
        QTest::addColumn<QString>("typed"); // "-": the password box is left alone
        QTest::addColumn<QString>("storedPassword");
        QTest::addColumn<bool>("miniOn");
        QTest::addColumn<bool>("miniOff");
        QTest::addColumn<QString>("miniAuto");
        // The rows fix how two independent boxes become one value: a ticked 1119 gives "no" even
        // when 1118 is ticked too, and otherwise the result is "yes". With neither ticked, the
        // "no" in the file therefore turns into "yes".
        QTest::newRow("untouched, mini on") << u"-"_s << u"old"_s << true << false << u"yes"_s;
        QTest::newRow("new password, mini off") << u"新;pw\""_s << u"新;pw\""_s << false << true << u"no"_s;
        QTest::newRow("cleared, both ticked") << QString() << QString() << true << true << u"no"_s;
        QTest::newRow("untouched, neither ticked") << u"-"_s << u"old"_s << false << false << u"yes"_s;
    }
    void globalSettingPasswordAndMiniPageBoxes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, storedPassword);
        QFETCH(bool, miniOn);
        QFETCH(bool, miniOff);
        QFETCH(QString, miniAuto);
        m_station->writeConfig(u"global.xml"_s,
            u"<config><global/><database server=\"s\" password=\"old\"/><getimg/></config>"_s);
        m_station->writeConfig(u"skinmini.xml"_s, u"<config><skin auto=\"no\"/></config>"_s);
        GlobalSetting dialog(ConfigDir(m_station->programDir()), protector(), m_prompts);
        // "-" is a marker and not a password, needed because an empty string already means that
        // the box was edited and left blank.
        if (typed != u"-") {
            // Typed over, or typed and rubbed out again: either way the box was edited.
            typeInto(dialog, u"1007"_s, u"x"_s + typed);
            auto *password = control<QLineEdit>(dialog, u"1007"_s);
            password->setCursorPosition(0);
            QTest::keyClick(password, Qt::Key_Delete);
        }
        control<QCheckBox>(dialog, u"1118"_s)->setChecked(miniOn);
        control<QCheckBox>(dialog, u"1119"_s)->setChecked(miniOff);
        dialog.accept();
        QCOMPARE(readDatabaseSettings(file(u"global.xml"_s), protector()).password, storedPassword);
        QCOMPARE(attribute(file(u"skinmini.xml"_s), u"skin"_s, u"auto"_s), miniAuto);
    }

    // Without a usable key the password cannot be sealed: the other values are stored all the
    // same, the password attribute stays as it was, and the operator is told why.
    void globalSettingStoresTheRestWhenThePasswordCannotBeSealed_data()
    {
        QTest::addColumn<QString>("key"); // "blocked": the key's folder cannot be made; "exposed": others may read it
        QTest::addColumn<QString>("typed"); // "-": the password box is left alone
        QTest::addColumn<QString>("reason");
        QTest::newRow("no key, new password") << u"blocked"_s << u"新密码"_s << u"无法读取或创建密码密钥文件"_s;
        // An untouched plain password also needs the key, since saving tries to seal it. This row
        // therefore expects the same message as a newly typed one.
        QTest::newRow("no key, plain password untouched") << u"blocked"_s << u"-"_s << u"无法读取或创建密码密钥文件"_s;
        QTest::newRow("exposed key, new password") << u"exposed"_s << u"新密码"_s << u"chmod 600"_s;
    }
    void globalSettingStoresTheRestWhenThePasswordCannotBeSealed()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        m_station->writeConfig(u"global.xml"_s,
            u"<config><global show_result=\"false\" savehtml=\"false\"/>"
            u"<database server=\"s\" username=\"u\" password=\"old\" selectdb=\"mssql\"/><getimg get=\"false\"/></config>"_s);
        m_station->writeConfig(u"skinmini.xml"_s, u"<config><skin auto=\"no\"/></config>"_s);
        QString keyFile;
        if (key == u"blocked") {
            // An ordinary file is put where the key's folder would have to be. A directory cannot
            // be created over it, whatever rights the test runs with, so the key can be neither
            // read nor made.
            QFile blocker(m_station->programDir() + u"blocked"_s);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            keyFile = blocker.fileName() + u"/user.key"_s;
        } else {
            keyFile = m_station->programDir() + u"key/user.key"_s;
            // The call is made for its side effect: sealing something creates the key file, whose
            // permissions can then be widened. Its result also proves that the key worked before
            // that.
            QVERIFY(!PasswordProtector(keyFile).protect(u"x"_s).isEmpty());
            // Group and others gain read access here, which makes the protector refuse the key.
            // The expected reason names the remedy, "chmod 600".
            QVERIFY(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        GlobalSetting dialog(ConfigDir(m_station->programDir()), PasswordProtector(keyFile), m_prompts);
        control<QCheckBox>(dialog, u"1010"_s)->setChecked(true);
        typeInto(dialog, u"1005"_s, u"新服务器"_s);
        control<QRadioButton>(dialog, u"1012"_s)->setChecked(true);
        if (typed != u"-")
            typeInto(dialog, u"1007"_s, typed);
        control<QCheckBox>(dialog, u"1118"_s)->setChecked(true);
        control<QCheckBox>(dialog, u"1119"_s)->setChecked(false);
        dialog.accept();

        const QString global = file(u"global.xml"_s);
        QCOMPARE(attribute(global, u"global"_s, u"show_result"_s), u"true"_s);
        QCOMPARE(attribute(global, u"getimg"_s, u"get"_s), u"true"_s);
        QCOMPARE(attribute(global, u"database"_s, u"server"_s), u"新服务器"_s);
        // The raw attribute is compared, not the opened password: it must still be the literal
        // "old", neither replaced by the typed text nor emptied.
        QCOMPARE(attribute(global, u"database"_s, u"password"_s), u"old"_s);
        QCOMPARE(attribute(file(u"skinmini.xml"_s), u"skin"_s, u"auto"_s), u"yes"_s);
        // One message covers the whole save. It has to name both the cause and the key file's
        // path, so that the operator knows which file to mend.
        QCOMPARE(m_prompts.messages.size(), 1);
        const QString message = m_prompts.messages.first();
        QVERIFY2(message.contains(u"数据库密码未保存"_s), qPrintable(message));
        QVERIFY2(message.contains(reason) && message.contains(keyFile), qPrintable(message));
        // The dialog closes as accepted although the password was left out, because the other
        // values are already on disk.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // ---- timed backup -------------------------------------------------------------------------

    void timedBackupStoresAsTypedAndReportsTheWrite()
    {
        m_station->writeConfig(u"dingshi_save.xml"_s,
                               u"<config><save cycle=\"24\" path=\"backup\" lasttime=\"24-05-13 10:30:00\"/></config>"_s);
        CDingshi_sava_Dlg dialog(file(u"dingshi_save.xml"_s), m_prompts, m_chooser);
        QCOMPARE(dialog.windowTitle(), u"定时保存配置文件设置"_s);
        QCOMPARE(control<QLineEdit>(dialog, u"1005"_s)->text(), u"24"_s);
        QCOMPARE(control<QLineEdit>(dialog, u"1006"_s)->text(), u"backup"_s);

        // A cancelled chooser leaves the folder; a chosen one replaces it.
        QTest::mouseClick(control<QPushButton>(dialog, u"1022"_s), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(dialog, u"1006"_s)->text(), u"backup"_s);
        m_chooser.answer = u"/srv/备份"_s;
        QTest::mouseClick(control<QPushButton>(dialog, u"1022"_s), Qt::LeftButton);
        QCOMPARE(m_chooser.asked, (QStringList{u" 请选择路径:   "_s, u" 请选择路径:   "_s}));
        QCOMPARE(control<QLineEdit>(dialog, u"1006"_s)->text(), u"/srv/备份"_s);

        typeInto(dialog, u"1005"_s, u"12小时"_s); // no check: stored as typed
        dialog.accept();
        QCOMPARE(m_prompts.messages, QStringList{u"保存成功！"_s});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The whole entry is compared so that lasttime is seen to survive; the dialog edits only
        // the cycle and the path, and must not reset the time of the last backup.
        QCOMPARE(entries(file(u"dingshi_save.xml"_s)),
                 QStringList{u"save:cycle=12小时,path=/srv/备份,lasttime=24-05-13 10:30:00"_s});
    }

    void timedBackupThatCannotBeStoredStaysOpen_data()
    {
        QTest::addColumn<QString>("body"); // empty: no file at all
        QTest::newRow("no file") << QString();
        QTest::newRow("no save element") << u"<config><other/></config>"_s;
    }
    // Covers two ways in which the values have no place to go: no file, or a file without a save
    // element. In both the dialog must report the failure and keep the typed text for another try.
    void timedBackupThatCannotBeStoredStaysOpen()
    {
        QFETCH(QString, body);
        if (!body.isEmpty())
            m_station->writeConfig(u"dingshi_save.xml"_s, body);
        CDingshi_sava_Dlg dialog(file(u"dingshi_save.xml"_s), m_prompts, m_chooser);
        // The dialog has to be shown first, otherwise the later isVisible() check could not tell a
        // refusal to close from never having been open.
        dialog.show();
        typeInto(dialog, u"1005"_s, u"6"_s);
        dialog.accept();
        QCOMPARE(m_prompts.messages, QStringList{u"保存配置文件失败，请重试！"_s});
        QVERIFY(dialog.isVisible());
        QCOMPARE(control<QLineEdit>(dialog, u"1005"_s)->text(), u"6"_s);
    }

    // ---- word lists ---------------------------------------------------------------------------

    void wordListsShowTheFileLastFirstAndAddAtTheEnd_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("typed"); // the add dialog's edits: id, text, id, text...
        QTest::addColumn<QStringList>("shownAfter");
        QTest::addColumn<QString>("lastEntry");
        QTest::addColumn<QString>("message");
        // The "other" element must not show up as a row, and B, which has no weight, shows an
        // empty second cell. File order A, B appears as B, A on screen.
        QTest::newRow("keywords")
            << u"keyword"_s << u"<config><keyword name=\"A\" weight=\"3\"/><other name=\"skip\"/><keyword name=\"B\"/></config>"_s
            << QStringList{u"B|"_s, u"A|3"_s} << QStringList{u"1087"_s, u"C 食品"_s, u"1088"_s, u"高"_s}
            << QStringList{u"C 食品|高"_s, u"B|"_s, u"A|3"_s} << u"keyword:name=C 食品,weight=高"_s << u"添加关键词成功！"_s;
        // Only "Wang" is typed; the dialog puts the prefix "责任编辑：" in front, and the prefixed text
        // is what is both listed and stored.
        QTest::newRow("editors")
            << u"editor"_s << u"<config><editor name=\"责任编辑：甲\"/></config>"_s
            << QStringList{u"责任编辑：甲"_s} << QStringList{u"1005"_s, u"Wang"_s}
            << QStringList{u"责任编辑：Wang"_s, u"责任编辑：甲"_s} << u"editor:name=责任编辑：Wang"_s << u"添加成功！"_s;
        // An empty replacement and a missing one are both displayed as "空字符串". That label is for
        // display only: the added rule is stored with an empty replname, not with the label.
        QTest::newRow("replace rules")
            << u"replace"_s << u"<config><replace name=\"[图]\" replname=\"\"/><replace name=\"网\"/><replace name=\"甲\" replname=\"乙\"/></config>"_s
            << QStringList{u"甲|乙"_s, u"网|空字符串"_s, u"[图]|空字符串"_s} << QStringList{u"1005"_s, u"删掉"_s}
            << QStringList{u"删掉|空字符串"_s, u"甲|乙"_s, u"网|空字符串"_s, u"[图]|空字符串"_s}
            << u"replace:name=删掉,replname="_s << u"添加成功！"_s;
    }
    void wordListsShowTheFileLastFirstAndAddAtTheEnd()
    {
        QFETCH(QString, kind);
        QFETCH(QString, body);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, shownAfter);
        QFETCH(QString, lastEntry);
        QFETCH(QString, message);
        m_station->writeConfig(listFile(kind), body);
        auto dialog = openList(kind);
        QCOMPARE(rows(*dialog->list()), shown);

        // Cancelled: nothing written, nothing said.
        m_prompts.onDialog = [](QDialog &) { return int(QDialog::Rejected); };
        command(*dialog, kind, u"add"_s);
        QCOMPARE(rows(*dialog->list()), shown);
        QCOMPARE(m_prompts.messages, QStringList());

        m_prompts.onDialog = [&typed](QDialog &add) {
            // The list is read in pairs of id and text, and the bound i + 1 < size keeps a stray
            // last id from reading past the end.
            for (qsizetype i = 0; i + 1 < typed.size(); i += 2)
                typeInto(add, typed[i], typed[i + 1]);
            add.accept();
            return add.result();
        };
        command(*dialog, kind, u"add"_s);
        QCOMPARE(rows(*dialog->list()), shownAfter);
        // The new entry is last in the file although it is the top row on screen; both views are
        // checked because the table runs in reverse file order.
        QCOMPARE(entries(file(listFile(kind))).constLast(), lastEntry);
        QCOMPARE(m_prompts.messages, QStringList{message});
    }

    void deleteRemovesEveryEntryOfTheSelectedName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("row"); // the row clicked
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("left");
        // The table shows the file backwards: x, X with weight 2, Y, X with weight 1. Clicking row
        // 1 selects X, and both X entries go while the lower-case x stays, so names are matched by
        // case and the weight plays no part.
        QTest::newRow("keywords")
            << u"keyword"_s << u"<config><keyword name=\"X\" weight=\"1\"/><keyword name=\"Y\"/><keyword name=\"X\" weight=\"2\"/><keyword name=\"x\"/></config>"_s
            << 1 << u"是否删除X?"_s << QStringList{u"keyword:name=Y"_s, u"keyword:name=x"_s};
        QTest::newRow("editors")
            << u"editor"_s << u"<config><editor name=\"责任编辑：王\"/><editor name=\"责任编辑：李\"/><editor name=\"责任编辑：王\"/></config>"_s
            << 0 << u"是否删除责任编辑：王"_s << QStringList{u"editor:name=责任编辑：李"_s};
        // Shown backwards the rows are S, R, R, so row 1 is the R without a replacement. The R
        // that has one is deleted as well, because only the name counts.
        QTest::newRow("replace rules")
            << u"replace"_s << u"<config><replace name=\"R\" replname=\"1\"/><replace name=\"R\"/><replace name=\"S\" replname=\"2\"/></config>"_s
            << 1 << u"是否删除R"_s << QStringList{u"replace:name=S,replname=2"_s};
    }
    void deleteRemovesEveryEntryOfTheSelectedName()
    {
        QFETCH(QString, kind);
        QFETCH(QString, body);
        QFETCH(int, row);
        QFETCH(QString, question);
        QFETCH(QStringList, left);
        m_station->writeConfig(listFile(kind), body);
        auto dialog = openList(kind);

        // Nothing selected yet: no question, no change.
        command(*dialog, kind, u"delete"_s);
        QCOMPARE(m_prompts.questions, QStringList());

        clickRow(*dialog->list(), row);
        m_prompts.answers = {false};
        command(*dialog, kind, u"delete"_s); // No keeps everything
        QCOMPARE(entries(file(listFile(kind))).size(), dialog->list()->rowCount());

        m_prompts.answers = {true};
        command(*dialog, kind, u"delete"_s);
        // Two questions for three commands: the first delete had no selection and asked nothing,
        // the second was answered No and the third Yes.
        QCOMPARE(m_prompts.questions, (QStringList{question, question}));
        QCOMPARE(m_prompts.messages, (QStringList{u"删除成功！"_s, u"删除成功！"_s})); // once per entry removed
        QCOMPARE(entries(file(listFile(kind))), left);
        QCOMPARE(dialog->list()->rowCount(), left.size());

        // The entry is still remembered: asked again, nothing more to remove, nothing said.
        m_prompts.answers = {true};
        command(*dialog, kind, u"delete"_s);
        QCOMPARE(m_prompts.questions.size(), 3);
        QCOMPARE(m_prompts.messages.size(), 2);
        QCOMPARE(entries(file(listFile(kind))), left);

        // Refreshing shows what the file holds now.
        m_station->writeConfig(listFile(kind), body);
        command(*dialog, kind, u"refresh"_s);
        QCOMPARE(dialog->list()->rowCount(), entries(file(listFile(kind))).size());
    }

    void aDeleteThatCannotBeWrittenIsNotReportedAsDone()
    {
        m_station->writeConfig(u"editor.xml"_s, u"<config><editor name=\"责任编辑：王\"/></config>"_s);
        auto dialog = openList(u"editor"_s);
        // The row is selected before the folder is locked, so the only thing left to fail is the
        // write itself.
        clickRow(*dialog->list(), 0);
        // The config folder made immutable: the file still reads, but nothing can be written
        // beside it (not even by root, which permissions would not stop).
        const QString folder = m_station->programDir() + u"config"_s;
        // chattr needs a file system and rights that allow the flag. Where it returns anything but
        // 0 the test is skipped, because the write would then succeed and prove nothing.
        if (QProcess::execute(u"chattr"_s, {u"+i"_s, folder}) != 0)
            QSKIP("chattr +i is not available here");
        // A failed QCOMPARE returns from the function at once, so the flag is lifted by a scope
        // guard. Without it the folder would stay immutable and the station's files could not be
        // removed afterwards.
        const auto unlock = qScopeGuard([&] { QProcess::execute(u"chattr"_s, {u"-i"_s, folder}); });
        m_prompts.answers = {true};
        command(*dialog, u"editor"_s, u"delete"_s);
        QCOMPARE(m_prompts.messages, QStringList{u"保存配置文件失败，请重试！"_s});
        // The row must remain too: removing it from the table before the write succeeded would
        // show a list that the file does not match.
        QCOMPARE(rows(*dialog->list()), QStringList{u"责任编辑：王"_s});
    }

    void addDialogsRefuseAnEmptyNameAndReportAFailedWrite_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("keyword") << u"keyword"_s;
        QTest::newRow("editor") << u"editor"_s;
        QTest::newRow("replace rule") << u"replace"_s;
    }
    void addDialogsRefuseAnEmptyNameAndReportAFailedWrite()
    {
        QFETCH(QString, kind);
        // Builds the add dialog directly on the list file, without the list dialog around it, so
        // visibility and messages belong to the add dialog alone.
        auto make = [&]() -> std::unique_ptr<WordAddDialog> {
            const QString path = file(listFile(kind));
            if (kind == u"keyword")
                return std::make_unique<CAddkeyword>(path, m_prompts);
            if (kind == u"editor")
                return std::make_unique<editoradd>(path, m_prompts);
            return std::make_unique<Onreplnameadd>(path, m_prompts);
        };
        const QString nameId = kind == u"keyword" ? u"1087"_s : u"1005"_s;

        // The file is missing: the entry has nowhere to go.
        auto dialog = make();
        dialog->show();
        typeInto(*dialog, nameId, u"词"_s);
        dialog->accept();
        QCOMPARE(m_prompts.messages, QStringList{u"保存配置文件失败，请重试！"_s});
        QVERIFY(dialog->isVisible());

        // An empty name: silently nothing, even with the other field filled.
        m_station->writeConfig(listFile(kind), u"<config/>"_s);
        if (kind == u"keyword")
            typeInto(*dialog, u"1088"_s, u"5"_s);
        control<QLineEdit>(*dialog, nameId)->clear();
        dialog->accept();
        // The single message is the one from the failed write above; refusing a blank name adds
        // none.
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY(dialog->isVisible());
        QCOMPARE(entries(file(listFile(kind))), QStringList());
    }

    void keywordCheckIsWrittenTheMomentItIsClicked()
    {
        // The defaults go in first, so that the empty keyword list is what remains, whatever they
        // hold.
        m_station->writeDefaults();
        m_station->writeConfig(u"keyword.xml"_s, u"<config/>"_s);
        auto dialog = openList(u"keyword"_s);
        auto *check = control<QCheckBox>(*dialog, u"1091"_s);
        QVERIFY(!check->isChecked());
        QCOMPARE(dialog->list()->horizontalHeaderItem(0)->text(), u"关键词"_s);
        QCOMPARE(dialog->list()->columnWidth(0), 320);
        QCOMPARE(dialog->list()->columnWidth(1), 65);
        QTest::mouseClick(check, Qt::LeftButton);
        QCOMPARE(attribute(file(u"global.xml"_s), u"usekeyword"_s, u"value"_s), u"true"_s);
        // Closing by this button ends the dialog as rejected, yet the tick stays in global.xml: it
        // was stored on the click, and there is no later save to cancel.
        QTest::mouseClick(control<QPushButton>(*dialog, u"1090"_s), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(attribute(file(u"global.xml"_s), u"usekeyword"_s, u"value"_s), u"true"_s);
        // Opened again, the box shows the file.
        QVERIFY(control<QCheckBox>(*openList(u"keyword"_s), u"1091"_s)->isChecked());
    }

    // ---- the main window's commands -----------------------------------------------------------

    void mainWindowOpensEachSettingsDialog()
    {
        m_station->writeDefaults();
        // The fakes are declared before the window because locals are destroyed in reverse order,
        // so the window goes first and never outlives what it was given.
        FakeProcesses processes;
        FakeBrowser browser;
        FakeDatabase database;
        CvornDlg window(m_station->services(m_prompts, processes, browser, database));
        // The spy must exist before initDialog() starts the check. wait() only counts signals that
        // arrive while it runs, so the result has to come through the event loop within five
        // seconds.
        QSignalSpy checked(&window, &CvornDlg::databaseChecked);
        window.initDialog();
        QVERIFY(checked.wait(5000));
        QVERIFY(!window.settingsCommands()->databaseSetupBeside());

        // Each menu action id is paired with the class name of the dialog it should open. The
        // order matters, because the recorded names are compared as a list.
        const QList<std::pair<const char *, QString>> commands{
            {"32895", u"CDbSetupDlg"_s}, {"32815", u"CDingshi_sava_Dlg"_s}, {"32773", u"GlobalSetting"_s},
            {"32859", u"CKeyword"_s}, {"32896", u"onautotips"_s}, {"32897", u"Onreplname"_s}, {"32899", u"zereneditor"_s}};
        QStringList expected;
        for (const auto &[id, dialog] : commands) {
            auto *action = window.findChild<QAction *>(QString::fromLatin1(id));
            QVERIFY2(action && action->isEnabled(), id);
            // trigger() returns at once, since the fake prompts record the dialog's class name and
            // run no modal loop.
            action->trigger();
            expected.append(dialog);
        }
        // The tool button is a second way to the global settings, so GlobalSetting is expected
        // twice: seven menu entries and this one make eight names.
        auto *setting = window.findChild<QToolButton *>(u"1037"_s);
        QVERIFY(setting->isEnabled());
        QTest::mouseClick(setting, Qt::LeftButton);
        expected.append(u"GlobalSetting"_s);
        QCOMPARE(m_prompts.dialogs, expected);
        window.shutdown();
    }

    void aFailedStartUpCheckOpensTheDatabaseDialogBesideTheWindow()
    {
        m_station->writeDefaults();
        FakeProcesses processes;
        FakeBrowser browser;
        FakeDatabase database;
        // This has to be set before initDialog(), so that the start-up check already meets a
        // database that does not open.
        database.opens = false;
        CvornDlg window(m_station->services(m_prompts, processes, browser, database));
        QSignalSpy checked(&window, &CvornDlg::databaseChecked);
        window.initDialog();
        window.show();
        QVERIFY(checked.wait(5000));
        CDbSetupDlg *dialog = window.settingsCommands()->databaseSetupBeside();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // The dialog stands beside the window without blocking it. The fake's list of dialogs
        // stays empty for the same reason: this one does not go through the prompts.
        QVERIFY(!dialog->isModal());
        QCOMPARE(m_prompts.dialogs, QStringList()); // nothing waited for it
        QVERIFY(!window.station().isDatabaseReady());

        // Asked again, the same dialog comes forward.
        window.showDatabaseSetupBeside();
        QCOMPARE(window.findChildren<CDbSetupDlg *>().size(), 1);

        // The operator mends the settings: the window learns the database is ready.
        m_station->writeConfig(u"SendMail.xml"_s, u"<root><connect/></root>"_s);
        database.opens = true;
        QSignalSpy finished(dialog, &CDbSetupDlg::applyFinished);
        // The dialog deletes itself after a successful apply, so the raw pointer goes stale.
        // QPointer turns null when the object is destroyed, which makes the deletion observable
        // without touching the old pointer.
        QPointer<CDbSetupDlg> watched(dialog);
        dialog->apply();
        QVERIFY(finished.wait(5000));
        QVERIFY(window.station().isDatabaseReady());
        QCOMPARE(m_prompts.messages.constLast(), u"数据库链接成功！"_s);
        // Destruction may come a few event loop turns after applyFinished, so the check is retried
        // while events are processed instead of being made once.
        QTRY_VERIFY(watched.isNull()); // closed and gone

        // The station checks again at its next tick, and the status fields follow.
        QSignalSpy again(&window, &CvornDlg::databaseChecked);
        window.statusTick();
        QVERIFY(again.wait(5000));
        QCOMPARE(control<QLineEdit>(window, u"1008"_s)->text(), u"连接正常"_s);
        QCOMPARE(control<QLabel>(window, u"1072"_s)->text(), u"(7条)"_s);
        window.shutdown();
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSettingsDialogs)
#include "tst_settingsdialogs.moc"
