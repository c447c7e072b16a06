/*
 * Checks how settings are read from XML files and written back, and how the database password is
 * sealed with a key file. A test writes a small file into a temporary folder, calls the readers or
 * writers on it, and looks at the result through the same readers or, for the raw attribute,
 * through SettingsFile. The folder lasts for the whole run: global.xml is overwritten by the next
 * test that needs it, while a key made there stays for later tests. Tests that expose, remove or
 * damage a key therefore use a folder of their own.
 */
#include "core/config/appsettings.h"
#include "configfixture.h"
#include "core/config/passwordprotector.h"
#include "core/config/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

class TestAppSettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        testing::writeBytes(path, bytes);
        return path;
    }

    // Takes the body as raw bytes, not Unicode text, so a test can also place bytes that are not
    // valid GBK in the file.
    QString globalXml(const QByteArray &body) { return writeFile(u"global.xml"_s, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config>" + body + "</config>"); }
    // Builds a new object on the same key file at each call, so a password sealed through one must
    // open through another with nothing but the file in common.
    PasswordProtector protector() { return PasswordProtector(m_dir.filePath(u"key/user.key"_s)); }

private slots:
    // The comparison is exact and case-sensitive: TRUE and yes both count as off.
    void switchesAreOnOnlyForExactTrue_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("TRUE") << QByteArray("TRUE") << false;
        QTest::newRow("yes") << QByteArray("yes") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }
    void switchesAreOnOnlyForExactTrue()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, on);
        // Both switches get the same value, so one row checks the two of them.
        const QString path = globalXml("<global show_result=\"" + value + "\"/><usekeyword value=\"" + value + "\"/>");
        const CrawlSwitches switches = readCrawlSwitches(path);
        QCOMPARE(switches.showResult, on);
        QCOMPARE(switches.useKeyword, on);
    }

    // readCrawlSwitches() takes usekeyword into account only when it follows global. Here it
    // stands before it and reads as off although its value is true, while readUseKeyword() finds
    // it in either place.
    void usekeywordBeforeGlobalIsNotSeenByTheStatusTick()
    {
        const QString path = globalXml("<usekeyword value=\"true\"/><global show_result=\"true\"/>");
        QCOMPARE(readCrawlSwitches(path).useKeyword, false);
        QCOMPARE(readUseKeyword(path), true);
    }

    // A database element ahead of global is passed over in both directions: its server reads as
    // empty, and a changed server is not written to it. The write still succeeds and stores the
    // switch in global.
    void databaseBeforeGlobalIsNeitherShownNorStored()
    {
        const QString path = globalXml("<database server=\"old\" password=\"p\"/><global show_result=\"false\"/><getimg get=\"false\"/>");
        GeneralSettings settings = readGeneralSettings(path, protector());
        QCOMPARE(settings.server, QString());
        settings.server = u"new"_s;
        settings.showResult = true;
        QVERIFY(writeGeneralSettings(path, settings, protector()));
        SettingsFile file(path);
        QCOMPARE(file.next(u"database").attribute(u"server"), u"old"_s);
        QCOMPARE(file.next(u"global").attribute(u"show_result"), u"true"_s);
    }

    void passwordIsStoredProtectedAndPlainValuesStillRead()
    {
        const QString path = globalXml("<global/><database server=\"s\" password=\"plain;pw\" selectdb=\"mssql\"/>");
        // A value that is not in the sealed form is returned as it stands, so files with a typed
        // password keep working.
        QCOMPARE(readDatabaseSettings(path, protector()).password, u"plain;pw"_s);

        DatabaseSettings settings = readDatabaseSettings(path, protector());
        settings.password = u"新密码'\";"_s;
        QVERIFY(writeDatabaseSettings(path, settings, protector()));
        // Looks at the raw attribute, because readDatabaseSettings() would open the password and
        // hide how it is stored.
        const QString stored = SettingsFile(path).next(u"database").attribute(u"password");
        QVERIFY(PasswordProtector::isProtected(stored));
        QVERIFY(!stored.contains(u"新密码"));
        QCOMPARE(readDatabaseSettings(path, protector()).password, u"新密码'\";"_s);

        // Another user's key cannot open it.
        PasswordProtector stranger(m_dir.filePath(u"other/user.key"_s));
        QCOMPARE(readDatabaseSettings(path, stranger).password, QString());
        QVERIFY(!QFile::exists(stranger.keyFile())); // reading never makes a key
        // Neither group nor others may read the new key file; a key with either of these bits set
        // is refused, as aKeyFileOthersMayReadIsRefused() shows.
        QCOMPARE(QFile::permissions(protector().keyFile()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    void anUntouchedPasswordKeepsTheStoredOne_data()
    {
        QTest::addColumn<bool>("general"); // which writer: the settings dialog's or the database dialog's
        QTest::newRow("settings dialog") << true;
        QTest::newRow("database dialog") << false;
    }
    void anUntouchedPasswordKeepsTheStoredOne()
    {
        QFETCH(bool, general);
        // Neither branch fills in a password. keepStoredPassword tells the writer to leave the
        // empty field aside and carry over what the file holds; otherwise the empty value would be
        // stored.
        auto write = [&](const QString &path, const PasswordProtector &with) {
            if (general) {
                GeneralSettings settings;
                settings.server = u"s2"_s;
                settings.keepStoredPassword = true;
                return writeGeneralSettings(path, settings, with);
            }
            DatabaseSettings settings;
            settings.server = u"s2"_s;
            // The kind matters: with access, writeDatabaseSettings() leaves the server alone, and
            // the check for s2 below would fail.
            settings.selectdb = u"mssql"_s;
            settings.keepStoredPassword = true;
            return writeDatabaseSettings(path, settings, with);
        };
        // A password stored in clear by hand is sealed, and still opens to the same text.
        const QString path = globalXml("<global/><database server=\"s\" password=\"hand;made\"/><getimg/>");
        QVERIFY(write(path, protector()));
        const QString sealed = SettingsFile(path).next(u"database").attribute(u"password");
        QVERIFY(PasswordProtector::isProtected(sealed));
        QCOMPARE(readDatabaseSettings(path, protector()).password, u"hand;made"_s);
        QCOMPARE(readDatabaseSettings(path, protector()).server, u"s2"_s);
        // A sealed one stays exactly as it was, even for a user whose key cannot open it.
        PasswordProtector stranger(m_dir.filePath(u"other/user.key"_s));
        // This must succeed without the right key, so the writer has to pass a sealed value on
        // without opening it.
        QVERIFY(write(path, stranger));
        QCOMPARE(SettingsFile(path).next(u"database").attribute(u"password"), sealed);
        QCOMPARE(readDatabaseSettings(path, protector()).password, u"hand;made"_s);
    }

    void aPlainPasswordIsSealedAtStartUp_data()
    {
        QTest::addColumn<QByteArray>("database");
        QTest::addColumn<int>("outcome");
        // The XML escape stands for hand&typed, and it is this decoded text that must be sealed
        // and read back.
        QTest::newRow("plain") << QByteArray("<database server=\"s\" password=\"hand&amp;typed\" selectdb=\"pgsql\"/>")
                               << int(PasswordSealing::Sealed);
        QTest::newRow("empty") << QByteArray("<database server=\"s\" password=\"\" selectdb=\"pgsql\"/>")
                               << int(PasswordSealing::NothingToSeal);
        QTest::newRow("no database element") << QByteArray("<getimg/>") << int(PasswordSealing::NothingToSeal);
    }
    void aPlainPasswordIsSealedAtStartUp()
    {
        QFETCH(QByteArray, database);
        QFETCH(int, outcome);
        const QString path = globalXml("<global show_result=\"true\"/>" + database);
        // Taken before sealing, this is the text that the reader must still return afterwards,
        // whether or not anything was sealed.
        const QString plainBefore = readDatabaseSettings(path, protector()).password;
        QCOMPARE(int(sealPlainPassword(path, protector())), outcome);
        const QString stored = SettingsFile(path).next(u"database").attribute(u"password");
        // Without a database element the attribute lookup gives an empty text, which does not
        // count as protected.
        QCOMPARE(PasswordProtector::isProtected(stored), outcome == int(PasswordSealing::Sealed));
        QCOMPARE(readDatabaseSettings(path, protector()).password, plainBefore);
        QCOMPARE(readCrawlSwitches(path).showResult, true); // the rest of the file is kept
        // Sealed once: the next start leaves the file alone.
        const QByteArray after = testing::readBytes(path);
        QCOMPARE(int(sealPlainPassword(path, protector())), int(PasswordSealing::NothingToSeal));
        // Comparing bytes shows that nothing in the file changed, not merely that the password
        // still opens.
        QCOMPARE(testing::readBytes(path), after);
    }

    // An exposed key is used in neither direction: unprotect() and protect() both return an empty
    // string. Either read bit alone is enough, so the loop tries them one at a time.
    void aKeyFileOthersMayReadIsRefused()
    {
        QTemporaryDir dir;
        const PasswordProtector own(dir.filePath(u"key/user.key"_s));
        const QString sealed = own.protect(u"secret"_s);
        QVERIFY(PasswordProtector::isProtected(sealed));
        QVERIFY(!own.keyFileIsExposed());
        for (const QFileDevice::Permission exposing : {QFileDevice::ReadOther, QFileDevice::ReadGroup}) {
            // setPermissions() replaces the whole set, so the second pass tests group access
            // without the bit for others left over from the first.
            QVERIFY(QFile::setPermissions(own.keyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | exposing));
            QVERIFY(own.keyFileIsExposed());
            QCOMPARE(own.unprotect(sealed), QString());
            QCOMPARE(own.protect(u"secret"_s), QString());
        }
        const QString path = globalXml("<global/><database password=\"typed\" selectdb=\"pgsql\"/>");
        const QByteArray before = testing::readBytes(path);
        // protect() has nothing to give back, so sealing must report failure and leave the typed
        // password in place instead of overwriting it with an empty one.
        QCOMPARE(int(sealPlainPassword(path, own)), int(PasswordSealing::Failed));
        QCOMPARE(testing::readBytes(path), before);
        // Made private again, the same key works.
        QVERIFY(QFile::setPermissions(own.keyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(own.unprotect(sealed), u"secret"_s);
    }

    void aPasswordThatCannotBeProtectedStoresNothing()
    {
        // The key's folder cannot be made: a file stands in its place.
        testing::writeBytes(m_dir.filePath(u"blocked"_s), "x");
        // A path that leads through a regular file fails for root too, which a folder without
        // write permission would not.
        const PasswordProtector blocked(m_dir.filePath(u"blocked/user.key"_s));
        const QString path = globalXml("<global/><database server=\"s\" password=\"old\" selectdb=\"mssql\"/><getimg/>");
        const QByteArray before = testing::readBytes(path);
        // Reading goes through the working protector, so only the writes below meet the blocked
        // one.
        DatabaseSettings database = readDatabaseSettings(path, protector());
        database.password = u"新密码"_s;
        // Sealing has to fail before the file is touched; otherwise the old password or the other
        // fields could be lost.
        QVERIFY(!writeDatabaseSettings(path, database, blocked));
        GeneralSettings general = readGeneralSettings(path, protector());
        general.password = u"新密码"_s;
        QVERIFY(!writeGeneralSettings(path, general, blocked));
        QCOMPARE(testing::readBytes(path), before);
        // An empty password needs no key.
        general.password.clear();
        QVERIFY(writeGeneralSettings(path, general, blocked));
        QCOMPARE(readGeneralSettings(path, protector()).password, QString());
    }

    // Three states of the key file, each with the words that must appear in the message. The state
    // is applied in the test after the password has been sealed with the original key.
    void aSealedPasswordThatCannotBeOpenedSaysWhy_data()
    {
        QTest::addColumn<QString>("keyState");
        QTest::addColumn<QString>("reason");
        QTest::newRow("key missing") << u"missing"_s << u"is missing"_s;
        QTest::newRow("another key") << u"other"_s << u"does not open"_s;
        QTest::newRow("key cut short") << u"short"_s << u"is damaged"_s;
    }
    void aSealedPasswordThatCannotBeOpenedSaysWhy()
    {
        QFETCH(QString, keyState);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const PasswordProtector own(dir.filePath(u"key/user.key"_s));
        const QString sealed = own.protect(u"secret"_s);
        QVERIFY(PasswordProtector::isProtected(sealed));
        // The sealed text is put in by hand; the check on the next line proves that it came
        // through toLatin1() and the XML intact.
        const QString path = globalXml("<global/><database password=\"" + sealed.toLatin1() + "\" selectdb=\"pgsql\"/>");
        QCOMPARE(sealedPasswordProblem(path, own), QString());
        // For the missing state this is all; the other two put a different file in its place.
        QVERIFY(QFile::remove(own.keyFile()));
        // With no key file present protect() makes a new one, so the old sealed text meets a key
        // that is valid but not its own.
        if (keyState == u"other")
            QVERIFY(PasswordProtector::isProtected(own.protect(u"makes a new key"_s)));
        else if (keyState == u"short") {
            testing::writeBytes(own.keyFile(), "0123");
            // Private permissions make sure that the refusal comes from the key's length and not
            // from its being exposed.
            QVERIFY(QFile::setPermissions(own.keyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }

        QString why;
        QCOMPARE(own.unprotect(sealed, &why), QString());
        // The message must also name the key file, so the operator knows where to look.
        QVERIFY2(why.contains(reason) && why.contains(own.keyFile()), qPrintable(why));
        QCOMPARE(sealedPasswordProblem(path, own), why);
        // The variable still holds the last message, so this also checks that a successful call
        // clears it.
        QCOMPARE(own.unprotect(u"plain"_s, &why), u"plain"_s);
        QCOMPARE(why, QString());
    }

    // Bytes that are no GBK characters read as U+FFFD: sealing, or keeping the password through a
    // dialog, would store that text instead of the operator's password.
    void aPasswordNotReadExactlyIsNeitherSealedNorKept()
    {
        const QString path = globalXml("<global/>\n<database server=\"s\" password=\"pa\xFF\xFFss\" selectdb=\"pgsql\"/><getimg/>");
        const QByteArray before = testing::readBytes(path);
        QCOMPARE(SettingsFile(path).undecodableLine(), 3);
        QCOMPARE(int(sealPlainPassword(path, protector())), int(PasswordSealing::NotReadExactly));
        QCOMPARE(testing::readBytes(path), before);

        GeneralSettings general = readGeneralSettings(path, protector());
        general.keepStoredPassword = true;
        // The whole write is refused, not just the password, so the bytes of the file stay as they
        // were.
        QVERIFY(!writeGeneralSettings(path, general, protector()));
        DatabaseSettings database = readDatabaseSettings(path, protector());
        database.keepStoredPassword = true;
        QVERIFY(!writeDatabaseSettings(path, database, protector()));
        QCOMPARE(testing::readBytes(path), before);

        // A password typed again replaces it.
        general.keepStoredPassword = false;
        general.password = u"pass"_s;
        QVERIFY(writeGeneralSettings(path, general, protector()));
        QCOMPARE(readGeneralSettings(path, protector()).password, u"pass"_s);
        // The unreadable bytes went with the old password, and 0 means that no such line is left.
        QCOMPARE(SettingsFile(path).undecodableLine(), 0);
    }

    // For the embedded kind only selectdb and accserver are stored. The changed server and the
    // empty password in the settings must not reach the file, so the login of the server kind is
    // still there after a switch.
    void embeddedKindWritesOnlyItsLocation()
    {
        const QString path = globalXml("<global/><database server=\"s\" username=\"u\" password=\"p\" dbname=\"d\" selectdb=\"mssql\" accserver=\"\"/>");
        DatabaseSettings settings;
        settings.selectdb = u"access"_s;
        settings.accserver = u"data/station.db"_s;
        settings.server = u"changed"_s;
        QVERIFY(writeDatabaseSettings(path, settings, protector()));
        const DatabaseSettings back = readDatabaseSettings(path, protector());
        QCOMPARE(back.server, u"s"_s);
        QCOMPARE(back.password, u"p"_s);
        QCOMPARE(back.selectdb, u"access"_s);
        QCOMPARE(back.accserver, u"data/station.db"_s);
    }

    // switchAutoRunOn() sets the value of an existing auto element and leaves the check element
    // alone. Where auto is missing it reports failure and does not add one.
    void autoRunWatchdogStartChangesOnlyAuto()
    {
        const QString path = writeFile(u"auto.xml"_s,
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><auto value=\"false\"/><check value=\"true\"/></config>");
        QVERIFY(switchAutoRunOn(path));
        const AutoRunSettings settings = readAutoRun(path);
        QCOMPARE(settings.autoRun, true);
        QCOMPARE(settings.prompt, true);

        const QString noAuto = writeFile(u"auto2.xml"_s,
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><check value=\"true\"/></config>");
        QVERIFY(!switchAutoRunOn(noAuto));
        QVERIFY(SettingsFile(noAuto).next(u"auto").isNull());
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
