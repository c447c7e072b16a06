/*
 * Runs CDbSetupDlg on a station directory made anew for each row and checks the two configuration
 * files it writes, the prompts it raises and whether it closes. Each test writes its starting
 * files before openDialog(), because the dialog fills its boxes from them. applyAndWait() then
 * presses the apply button and waits until the connection tests have ended. Where the database is
 * fake, its opens flag decides the outcome; two tests use a real store backend built on the same
 * configuration directory.
 */
#include "tests/store/storefixture.h"
#include "gui/settings/cdbsetupdlg.h"
#include "guifixture.h"
#include "settingsfixture.h"
#include "core/config/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// The tests compare the whole list of prompts in order, so the wording and the number of these
// messages both count.
const QString kTestFailed = u"请检查数据库是否正常并检查账号密码是否正确！"_s;
const QString kWriteFailed = u"保存配置文件失败，请重试！"_s;
const QString kConnected = u"数据库链接成功！"_s;

// Reads one element back by attribute name, so the order in the file does not matter. An absent
// attribute and an empty one both read as an empty string through value().
QHash<QString, QString> attributesOf(const QString &path, const QString &root, const QString &element)
{
    QHash<QString, QString> out;
    SettingsFile file(path, root);
    for (const auto &[name, value] : file.next(element).attributes())
        out.insert(name, value);
    return out;
}

} // namespace

class TestDatabaseDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<StationDir> m_station;
    FakePrompts m_prompts;
    FakeDatabase m_fakeDatabase;
    // Built from m_fakeDatabase and so declared after it: members are initialised in the order of
    // their declaration. Setting opens on m_fakeDatabase later is what steers the tests.
    std::unique_ptr<ArticleService> m_fakeArticles = fakeArticleService(m_fakeDatabase);
    FakeFileChooser m_chooser;

    // Made anew at each call, because init() replaces m_station and a kept object would still name
    // the previous row's directory.
    ConfigDir configDir() const { return ConfigDir(m_station->programDir()); }
    // Each protector made here uses the same key file, so the test can read a password the dialog
    // has sealed. The path is appended directly, so programDir() has to end in a slash.
    PasswordProtector protector() const { return PasswordProtector(m_station->programDir() + u"key/user.key"_s); }

    std::unique_ptr<CDbSetupDlg> openDialog(ArticleService &database)
    {
        auto dialog = std::make_unique<CDbSetupDlg>(configDir(), protector(), m_prompts, database, m_chooser);
        // The tests read isVisible(), which would be false for a dialog that was never shown.
        dialog->show();
        return dialog;
    }

    // The text is put into the database element as it stands, so the caller must pass well-formed
    // attributes with any special characters already escaped.
    void writeGlobal(const QString &databaseAttributes)
    {
        m_station->writeConfig(u"global.xml"_s, u"<config><global show_result=\"true\"/><database "_s + databaseAttributes
                                                    + u"/><getimg get=\"false\"/><usekeyword value=\"false\"/></config>"_s);
    }
    void writeSendMail() { m_station->writeConfig(u"SendMail.xml"_s, u"<root><connect ip=\"\" username=\"\" password=\"\" database=\"\"/></root>"_s); }

    // Presses 应用 and waits for its tests to end; checks on the way that the dialog shows it is
    // testing and holds its buttons meanwhile.
    void applyAndWait(CDbSetupDlg &dialog)
    {
        // Set up before the click, so that a signal sent during the click is caught too.
        QSignalSpy finished(&dialog, &CDbSetupDlg::applyFinished);
        QTest::mouseClick(control<QPushButton>(dialog, u"1"_s), Qt::LeftButton);
        // If the tests ended within the click there is no testing state left to check, and wait()
        // would time out, since it wakes only for a further signal.
        if (finished.isEmpty()) {
            QVERIFY(dialog.isTesting());
            QVERIFY(control<QLabel>(dialog, u"testState"_s)->isVisible());
            QVERIFY(!control<QPushButton>(dialog, u"1"_s)->isEnabled());
            QVERIFY(!control<QPushButton>(dialog, u"1001"_s)->isEnabled());
            dialog.reject(); // waits for the test too
            // The rows that expect an open dialog at the end also show that this reject() was
            // dropped and not merely put off.
            QVERIFY(dialog.isVisible());
            QVERIFY(finished.wait(20000));
        }
        QVERIFY(!dialog.isTesting());
    }

