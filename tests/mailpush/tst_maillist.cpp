/*
 * Tests the mail address book from three sides: the address and category checks as plain
 * functions, the XML and CSV forms as round trips, and the window driven through its dialogs with
 * scripted answers. After adding, importing, editing and deleting, the window test reads
 * maillist.xml back from disk, so it judges what was stored and not just what the table shows. Its
 * steps build on one another's list, so their order matters. The last case starts from a damaged
 * file and expects it to stay untouched.
 */
#include "mailpush/addressbookwindow.h"
#include "gui/common/filechooser.h"
#include "tests/common/screenshot.h"
#include "tests/gui/guifixture.h"
#include "mailpush/maillist.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// Answers the file dialogs with paths the test sets beforehand. The window tests assign these
// paths after building the window, so the window has to work with this very object and not with a
// copy.
class FakeFiles : public FileChooser {
public:
    QString saveFileName(QWidget *, const FileRequest &) override { return savePath; }
    QString openFileName(QWidget *, const FileRequest &) override { return openPath; }
    QString savePath;
    QString openPath;
};

} // namespace

// Qt Test runs the private slots as test functions in the order declared. A slot ending in _data
// fills the table for the slot it is named after, which then runs once per row.
class TestMailList : public QObject {
    Q_OBJECT

private slots:
    void addressCheck_data();
    void addressCheck();
    void classMembership_data();
    void classMembership();
    void fileKeepsEveryCharacter();
    void csvRoundTripAndRefusedLines();
    void windowAddsEditsImportsAndExports();
    void unreadableFileIsNeverReplaced();
};

void TestMailList::addressCheck_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << u"zhang.san@example.com"_s << true;
    QTest::newRow("plus and digits") << u"ops+alerts_2@mail-1.example.cn"_s << true;
    // The quotes are what allow the space: the same name without them is refused in the "space
    // inside" row.
    QTest::newRow("quoted local part") << u"\"zhang san\"@example.com"_s << true;
    QTest::newRow("address literal") << u"root@[192.168.1.20]"_s << true;
    QTest::newRow("single label domain") << u"ops@intranet"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("no at") << u"zhang.example.com"_s << false;
    QTest::newRow("two ats") << u"a@b@example.com"_s << false;
    QTest::newRow("no local part") << u"@example.com"_s << false;
    QTest::newRow("no domain") << u"zhang@"_s << false;
    QTest::newRow("leading dot") << u".zhang@example.com"_s << false;
    QTest::newRow("double dot") << u"zhang..san@example.com"_s << false;
    QTest::newRow("space inside") << u"zhang san@example.com"_s << false;
    // The check refuses surrounding space instead of trimming it, so trimming typed input is up to
    // the caller.
    QTest::newRow("surrounding space") << u" zhang@example.com"_s << false;
    QTest::newRow("domain label starts with hyphen") << u"zhang@-example.com"_s << false;
    QTest::newRow("empty domain label") << u"zhang@example..com"_s << false;
    QTest::newRow("chinese characters") << u"张三@example.com"_s << false;
    QTest::newRow("bad literal") << u"root@[999.1.1.1]"_s << false;
    // 65 letters put the local part one over the limit of 64.
    QTest::newRow("local part over 64") << QString(65, u'a') + u"@example.com"_s << false;
    QTest::newRow("comma separated list") << u"a@example.com,b@example.com"_s << false;
}

void TestMailList::addressCheck()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    const QString problem = mailAddressProblem(address);
    // An empty problem text means the address is good. The wording is not compared, so messages
    // can change without touching the table.
    QCOMPARE(problem.isEmpty(), valid);
}

void TestMailList::classMembership_data()
{
    // In topclass the levels are joined by {+} and the last level is the page's own name. In
    // classes a path is joined by / and alternatives by |, so 新闻{+}地方{+}北京 belongs to 新闻/地方.
    QTest::addColumn<QString>("topclass");
    QTest::addColumn<QString>("classes");
    QTest::addColumn<bool>("member");
    QTest::newRow("no classes: everything") << u"新闻{+}国内"_s << QString() << true;
    QTest::newRow("top category") << u"新闻{+}国内"_s << u"新闻"_s << true;
    QTest::newRow("sub category path") << u"新闻{+}地方{+}北京"_s << u"新闻/地方"_s << true;
    QTest::newRow("one of several") << u"政务{+}通知"_s << u"新闻|政务"_s << true;
    QTest::newRow("sibling category") << u"新闻{+}国内"_s << u"新闻/地方"_s << false;
    // 新闻网 begins with the characters of 新闻, so matching has to stop at a level boundary; a plain
    // string prefix test would wrongly accept it.
    QTest::newRow("name prefix is not a category") << u"新闻网{+}国内"_s << u"新闻"_s << false;
    QTest::newRow("the page's own name is no category") << u"新闻{+}国内"_s << u"新闻/国内"_s << false;
    // With a single level there is only the page's name and no category before it, so even an
    // identical class does not match.
    QTest::newRow("page at the root") << u"首页"_s << u"首页"_s << false;
}

