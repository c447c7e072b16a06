/*
 * Opens the document dialogs against a temporary station folder and works them as an operator
 * would, by setting fields and clicking buttons found by their object names. FakePrompts hands
 * each opened dialog to the test's onDialog function, whose return value ends the run; fakes also
 * stand in for the file choosers and the process starter and record what was asked of them. A
 * confirmed dialog is judged by the command file it leaves in temp, the program it starts and the
 * settings it writes. init() rebuilds this state before every test row, so rows do not depend on
 * one another.
 */
#include "gui/documents/cadd_moban_dialog.h"
#include "gui/documents/cmoban_list_dlg.h"
#include "core/exchange/documentcommands.h"
#include "gui/documents/exportdocdialog.h"
#include "gui/common/filechooser.h"
#include "tests/gui/guifixture.h"
#include "gui/documents/stationdocumentdialogs.h"
#include "core/exchange/templatecatalogue.h"
#include "gui/documents/zhuijia.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// Answers the folder and the file chooser with the same preset path. An empty answer, the default,
// stands for a cancelled chooser. Titles are recorded for the folder chooser alone.
class FakeChoosers : public FileChooser {
public:
    QString chooseFolder(QWidget *, const QString &title, const QString &) override
    {
        titles.append(title);
        return answer;
    }
    QString openFileName(QWidget *, const FileRequest &) override { return answer; }
    QString answer;
    QStringList titles;
};