private slots:
    void init()
    {
        m_station = std::make_unique<StationDir>();
        m_prompts = FakePrompts();
        m_chooser = FakeFileChooser();
        // An earlier row may have left this false.
        m_fakeDatabase.opens = true;
    }

    void opensWithTheStoredKind_data()
    {
        QTest::addColumn<QString>("selectdb");
        QTest::addColumn<QString>("checked"); // objectName of the selected kind, empty for none
        QTest::newRow("SQL Server") << u"mssql"_s << u"1012"_s;
        QTest::newRow("PostgreSQL") << u"pgsql"_s << u"pgsql"_s;
        QTest::newRow("embedded") << u"access"_s << u"1013"_s;
        // The stored kind is matched exactly: ACCESS in capitals is not access and selects
        // nothing, just as an empty value does.
        QTest::newRow("unknown") << u"ACCESS"_s << QString();
        QTest::newRow("none") << QString() << QString();
    }
    void opensWithTheStoredKind()
    {
        QFETCH(QString, selectdb);
        QFETCH(QString, checked);
        writeGlobal(u"server=\"h:5433\" dbname=\"库\" username=\"u\" password=\"pw\" selectdb=\""_s + selectdb
                    + u"\" accserver=\"data/s.db\""_s);
        auto dialog = openDialog(*m_fakeArticles);
        QCOMPARE(dialog->windowTitle(), u"数据库设置"_s);
        for (const QString &kind : {u"1012"_s, u"pgsql"_s, u"1013"_s})
            QCOMPARE(control<QRadioButton>(*dialog, kind)->isChecked(), kind == checked);
        // Without a recognised kind the boxes stay empty although the attributes are in the file.
        // With one, all of them are filled, so the embedded kind shows the server values too.
        const bool filled = !checked.isEmpty();
        QCOMPARE(control<QLineEdit>(*dialog, u"1084"_s)->text(), filled ? u"h:5433"_s : QString());
        QCOMPARE(control<QLineEdit>(*dialog, u"1085"_s)->text(), filled ? u"u"_s : QString());
        QCOMPARE(control<QLineEdit>(*dialog, u"1087"_s)->text(), filled ? u"库"_s : QString());
        QCOMPARE(control<QLineEdit>(*dialog, u"1112"_s)->text(), filled ? u"data/s.db"_s : QString());
        auto *password = control<QLineEdit>(*dialog, u"1086"_s);
        QCOMPARE(password->text(), QString()); // never shown in clear
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The placeholder is the only sign in the box that a password is stored.
        QCOMPARE(password->placeholderText().isEmpty(), !filled);
        QVERIFY(!control<QLabel>(*dialog, u"testState"_s)->isVisible());
    }

    void applyWritesThenTestsAfterEachFile_data()
    {
        QTest::addColumn<QString>("kind"); // the kind selected, empty for none
        QTest::addColumn<bool>("globalExists");
        QTest::addColumn<bool>("sendMailExists");
        QTest::addColumn<bool>("opens");
        // Messages follow the order of the work: write global.xml, test, write SendMail.xml, test.
        // A failed write gives kWriteFailed and skips the test after it, a failing test reports
        // each time, and success is announced only after the second file. With global.xml missing
        // and a failing database that makes kWriteFailed, then kTestFailed.
        QTest::addColumn<QStringList>("messages");
        // One successful test is enough to close the dialog, even if a file could not be written.
        QTest::addColumn<bool>("closed");
        QTest::newRow("server, working") << u"1012"_s << true << true << true << QStringList{kConnected} << true;
        QTest::newRow("server, failing: reported twice")
            << u"pgsql"_s << true << true << false << QStringList{kTestFailed, kTestFailed} << false;
        QTest::newRow("embedded, failing") << u"1013"_s << true << true << false << QStringList{kTestFailed, kTestFailed} << false;
        QTest::newRow("global.xml missing, failing")
            << u"1012"_s << false << true << false << QStringList{kWriteFailed, kTestFailed} << false;
        QTest::newRow("global.xml missing, working")
            << u"1012"_s << false << true << true << QStringList{kWriteFailed, kConnected} << true;
        // The first test succeeded and marked the dialog to close.
        QTest::newRow("SendMail.xml missing, working") << u"pgsql"_s << true << false << true << QStringList{kWriteFailed} << true;
        QTest::newRow("SendMail.xml missing, failing")
            << u"pgsql"_s << true << false << false << QStringList{kTestFailed, kWriteFailed} << false;
        // Having no kind selected is not an error: selectdb is stored empty, the other attributes
        // stay, and the test still decides whether the dialog closes.
        QTest::newRow("no kind, working") << QString() << true << true << true << QStringList{kConnected} << true;
    }
    void applyWritesThenTestsAfterEachFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, globalExists);
        QFETCH(bool, sendMailExists);
        QFETCH(bool, opens);
        QFETCH(QStringList, messages);
        QFETCH(bool, closed);
        // A file left out is what makes its write fail. The old values differ from those typed
        // below, so the checks can tell an overwritten attribute from a kept one.
        if (globalExists)
            writeGlobal(u"server=\"old\" dbname=\"olddb\" username=\"olduser\" password=\"\" selectdb=\"\" accserver=\"old.db\""_s);
        if (sendMailExists)
            writeSendMail();
        m_fakeDatabase.opens = opens;
        auto dialog = openDialog(*m_fakeArticles);
        QSignalSpy ready(dialog.get(), &CDbSetupDlg::databaseReady);
        if (!kind.isEmpty())
            control<QRadioButton>(*dialog, kind)->setChecked(true);
        // Semicolon, equals sign and both kinds of quote have a meaning in connection strings or
        // XML, so these values show that they are stored and read back exactly.
        typeInto(*dialog, u"1084"_s, u"srv;x=1"_s);
        typeInto(*dialog, u"1085"_s, u"用户"_s);
        typeInto(*dialog, u"1086"_s, u"p;w'\""_s);
        typeInto(*dialog, u"1087"_s, u"库"_s);
        typeInto(*dialog, u"1112"_s, u"data/new.db"_s);
        applyAndWait(*dialog);

        QCOMPARE(m_prompts.messages, messages);
        QCOMPARE(dialog->isVisible(), !closed);
        if (closed)
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The signal follows a successful test and does not depend on both files being written.
        // Only its presence is checked, since two tests may run in one apply.
        QCOMPARE(!ready.isEmpty(), opens);
        // The values typed stay after a failure.
        QCOMPARE(control<QLineEdit>(*dialog, u"1084"_s)->text(), u"srv;x=1"_s);

        if (globalExists) {
            const QHash<QString, QString> stored = attributesOf(m_station->configFile(u"global.xml"_s), u"config"_s, u"database"_s);
            // The kind decides which attributes are overwritten: 1012 and pgsql write server,
            // username, dbname and password, 1013 writes accserver, and no kind writes selectdb
            // alone.
            const bool server = kind == u"1012" || kind == u"pgsql";
            const QString selectdb = kind == u"1012" ? u"mssql"_s : kind == u"pgsql" ? u"pgsql"_s : kind.isEmpty() ? QString() : u"access"_s;
            QCOMPARE(stored.value(u"selectdb"_s), selectdb);
            QCOMPARE(stored.value(u"server"_s), server ? u"srv;x=1"_s : u"old"_s);
            QCOMPARE(stored.value(u"username"_s), server ? u"用户"_s : u"olduser"_s);
            QCOMPARE(stored.value(u"dbname"_s), server ? u"库"_s : u"olddb"_s);
            QCOMPARE(stored.value(u"accserver"_s), kind == u"1013" ? u"data/new.db"_s : u"old.db"_s);
            if (server) {
                QVERIFY(PasswordProtector::isProtected(stored.value(u"password"_s)));
                // The stored text is in its protected form, so it is compared after unprotect().
                QCOMPARE(protector().unprotect(stored.value(u"password"_s)), u"p;w'\""_s);
            }
        }
        if (sendMailExists) {
            // The mail helper reads plain values.
            const QHash<QString, QString> mirror = attributesOf(m_station->configFile(u"SendMail.xml"_s), u"root"_s, u"connect"_s);
            // The mirror takes the four server boxes whatever the kind, even for 1013, where
            // global.xml keeps its old server values. Comparing the whole hash also rules out
            // further attributes.
            QCOMPARE(mirror, (QHash<QString, QString>{{u"ip"_s, u"srv;x=1"_s}, {u"username"_s, u"用户"_s},
                                                      {u"password"_s, u"p;w'\""_s}, {u"database"_s, u"库"_s}}));
        }
    }

    // The password box opens empty even when a password is stored, so an empty box has to mean
    // unchanged and not cleared.
    void anUntouchedPasswordKeepsTheStoredOne()
    {
        writeGlobal(u"server=\"s\" dbname=\"d\" username=\"u\" password=\""_s + protector().protect(u"旧密码"_s)
                    + u"\" selectdb=\"pgsql\" accserver=\"\""_s);
        const QString sealed = attributesOf(m_station->configFile(u"global.xml"_s), u"config"_s, u"database"_s).value(u"password"_s);
        writeSendMail();
        auto dialog = openDialog(*m_fakeArticles);
        typeInto(*dialog, u"1084"_s, u"s2"_s);
        applyAndWait(*dialog);
        QCOMPARE(m_prompts.messages, QStringList{kConnected});
        // Compared in its protected form: the stored text must come through the rewrite of
        // global.xml character for character.
        QCOMPARE(attributesOf(m_station->configFile(u"global.xml"_s), u"config"_s, u"database"_s).value(u"password"_s), sealed);
        // The mirror holds plain text, so the stored password has to be unprotected for it
        // although nobody typed it.
        QCOMPARE(attributesOf(m_station->configFile(u"SendMail.xml"_s), u"root"_s, u"connect"_s).value(u"password"_s), u"旧密码"_s);
    }

    void postgreSqlTestConnectionAgainstTheRealServer_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::newRow("right password") << true;
        QTest::newRow("wrong password") << false;
    }
    void postgreSqlTestConnectionAgainstTheRealServer()
    {
        QFETCH(bool, rightPassword);
        const QHash<QString, QString> server = tarvic::test::pgsqlTestServer();
        // With no test server configured the rows are skipped and do not count as failures.
        if (server.isEmpty())
            QSKIP(tarvic::test::kPgsqlSkip);
        // Starts from the embedded kind, so that finding pgsql at the end proves the change was
        // written.
        writeGlobal(u"selectdb=\"access\" accserver=\"data/station.db\""_s);
        writeSendMail();
        ArticleService database(ArticleService::storeBackend(configDir(), protector()));
        auto dialog = openDialog(database);
        control<QRadioButton>(*dialog, u"pgsql"_s)->setChecked(true);
        // Host and port share one box, joined by a colon; 5432 is used when the server settings
        // give no port.
        typeInto(*dialog, u"1084"_s, server.value(u"host"_s) + u':' + server.value(u"port"_s, u"5432"_s));
        typeInto(*dialog, u"1085"_s, server.value(u"user"_s));
        typeInto(*dialog, u"1086"_s, rightPassword ? server.value(u"password"_s) : u"not-the-password"_s);
        typeInto(*dialog, u"1087"_s, server.value(u"dbname"_s));
        applyAndWait(*dialog);
        const QStringList expected = rightPassword ? QStringList{kConnected} : QStringList{kTestFailed, kTestFailed};
        QCOMPARE(m_prompts.messages, expected);
        QCOMPARE(dialog->isVisible(), !rightPassword);
        // The settings are written before they are tested, so pgsql is stored even when the
        // password is wrong and the dialog stays open.
        QCOMPARE(readDatabaseSettings(m_station->configFile(u"global.xml"_s), protector()).selectdb, u"pgsql"_s);
    }

    void theEmbeddedDatabaseIsChosenByFile()
    {
        writeGlobal(u"server=\"s\" dbname=\"d\" username=\"u\" password=\"\" selectdb=\"mssql\" accserver=\"\""_s);
        writeSendMail();
        ArticleService database(ArticleService::storeBackend(configDir(), protector()));
        auto dialog = openDialog(database);

        // Cancelled: nothing changes.
        QTest::mouseClick(control<QPushButton>(*dialog, u"chooseFile"_s), Qt::LeftButton);
        // The chooser's answer is still empty here, which stands for a cancelled choice, so the
        // kind from the file stays selected.
        QVERIFY(control<QRadioButton>(*dialog, u"1012"_s)->isChecked());
        QCOMPARE(control<QLineEdit>(*dialog, u"1112"_s)->text(), QString());

        // A new file inside the program directory is kept relative to it.
        m_chooser.answer = m_station->programDir() + u"data/新库.db"_s;
        QTest::mouseClick(control<QPushButton>(*dialog, u"chooseFile"_s), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(*dialog, u"1112"_s)->text(), u"data/新库.db"_s);
        // Choosing a file also selects the embedded kind, without a click on its button.
        QVERIFY(control<QRadioButton>(*dialog, u"1013"_s)->isChecked());
        applyAndWait(*dialog);
        QCOMPARE(m_prompts.messages, QStringList{kConnected});
        QVERIFY(QFile::exists(m_station->programDir() + u"data/新库.db"_s)); // made at the first connection
        const DatabaseSettings stored = readDatabaseSettings(m_station->configFile(u"global.xml"_s), protector());
        QCOMPARE(stored.selectdb, u"access"_s);
        QCOMPARE(stored.accserver, u"data/新库.db"_s);
        QCOMPARE(stored.server, u"s"_s); // the server values stay for a later change back

        // One outside it keeps its full path.
        QTemporaryDir elsewhere;
        // The first dialog closed after its successful test, so the outside path is tried in a new
        // one.
        auto second = openDialog(database);
        m_chooser.answer = elsewhere.filePath(u"x.db"_s);
        QTest::mouseClick(control<QPushButton>(*second, u"chooseFile"_s), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(*second, u"1112"_s)->text(), elsewhere.filePath(u"x.db"_s));
    }
};

QTEST_MAIN(TestDatabaseDialog)
#include "tst_databasedialog.moc"