void TestMailList::classMembership()
{
    QFETCH(QString, topclass);
    QFETCH(QString, classes);
    QFETCH(bool, member);
    // The classes go through the parser first, so a change to either the parsing or the matching
    // shows up here.
    QCOMPARE(rowInMailClasses(topclass, parseMailClasses(classes)), member);
}

void TestMailList::fileKeepsEveryCharacter()
{
    StationDir dir;
    const QString path = dir.configFile(u"maillist.xml"_s);
    // 𠀀 lies beyond the 16-bit range and takes two QChars, which the writer has to treat as one
    // character.
    const MailUsers users = {
        {u"张三"_s, u"zhang@example.com"_s, true, {u"新闻"_s, u"新闻/地方"_s}},
        // Characters outside GB2312 and XML's own specials survive the strict GB2312 writer.
        {u"李\"四\" & 𠀀 €"_s, u"li@example.com"_s, false, {}},
    };
    QVERIFY(writeMailList(path, users));
    // The raw text is checked as well as the round trip, because a reader and a writer sharing one
    // mistake would still agree with each other.
    const QString text = dir.readConfig(u"maillist.xml"_s);
    QVERIFY2(text.contains(u"encoding=\"GB2312\""_s), qPrintable(text));
    QVERIFY2(text.contains(u"<user name=\"张三\" mail=\"zhang@example.com\" enabled=\"1\" classes=\"新闻|新闻/地方\"/>"_s),
             qPrintable(text));
    XmlReadError error;
    QCOMPARE(readMailList(path, &error), users);
    QVERIFY(!error.isError());
}

void TestMailList::csvRoundTripAndRefusedLines()
{
    // The comma, the quotes and the line break inside the names force quoted fields, and one
    // record then spans two physical lines. The order of the categories must survive too.
    const MailUsers users = {
        {u"王, 五"_s, u"wang@example.com"_s, true, {u"新闻/地方"_s}},
        {u"赵\"六\"\n二行"_s, u"zhao@example.com"_s, false, {u"政务"_s, u"新闻"_s}},
    };
    const CsvImport back = mailUsersFromCsv(mailUsersToCsv(users));
    QCOMPARE(back.users, users);
    QVERIFY(back.problems.isEmpty());

    // The input begins with a UTF-8 byte order mark, which must not become part of the first
    // header name. An empty enabled field counts as true, 否 as false and "maybe" is refused;
    // spaces around category names and the slash are dropped.
    const QByteArray typed = "\xEF\xBB\xBFname,mail,enabled,classes\n"
                             "甲,jia@example.com,,\n"
                             "乙,not-an-address,1,新闻\n"
                             "丙,bing@example.com,maybe,\n"
                             "丁,ding@example.com,否, 新闻 / 地方 |政务\n";
    const CsvImport imported = mailUsersFromCsv(typed);
    QCOMPARE(imported.users, (MailUsers{{u"甲"_s, u"jia@example.com"_s, true, {}},
                                        {u"丁"_s, u"ding@example.com"_s, false, {u"新闻/地方"_s, u"政务"_s}}}));
    QCOMPARE(imported.problems.size(), 2);
    QVERIFY2(imported.problems.at(0).startsWith(u"第 3 行"_s), qPrintable(imported.problems.at(0)));
    QVERIFY2(imported.problems.at(1).startsWith(u"第 4 行"_s), qPrintable(imported.problems.at(1)));
}