// How the document programs' files begin: an Office Open XML package is a zip container, a
// binary Word file an OLE compound file.
const QByteArray kZipStart("PK\x03\x04\x14\x00\x06\x00", 8);
const QByteArray kOleStart("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Replaces the file's content. A failure ends the whole program through qFatal, because a QVERIFY
// in a helper would return from the helper and let the test go on without its fixture.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}

// A missing file and an empty one both give empty bytes, so a test that cares about the difference
// asks QFile::exists.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Searches all levels below the dialog for the button with this object name. An unknown name ends
// the program instead of passing as a click without effect.
void click(QWidget &dialog, const QString &id)
{
    auto *button = dialog.findChild<QPushButton *>(id);
    if (!button)
        qFatal("no button %s", qPrintable(id));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Finds a control by type and object name and never returns null, so callers use the result
// directly.
template <typename T>
T *control(QWidget &dialog, const QString &id)
{
    T *found = dialog.findChild<T *>(id);
    if (!found)
        qFatal("no control %s", qPrintable(id));
    return found;
}

} // namespace

class TestDocumentDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<StationDir> m_station;
    // services() hands out pointers to these fakes. init() resets them in place, which keeps their
    // addresses the same.
    FakePrompts m_prompts;
    FakeProcesses m_processes;
    FakeChoosers m_choosers;
    // The clock the dialogs see. Tests set it forward to tell a time taken once from one read
    // again.
    QDateTime m_now;

    // Builds the services for the current station, so it has to be called after init() has made
    // one. The clock function reads m_now when it is called, not when it is built, so a later
    // change of m_now reaches a dialog that is already open.
    DocumentDialogServices services()
    {
        DocumentDialogServices s{ConfigDir(m_station->programDir()), &m_prompts, &m_processes, &m_choosers};
        s.now = [this] { return m_now; };
        return s;
    }
    // programDir() ends with a slash, which is why names are joined to it directly here and below.
    QString exchangeFile(const QString &name) const { return m_station->programDir() + u"temp/" + name; }
    QString catalogueText() const { return m_station->readConfig(u"moban.xml"_s); }

private slots:
    // Runs before each test function and each data row. The new StationDir replaces the old one,
    // so files and settings written by the row before are gone.
    void init()
    {
        m_station = std::make_unique<StationDir>();
        QDir(m_station->programDir()).mkpath(u"temp"_s);
        m_prompts = {};
        m_processes.calls.clear();
        m_choosers = {};
        // Written as yyMMddhhmmss this moment is 240513103005, the file number expected below.
        m_now = QDateTime(QDate(2024, 5, 13), QTime(10, 30, 5));
        // The entries are deliberately out of order, so that the sorting in the template box
        // shows.
        m_station->writeConfig(u"moban.xml"_s,
                               u"<config><template name=\"乙\" path=\"/t/乙.dot\"/><template name=\"T\" path=\"/p/T.dot\"/>"
                               u"<template name=\"A\" path=\"/p/A.dot\"/></config>"_s);
        // The settings remembered from an earlier append: a source path and an unticked box.
        m_station->writeConfig(u"zhuijia.xml"_s, u"<config><lujing values=\"/d/源.docx\" zhaiyao=\"false\"/></config>"_s);
    }

    // Both kinds share one dialog layout and one command format; the dialog's name and the program
    // differ. The kind passes through the table as an int and is cast back in the test.
    void exportAndProcessWriteTheirCommandAndStartTheirProgram_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("program");
        QTest::newRow("export") << int(DocumentDialogs::Kind::Export) << u"COutportDocDlg"_s << u"out"_s;
        QTest::newRow("process") << int(DocumentDialogs::Kind::Process) << u"CProcessDocDlg"_s << u"jiagong"_s;
    }

    void exportAndProcessWriteTheirCommandAndStartTheirProgram()
    {
        QFETCH(int, kind);
        QFETCH(QString, dialogName);
        QFETCH(QString, program);
        m_choosers.answer = u"/home/op/简报"_s;
        m_prompts.onDialog = [this](QDialog &dialog) {
            // The checks sit in an inner lambda because a failing QCOMPARE executes a bare return,
            // which would not fit a function that returns a result. After a failure the outer
            // function still goes on to close the dialog.
            [&] {
                QCOMPARE(dialog.windowTitle(), u"导出doc文件"_s);
                auto *templates = control<QComboBox>(dialog, u"1014"_s);
                QStringList names;
                for (int i = 0; i < templates->count(); ++i)
                    names.append(templates->itemText(i));
                QCOMPARE(names, (QStringList{u"A"_s, u"T"_s, u"乙"_s}));
                // No template is chosen beforehand, although the list is filled.
                QCOMPARE(templates->currentText(), QString());
                QCOMPARE(control<QLineEdit>(dialog, u"1016"_s)->text(), u"240513103005"_s);
                QCOMPARE(control<QLineEdit>(dialog, u"1017"_s)->text(), m_station->programDir() + u"documents");
                // The location cannot be typed; it changes through the folder button 1015.
                QVERIFY(!control<QLineEdit>(dialog, u"1017"_s)->isEnabled());
                QVERIFY(!control<QCheckBox>(dialog, u"1027"_s)->isChecked());
                QVERIFY(!control<QCheckBox>(dialog, u"1011"_s)->isChecked());
            }();
            // The number stays the moment the dialog opened.
            m_now = m_now.addSecs(75);
            // From here the operator's part: box 1027 becomes {pic} in the command, box 1011, left
            // alone, becomes {summary}, and the remark in 1026 is not passed on.
            control<QComboBox>(dialog, u"1014"_s)->setCurrentText(u"T"_s);
            control<QCheckBox>(dialog, u"1027"_s)->setChecked(true);
            control<QLineEdit>(dialog, u"1026"_s)->setText(u"备注不传"_s);
            click(dialog, u"1015"_s);
            click(dialog, u"1"_s);
            return dialog.result();
        };
        StationDocumentDialogs dialogs(services());
        const ArticleSelection selection{u"http://a.cn/1.htm[.]http://a.cn/2.htm[.]http://b.cn/3.htm"_s, {}, {}};
        QVERIFY(dialogs.run(DocumentDialogs::Kind(kind), selection, nullptr));
        QCOMPARE(m_prompts.dialogs, QStringList{dialogName});
        QCOMPARE(m_choosers.titles, QStringList{u" 请选择路径:   "_s});
        // The template's name T has been replaced by its path from the catalogue, and the number
        // is still the one from before the clock moved by 75 seconds. The Chinese folder name is
        // written in GBK.
        QCOMPARE(fileBytes(exchangeFile(program + u".dat")),
                 "{url}http://a.cn/1.htm[.]http://a.cn/2.htm[.]http://b.cn/3.htm{template}/p/T.dot{pic}true"
                 "{summary}false{fileno}240513103005{filepath}/home/op/" + gbk::encode(u"简报") + "{end}");
        QCOMPARE(m_processes.calls, QStringList{u"start "_s + program});
        QVERIFY(m_prompts.messages.isEmpty());
    }

    void exportEdgeCases()
    {
        // A typed name outside the catalogue gives an empty template; a cancelled folder chooser
        // keeps the location.
        m_prompts.onDialog = [](QDialog &dialog) {
            // The catalogue holds "T" but not "t": names are matched with regard to case, so
            // {template} stays empty.
            control<QComboBox>(dialog, u"1014"_s)->setCurrentText(u"t"_s);
            control<QCheckBox>(dialog, u"1011"_s)->setChecked(true);
            // No chooser answer is set in this test, so this click is a cancelled choice.
            click(dialog, u"1015"_s);
            click(dialog, u"1"_s);
            return dialog.result();
        };
        StationDocumentDialogs dialogs(services());
        QVERIFY(dialogs.run(DocumentDialogs::Kind::Export, {u"u"_s, {}, {}}, nullptr));
        QCOMPARE(fileBytes(exchangeFile(u"out.dat"_s)),
                 "{url}u{template}{pic}false{summary}true{fileno}240513103005{filepath}"
                     + m_station->programDir().toUtf8() + "documents{end}");

        // Nothing selected: no dialog.
        m_prompts.dialogs.clear();
        // An empty selection returns false before anything is shown, for export and append alike.
        QVERIFY(!dialogs.run(DocumentDialogs::Kind::Export, {}, nullptr));
        QVERIFY(!dialogs.run(DocumentDialogs::Kind::Append, {}, nullptr));
        QVERIFY(m_prompts.dialogs.isEmpty());
    }

    void aCommandFileThatCannotBeWrittenIsReportedAndStartsNothing()
    {
        // Without the temp folder the command file cannot be created.
        QDir(m_station->programDir() + u"temp"_s).removeRecursively();
        bool stayedOpen = false;
        m_prompts.onDialog = [&](QDialog &dialog) {
            click(dialog, u"1"_s);
            // A QDialog reports Rejected until something accepts it, so this shows that OK did not
            // go through; the message shows that the click was answered.
            stayedOpen = dialog.result() == QDialog::Rejected && !m_prompts.messages.isEmpty();
            // Closes the dialog as the operator would after reading the message, so that run()
            // returns false.
            dialog.reject();
            return dialog.result();
        };
        StationDocumentDialogs dialogs(services());
        QVERIFY(!dialogs.run(DocumentDialogs::Kind::Process, {u"u"_s, {}, {}}, nullptr));
        QVERIFY(stayedOpen);
        QVERIFY2(m_prompts.messages.value(0).contains(u"jiagong.dat"_s), qPrintable(m_prompts.messages.value(0)));

        m_prompts.messages.clear();
        m_prompts.onDialog = [&](QDialog &dialog) {
            click(dialog, u"1"_s);
            return dialog.result();
        };
        QVERIFY(!dialogs.run(DocumentDialogs::Kind::Append, {u"u"_s, {}, {}}, nullptr));
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY(m_processes.calls.isEmpty());
        // Nothing was appended, so nothing is remembered.
        QVERIFY(m_station->readConfig(u"zhuijia.xml"_s).contains(u"zhaiyao=\"false\""_s));
    }

    void appendWritesItsCommandAndRemembersItsSettings()
    {
        m_prompts.onDialog = [this](QDialog &dialog) {
            [&] {
                QCOMPARE(dialog.windowTitle(), u"追加到文档"_s);
                QCOMPARE(control<QLineEdit>(dialog, u"1036"_s)->text(), u"/d/源.docx"_s);
                QVERIFY(!control<QCheckBox>(dialog, u"1012"_s)->isChecked());
                QVERIFY(!control<QCheckBox>(dialog, u"1011"_s)->isChecked());
                // isHidden() tells that the button itself was hidden; isVisible() would also be
                // false for a button whose dialog is not on the screen.
                QVERIFY(control<QPushButton>(dialog, u"1109"_s)->isHidden());
            }();
            // An empty source does nothing; the dialog stays open without a word.
            control<QLineEdit>(dialog, u"1036"_s)->clear();
            // Button 1 is OK. With the source field empty it must neither write a command nor
            // complain.
            click(dialog, u"1"_s);
            [&] {
                QCOMPARE(dialog.result(), int(QDialog::Rejected));
                QVERIFY(!QFile::exists(exchangeFile(u"zhuijia.dat"_s)));
                QVERIFY(m_prompts.messages.isEmpty());
            }();
            // A cancelled chooser empties the field; a chosen file fills it.
            control<QLineEdit>(dialog, u"1036"_s)->setText(u"x"_s);
            // The chooser still has its empty answer, so the "x" just set is replaced by nothing.
            // This differs from the export dialog's folder button, which keeps the old location
            // when cancelled.
            click(dialog, u"1001"_s);
            [&] { QCOMPARE(control<QLineEdit>(dialog, u"1036"_s)->text(), QString()); }();
            m_choosers.answer = m_station->programDir() + u"周报.docx"_s;
            click(dialog, u"1001"_s);
            control<QCheckBox>(dialog, u"1011"_s)->setChecked(true);
            control<QCheckBox>(dialog, u"1012"_s)->setChecked(true);
            click(dialog, u"1"_s);
            return dialog.result();
        };
        const QString source = m_station->programDir() + u"周报.docx"_s;
        // The source must exist and begin like a zip package before OK is clicked, or the dialog
        // refuses it. The 8 bytes of kZipStart are enough for that check.
        writeBytes(source, kZipStart);
        StationDocumentDialogs dialogs(services());
        QVERIFY(dialogs.run(DocumentDialogs::Kind::Append, {u"http://a.cn/1[.]http://b.cn/2"_s, {}, {}}, nullptr));
        // The {template} field carries the source document here, and the command has no {fileno}
        // or {filepath}, since the result goes into an existing file.
        QCOMPARE(fileBytes(exchangeFile(u"zhuijia.dat"_s)),
                 "{url}http://a.cn/1[.]http://b.cn/2{template}" + gbk::encode(source)
                     + "{pic}true{summary}true{end}");
        QCOMPARE(m_processes.calls, QStringList{u"start zhuijia"_s});

        // Reopened, it shows what was confirmed.
        Zhuijia again(services(), u"u"_s);
        // A new dialog object reads its fields from the saved settings, so this proves they
        // reached the disk.
        QCOMPARE(control<QLineEdit>(again, u"1036"_s)->text(), source);
        QVERIFY(control<QCheckBox>(again, u"1012"_s)->isChecked());
    }

    // A source the append program cannot extend is refused in the dialog, with the reason: nothing
    // is handed over or remembered, and the dialog does not end with OK (which marks a batch read).
    void appendRefusesWhatTheAppendProgramCannotExtend_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: no such file
        QTest::addColumn<QString>("message");
        // The signature and 504 zeros make 512 bytes, the size of a compound file's header.
        QTest::newRow("binary .doc") << u"旧.doc"_s << kOleStart + QByteArray(504, '\0') << u"不能追加到 .doc 文档"_s;
        // The content decides and not the name: a binary file renamed to .docx gets the same
        // refusal as a .doc.
        QTest::newRow("binary named .docx") << u"改名.docx"_s << kOleStart << u"不能追加到 .doc 文档"_s;
        QTest::newRow("text named .docx") << u"文本.docx"_s << QByteArray("plain text") << u"不是 .docx 文档"_s;
        QTest::newRow("missing") << u"无.docx"_s << QByteArray() << u"源文档不存在"_s;
    }
    void appendRefusesWhatTheAppendProgramCannotExtend()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString source = m_station->programDir() + name;
        // The "missing" row has empty bytes and must leave no file behind, not even an empty one.
        if (!bytes.isEmpty())
            writeBytes(source, bytes);
        // Kept as text, so that any change to the settings file is noticed at the end.
        const QString settingsBefore = m_station->readConfig(u"zhuijia.xml"_s);
        bool stayedOpen = false;
        m_prompts.onDialog = [&](QDialog &dialog) {
            control<QLineEdit>(dialog, u"1036"_s)->setText(source);
            click(dialog, u"1"_s);
            stayedOpen = dialog.result() == QDialog::Rejected;
            dialog.reject();
            return dialog.result();
        };
        StationDocumentDialogs dialogs(services());
        QVERIFY(!dialogs.run(DocumentDialogs::Kind::Append, {u"http://a.cn/1"_s, {}, {}}, nullptr));
        QVERIFY(stayedOpen);
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY2(m_prompts.messages.first().contains(message), qPrintable(m_prompts.messages.first()));
        // Whatever the reason, the message also says what can be appended to, and it names the
        // refused file.
        QVERIFY2(m_prompts.messages.first().contains(u"只能追加到"_s), qPrintable(m_prompts.messages.first()));
        QVERIFY2(m_prompts.messages.first().contains(source), qPrintable(m_prompts.messages.first()));
        QVERIFY(!QFile::exists(exchangeFile(u"zhuijia.dat"_s)));
        QVERIFY(m_processes.calls.isEmpty());
        QCOMPARE(m_station->readConfig(u"zhuijia.xml"_s), settingsBefore);
    }

    // A file number used again would replace the earlier document: the dialog asks first; No keeps
    // it open with nothing handed over, Yes hands the export over.
    void exportAsksBeforeReplacingAnEarlierDocument()
    {
        const QString folder = m_station->programDir() + u"documents"_s;
        QVERIFY(QDir().mkpath(folder));
        // The dialog builds this name from its preset folder and number, so with the clock
        // untouched OK meets this file.
        const QString earlier = folder + u"/240513103005.docx"_s;
        writeBytes(earlier, kZipStart + "earlier");
        // The answers are used in order: No to the first question, Yes to the second.
        m_prompts.answers = {false, true};
        bool stayedOpen = false;
        m_prompts.onDialog = [&](QDialog &dialog) {
            click(dialog, u"1"_s);
            // After No there must be no command file yet, or the started program could pick up an
            // export that was declined.
            stayedOpen = dialog.result() == QDialog::Rejected && !QFile::exists(exchangeFile(u"out.dat"_s));
            click(dialog, u"1"_s);
            return dialog.result();
        };
        StationDocumentDialogs dialogs(services());
        QVERIFY(dialogs.run(DocumentDialogs::Kind::Export, {u"u"_s, {}, {}}, nullptr));
        QVERIFY(stayedOpen);
        // Both clicks asked the same question, so a No is not remembered.
        QCOMPARE(m_prompts.questions,
                 (QStringList(2, u"文件 "_s + QDir::toNativeSeparators(earlier) + u" 已经存在，是否覆盖？"_s)));
        QCOMPARE(m_processes.calls, QStringList{u"start out"_s});
        // The dialog itself leaves the earlier document alone even after Yes; replacing it is left
        // to the started program, which here is a fake.
        QCOMPARE(fileBytes(earlier), kZipStart + "earlier");

        // Another number is not asked about.
        m_prompts.questions.clear();
        // One second later the number is 240513103006, for which no document exists.
        m_now = m_now.addSecs(1);
        m_prompts.onDialog = [](QDialog &dialog) {
            click(dialog, u"1"_s);
            return dialog.result();
        };
        QVERIFY(dialogs.run(DocumentDialogs::Kind::Process, {u"u"_s, {}, {}}, nullptr));
        QVERIFY(m_prompts.questions.isEmpty());
    }

    // A template of the catalogue that the programs cannot read (a binary .dot registered by an
    // older station) is named before OK instead of a blank document; nothing is handed over.
    void exportRefusesATemplateTheProgramsCannotRead()
    {
        const QString binary = m_station->programDir() + u"旧.dot"_s;
        writeBytes(binary, kOleStart + QByteArray(504, '\0'));
        // The entry goes straight into the catalogue file, past the add dialog, which would refuse
        // such a template.
        m_station->writeConfig(u"moban.xml"_s, u"<config><template name=\"旧\" path=\""_s + binary + u"\"/></config>"_s);
        bool stayedOpen = false;
        m_prompts.onDialog = [&](QDialog &dialog) {
            control<QComboBox>(dialog, u"1014"_s)->setCurrentText(u"旧"_s);
            click(dialog, u"1"_s);
            stayedOpen = dialog.result() == QDialog::Rejected;
            dialog.reject();
            return dialog.result();
        };
        StationDocumentDialogs dialogs(services());
        QVERIFY(!dialogs.run(DocumentDialogs::Kind::Export, {u"u"_s, {}, {}}, nullptr));
        QVERIFY(stayedOpen);
        QCOMPARE(m_prompts.messages.size(), 1);
        // The message has to give both the reason and the path, so that the operator can find the
        // file.
        QVERIFY2(m_prompts.messages.first().contains(u"二进制 .dot"_s) && m_prompts.messages.first().contains(binary),
                 qPrintable(m_prompts.messages.first()));
        QVERIFY(!QFile::exists(exchangeFile(u"out.dat"_s)));
        QVERIFY(m_processes.calls.isEmpty());
    }

    void templateListShowsTheLastTemplateOnTopAndDeletesByName()
    {
        // The name T appears twice, which the add dialog does not allow but a catalogue file can
        // contain.
        m_station->writeConfig(u"moban.xml"_s,
                               u"<config><template name=\"T\" path=\"/1\"/><template name=\"U\" path=\"/2\"/>"
                               u"<template name=\"T\" path=\"/3\"/></config>"_s);
        CMoban_list_dlg dialog(services());
        QCOMPARE(dialog.windowTitle(), u"模板窗口"_s);
        // Reads the table anew at each call and gives every row as name|path.
        auto rows = [&] {
            QStringList shown;
            for (int row = 0; row < dialog.list()->rowCount(); ++row)
                shown.append(dialog.list()->item(row, 0)->text() + u'|' + dialog.list()->item(row, 1)->text());
            return shown;
        };
        // The list runs against the order of the file: /3 was entered last and stands first.
        QCOMPARE(rows(), (QStringList{u"T|/3"_s, u"U|/2"_s, u"T|/1"_s}));

        // Nothing highlighted: nothing asked.
        click(dialog, u"4"_s);
        QVERIFY(m_prompts.questions.isEmpty());

        // Row 1 is U. After a No the three rows must remain.
        dialog.list()->selectRow(1);
        m_prompts.answers = {false};
        click(dialog, u"4"_s);
        QCOMPARE(m_prompts.questions, QStringList{u"删除模板  \"U\" ?"_s});
        QCOMPARE(rows().size(), 3);

        dialog.list()->selectRow(2);
        m_prompts.answers = {true};
        click(dialog, u"4"_s);
        QCOMPARE(m_prompts.questions.last(), u"删除模板  \"T\" ?"_s);
        // The selected row was T|/1, but T|/3 has gone too: deletion takes every entry of that
        // name.
        QCOMPARE(rows(), QStringList{u"U|/2"_s});

        // 添加 opens the add dialog and leaves the list as it was until 刷新.
        const QString source = m_station->programDir() + u"source.dotx"_s;
        writeBytes(source, kZipStart);
        m_prompts.onDialog = [&](QDialog &added) {
            control<QLineEdit>(added, u"1005"_s)->setText(u"新"_s);
            control<QLineEdit>(added, u"1020"_s)->setText(source);
            click(added, u"1"_s);
            return added.result();
        };
        // onDialog is set before this click because the add dialog runs to its end inside it.
        click(dialog, u"3"_s);
        QCOMPARE(m_prompts.dialogs, QStringList{u"CAdd_moban_dialog"_s});
        QCOMPARE(rows().size(), 1);
        click(dialog, u"5"_s);
        // The source was a .dotx, yet the copy is registered in the template folder under the
        // template's name with the ending .dot.
        QCOMPARE(rows().first(), u"新|"_s + m_station->programDir() + u"template/新.dot");
    }

    // The names here must be refused. "../T", for one, would put the copy outside the template
    // folder.
    void addingATemplate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("taken") << u"T"_s << u"模板名称已经存在，请更换其他名称"_s;
        QTest::newRow("leaves the folder") << u"../T"_s << u"路径分隔符"_s;
        QTest::newRow("hidden") << u".T"_s << u"开头"_s;
        QTest::newRow("empty") << QString() << u"不能为空"_s;
    }

    void addingATemplate()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString source = m_station->programDir() + u"source.dotx";
        writeBytes(source, kZipStart + "template bytes");

        CAdd_moban_dialog dialog(services());
        QCOMPARE(dialog.windowTitle(), u"添加模板"_s);
        m_choosers.answer = source;
        click(dialog, u"1019"_s);
        QCOMPARE(control<QLineEdit>(dialog, u"1020"_s)->text(), source);
        control<QLineEdit>(dialog, u"1005"_s)->setText(name);
        const QString before = catalogueText();
        click(dialog, u"1"_s);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY2(m_prompts.messages.first().contains(message), qPrintable(m_prompts.messages.first()));
        QCOMPARE(catalogueText(), before);
        // A folder that was never made and an empty one both mean that nothing was copied.
        QVERIFY(!QDir(m_station->programDir() + u"template"_s).exists()
                || QDir(m_station->programDir() + u"template"_s).isEmpty());

        // A good name is registered and its file copied beside the others.
        m_prompts.messages.clear();
        // The same dialog is used on after the refusal: the source path is still in its field and
        // only the name changes. A space within a name is allowed.
        control<QLineEdit>(dialog, u"1005"_s)->setText(u"每日 简报"_s);
        click(dialog, u"1"_s);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_prompts.messages, QStringList{u"增加模板成功！"_s});
        const QString copied = m_station->programDir() + u"template/每日 简报.dot";
        QCOMPARE(fileBytes(copied), kZipStart + "template bytes");
        // A catalogue object of its own reads the file again, so the entry is checked as stored
        // and not as the dialog remembers it.
        const TemplateCatalogue catalogue(m_station->configFile(u"moban.xml"_s), m_station->programDir());
        QCOMPARE(catalogue.pathOf(u"每日 简报"_s), copied);
    }

    // A template the document programs cannot read is refused when it is added, saying which
    // formats they read; the catalogue and the template folder stay as they were.
    void addingATemplateTheProgramsCannotReadIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("binary .dot") << u"旧.dot"_s << kOleStart + QByteArray(504, '\0') << u"二进制 .dot"_s;
        // As with append, the first bytes decide, so a new ending does not get a binary template
        // in.
        QTest::newRow("binary named .dotx") << u"改名.dotx"_s << kOleStart << u"二进制 .dot"_s;
        QTest::newRow("text") << u"说明.txt"_s << QByteArray("text") << u"不是 .dotx 或 .docx 格式"_s;
    }
    void addingATemplateTheProgramsCannotReadIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString source = m_station->programDir() + name;
        writeBytes(source, bytes);
        const QString before = catalogueText();
        CAdd_moban_dialog dialog(services());
        control<QLineEdit>(dialog, u"1005"_s)->setText(u"新"_s);
        control<QLineEdit>(dialog, u"1020"_s)->setText(source);
        click(dialog, u"1"_s);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY2(m_prompts.messages.first().contains(message), qPrintable(m_prompts.messages.first()));
        QVERIFY2(m_prompts.messages.first().contains(u"只能读取 .dotx 或 .docx 格式的模板"_s),
                 qPrintable(m_prompts.messages.first()));
        QCOMPARE(catalogueText(), before);
        // The name was good, so the source's format alone stopped the copy.
        QVERIFY(!QFile::exists(m_station->programDir() + u"template/新.dot"_s));
    }

    // The name is entered in the catalogue before the file is copied. With a missing source the
    // entry is therefore there, no message appears and the dialog stays open; a second OK then
    // finds the name taken by that entry.
    void aFailedCopyKeepsTheEntryAndTheDialogOpen()
    {
        CAdd_moban_dialog dialog(services());
        control<QLineEdit>(dialog, u"1005"_s)->setText(u"新"_s);
        control<QLineEdit>(dialog, u"1020"_s)->setText(m_station->programDir() + u"missing.dotx");
        click(dialog, u"1"_s);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(m_prompts.messages.isEmpty());
        QVERIFY(catalogueText().contains(u"name=\"新\""_s));
        click(dialog, u"1"_s);
        QCOMPARE(m_prompts.messages, QStringList{u"模板名称已经存在，请更换其他名称"_s});
    }

    // The old file has 1000 bytes and the new one 3, so writing over the start of the old file
    // without cutting it would leave 997 old bytes behind.
    void aCopyReplacesAnExistingTemplateFileWhole()
    {
        const QString target = m_station->programDir() + u"old.dot";
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'o'));
        old.close();
        const QString source = m_station->programDir() + u"new.dotx";
        QFile fresh(source);
        QVERIFY(fresh.open(QIODevice::WriteOnly));
        fresh.write("new");
        // Closing flushes the bytes to the disk, where the copy reads them.
        fresh.close();
        QString error;
        QVERIFY(replaceFileWithCopy(source, target, &error));
        QCOMPARE(fileBytes(target), QByteArray("new"));
        // No partial file may stay beside the target after a successful copy.
        QCOMPARE(QDir(m_station->programDir()).entryList({u"*.part"_s}, QDir::Files), QStringList());
    }
};

QTEST_MAIN(TestDocumentDialogs)
#include "tst_documentdialogs.moc"