void TestMailList::windowAddsEditsImportsAndExports()
{
    StationDir dir;
    dir.writeDefaults();
    // Starts from an empty list, so the counts below include just what this test adds.
    dir.writeConfig(u"maillist.xml"_s, u"<config></config>"_s);
    FakePrompts prompts;
    FakeFiles files;
    AddressBookWindow window(ConfigDir(dir.programDir()), prompts, files);

    // A wrong address is refused with its reason and the dialog stays open; a good one is stored.
    prompts.onDialog = [&](QDialog &dialog) {
        // The cast is unchecked and holds only while the step opens a MailUserDialog. A step that
        // shows another dialog needs its own hook.
        auto &user = static_cast<MailUserDialog &>(dialog);
        user.nameEdit()->setText(u"张三"_s);
        user.mailEdit()->setText(u"zhang@@example.com"_s);
        user.accept();
        if (user.result() == QDialog::Accepted)
            return int(QDialog::Accepted);
        user.mailEdit()->setText(u"zhang@example.com"_s);
        // The categories of the monitor tree are offered; tick 新闻/地方.
        QTreeWidgetItem *news = user.classTree()->topLevelItem(0);
        // The lambda returns an int, and QVERIFY by default leaves with a bare return, so a
        // missing category rejects the dialog instead. The comparison of the stored list then
        // fails.
        if (!news || news->text(0) != u"新闻"_s || news->childCount() != 1)
            return int(QDialog::Rejected);
        news->child(0)->setCheckState(0, Qt::Checked);
        user.accept();
        return user.result();
    };
    window.addUser();
    QCOMPARE(prompts.messages.size(), 1);
    QVERIFY2(prompts.messages.front().contains(u"邮件地址不正确"_s), qPrintable(prompts.messages.front()));
    const MailUser zhang{u"张三"_s, u"zhang@example.com"_s, true, {u"新闻/地方"_s}};
    QCOMPARE(readMailList(dir.configFile(u"maillist.xml"_s)), MailUsers{zhang});
    QCOMPARE(window.table()->rowCount(), 1);

    // Import: a known address is updated, not listed twice; a bad line is named.
    QFile csv(dir.programDir() + u"in.csv"_s);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("name,mail,enabled,classes\nZhang,ZHANG@example.com,0,\n李四,li@example.com,1,空类\n坏,bad,1,\n");
    // Closing flushes the text to disk before the import opens the same file.
    csv.close();
    files.openPath = csv.fileName();
    prompts.messages.clear();
    window.importCsv();
    // The address matches regardless of case, and the imported line replaces the whole entry in
    // its old place: name, spelling, enabled flag and categories, which become empty.
    const MailUsers expected = {{u"Zhang"_s, u"ZHANG@example.com"_s, false, {}},
                                {u"李四"_s, u"li@example.com"_s, true, {u"空类"_s}}};
    QCOMPARE(readMailList(dir.configFile(u"maillist.xml"_s)), expected);
    // value(0) gives an empty string when there is no message, so the check fails cleanly instead
    // of reading past the end.
    QVERIFY2(prompts.messages.value(0).contains(u"第 4 行"_s), qPrintable(prompts.messages.value(0)));
    saveScreenshot(window, u"AddressBookWindow"_s);

    // Edit keeps the others; delete asks first.
    prompts.onDialog = [](QDialog &dialog) {
        auto &user = static_cast<MailUserDialog &>(dialog);
        // The import switched this user off, so ticking the box makes a change that the file can
        // show.
        user.enabledBox()->setChecked(true);
        user.accept();
        return user.result();
    };
    window.editUser(0);
    QCOMPARE(readMailList(dir.configFile(u"maillist.xml"_s)).at(0).enabled, true);
    window.table()->selectRow(1);
    // The first answer declines, so both users must remain; only the second round, answered with
    // true, removes one.
    prompts.answers = {false};
    window.deleteUsers();
    QCOMPARE(readMailList(dir.configFile(u"maillist.xml"_s)).size(), 2);
    window.table()->selectRow(1);
    prompts.answers = {true};
    window.deleteUsers();
    QCOMPARE(readMailList(dir.configFile(u"maillist.xml"_s)).size(), 1);

    files.savePath = dir.programDir() + u"out.csv"_s;
    window.exportCsv();
    QFile out(files.savePath);
    QVERIFY(out.open(QIODevice::ReadOnly));
    // The export is parsed again and compared with the window's own list, so it has to reflect the
    // edit and the deletion above.
    QCOMPARE(mailUsersFromCsv(out.readAll()).users, window.users());
}

void TestMailList::unreadableFileIsNeverReplaced()
{
    StationDir dir;
    dir.writeDefaults();
    // The bare ampersand and the unclosed user element make this malformed XML, so no list can be
    // read from it.
    dir.writeConfig(u"maillist.xml"_s, u"<config><user name=\"甲\" mail=\"a@example.com\" & </config>"_s);
    const QString before = dir.readConfig(u"maillist.xml"_s);
    FakePrompts prompts;
    FakeFiles files;
    AddressBookWindow window(ConfigDir(dir.programDir()), prompts, files);
    QVERIFY(!prompts.messages.isEmpty());
    prompts.onDialog = [](QDialog &dialog) {
        auto &user = static_cast<MailUserDialog &>(dialog);
        // This address passes the check, so it is not a wrong address that keeps the file from
        // being written.
        user.mailEdit()->setText(u"b@example.com"_s);
        user.accept();
        return user.result();
    };
    window.addUser();
    // Saving the one new user would wipe out the entry for 甲, which can still be recovered by hand
    // while the text is unchanged.
    QCOMPARE(dir.readConfig(u"maillist.xml"_s), before);
}

// Creates the application object that the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestMailList)
#include "tst_maillist.moc"
