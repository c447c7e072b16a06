#include "appsettings.h"

#include "configlog.h"
#include "passwordprotector.h"
#include "settingsfile.h"

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

bool isOn(const XmlNode &element, QStringView attribute)
{
    return element.attribute(attribute) == u"true";
}

// The stored form of a password; nothing when a password could not be protected (no key could be
// read or made), so that the writer stores nothing instead of an empty password.
std::optional<QString> storedPassword(const PasswordProtector &protector, const QString &plain)
{
    QString stored = protector.protect(plain);
    if (stored.isEmpty() && !plain.isEmpty())
        return std::nullopt;
    return stored;
}

// What goes into the `password` attribute of `database`: the protected form of plain, or with
// keep the value already there, sealed when it stands there in clear. A sealed value stays as it
// is even when this user's key cannot open it.
// A password that holds bytes the file's code page has no character for was not read as the file
// has it: sealed, the damaged text would replace the operator's password for good.
bool isDamagedPassword(const SettingsFile &file, const QString &password)
{
    return file.undecodableLine() > 0 && password.contains(QChar::ReplacementCharacter);
}

std::optional<QString> passwordToStore(const PasswordProtector &protector, const SettingsFile &file,
                                       const XmlNode &database, const QString &plain, bool keep)
{
    if (!keep)
        return storedPassword(protector, plain);
    const QString current = database.attribute(u"password");
    if (PasswordProtector::isProtected(current))
        return current;
    if (isDamagedPassword(file, current)) {
        qCWarning(lcConfig) << "the database password in" << file.path()
                            << "holds bytes that are no GBK characters and is not rewritten; type it again";
        return std::nullopt;
    }
    return storedPassword(protector, current);
}

// The plain password; a sealed one that cannot be opened is logged with the reason, which the
// database driver's complaint about an empty password would not tell.
QString openedPassword(const PasswordProtector &protector, const QString &globalFile, const XmlNode &database)
{
    QString reason;
    QString plain = protector.unprotect(database.attribute(u"password"), &reason);
    // The embedded database takes no password.
    if (!reason.isEmpty() && database.attribute(u"selectdb") != u"access")
        qCWarning(lcConfig).noquote() << "the database password in" << globalFile << "cannot be opened:" << reason;
    return plain;
}

// Every writer of this file stores nothing when its file or element is missing: the element's
// setAttribute does nothing then, and save() refuses an unloaded file.
} // namespace

CrawlSwitches readCrawlSwitches(const QString &globalFile)
{
    SettingsFile file(globalFile);
    CrawlSwitches switches;
    switches.showResult = isOn(file.next(u"global"), u"show_result");
    switches.useKeyword = isOn(file.next(u"usekeyword"), u"value");
    return switches;
}

bool readUseKeyword(const QString &globalFile)
{
    SettingsFile file(globalFile);
    return isOn(file.next(u"usekeyword"), u"value");
}

QString readFeedbackAddress(const QString &globalFile)
{
    SettingsFile file(globalFile);
    return file.next(u"feedback").attribute(u"url").trimmed();
}

bool writeUseKeyword(const QString &globalFile, bool on)
{
    SettingsFile file(globalFile);
    file.next(u"usekeyword").setAttribute(u"value", switchText(on));
    return file.save();
}

DatabaseSettings readDatabaseSettings(const QString &globalFile, const PasswordProtector &protector)
{
    SettingsFile file(globalFile);
    const XmlNode database = file.next(u"database");
    DatabaseSettings settings;
    settings.server = database.attribute(u"server");
    settings.dbname = database.attribute(u"dbname");
    settings.username = database.attribute(u"username");
    settings.password = openedPassword(protector, globalFile, database);
    settings.selectdb = database.attribute(u"selectdb");
    settings.accserver = database.attribute(u"accserver");
    return settings;
}

PasswordSealing sealPlainPassword(const QString &globalFile, const PasswordProtector &protector)
{
    SettingsFile file(globalFile);
    XmlNode database = file.next(u"database");
    const QString stored = database.attribute(u"password");
    if (stored.isEmpty() || PasswordProtector::isProtected(stored))
        return PasswordSealing::NothingToSeal;
    if (isDamagedPassword(file, stored)) {
        qCWarning(lcConfig) << "the plain database password in" << globalFile
                            << "holds bytes that are no GBK characters (line" << file.undecodableLine()
                            << ") and is left as it is, unsealed";
        return PasswordSealing::NotReadExactly;
    }
    const QString sealed = protector.protect(stored);
    if (sealed.isEmpty()) {
        qCWarning(lcConfig) << "the plain database password in" << globalFile << "cannot be sealed: no usable key in"
                            << protector.keyFile();
        return PasswordSealing::Failed;
    }
    database.setAttribute(u"password", sealed);
    if (!file.save()) {
        qCWarning(lcConfig) << "the plain database password in" << globalFile << "cannot be sealed: the file cannot be written";
        return PasswordSealing::Failed;
    }
    return PasswordSealing::Sealed;
}

QString sealedPasswordProblem(const QString &globalFile, const PasswordProtector &protector)
{
    SettingsFile file(globalFile);
    const XmlNode database = file.next(u"database");
    const QString stored = database.attribute(u"password");
    // The embedded database takes no password: a sealed one left from a server is not missed.
    if (!PasswordProtector::isProtected(stored) || database.attribute(u"selectdb") == u"access")
        return {};
    QString reason;
    protector.unprotect(stored, &reason);
    return reason;
}

bool writeDatabaseSettings(const QString &globalFile, const DatabaseSettings &settings,
                           const PasswordProtector &protector)
{
    SettingsFile file(globalFile);
    XmlNode database = file.next(u"database");
    if (settings.selectdb == u"access") {
        database.setAttribute(u"accserver", settings.accserver);
    } else {
        const std::optional<QString> password =
            passwordToStore(protector, file, database, settings.password, settings.keepStoredPassword);
        if (!password)
            return false;
        database.setAttribute(u"server", settings.server);
        database.setAttribute(u"username", settings.username);
        database.setAttribute(u"password", *password);
        database.setAttribute(u"dbname", settings.dbname);
    }
    database.setAttribute(u"selectdb", settings.selectdb);
    return file.save();
}

bool writeSendMailMirror(const QString &sendMailFile, const DatabaseSettings &settings)
{
    SettingsFile file(sendMailFile, u"root");
    XmlNode connect = file.next(u"connect");
    connect.setAttribute(u"ip", settings.server);
    connect.setAttribute(u"username", settings.username);
    connect.setAttribute(u"password", settings.password);
    connect.setAttribute(u"database", settings.dbname);
    return file.save();
}

GeneralSettings readGeneralSettings(const QString &globalFile, const PasswordProtector &protector)
{
    SettingsFile file(globalFile);
    GeneralSettings settings;
    const XmlNode global = file.next(u"global");
    settings.showResult = isOn(global, u"show_result");
    settings.saveHtml = isOn(global, u"savehtml");
    const XmlNode database = file.next(u"database");
    settings.server = database.attribute(u"server");
    settings.username = database.attribute(u"username");
    settings.password = openedPassword(protector, globalFile, database);
    settings.getImages = isOn(file.next(u"getimg"), u"get");
    return settings;
}

bool writeGeneralSettings(const QString &globalFile, const GeneralSettings &settings,
                          const PasswordProtector &protector)
{
    SettingsFile file(globalFile);
    XmlNode global = file.next(u"global");
    XmlNode database = file.next(u"database");
    std::optional<QString> password;
    if (!settings.leavePassword) {
        password = passwordToStore(protector, file, database, settings.password, settings.keepStoredPassword);
        if (!password)
            return false;
    }
    global.setAttribute(u"show_result", switchText(settings.showResult));
    global.setAttribute(u"savehtml", switchText(settings.saveHtml));
    database.setAttribute(u"server", settings.server);
    database.setAttribute(u"username", settings.username);
    if (password)
        database.setAttribute(u"password", *password);
    file.next(u"getimg").setAttribute(u"get", switchText(settings.getImages));
    return file.save();
}

AutoRunSettings readAutoRun(const QString &autoFile)
{
    SettingsFile file(autoFile);
    AutoRunSettings settings;
    settings.autoRun = isOn(file.next(u"auto"), u"value");
    settings.prompt = isOn(file.next(u"check"), u"value");
    return settings;
}

bool writeAutoRun(const QString &autoFile, const AutoRunSettings &settings)
{
    SettingsFile file(autoFile);
    file.next(u"auto").setAttribute(u"value", switchText(settings.autoRun));
    file.next(u"check").setAttribute(u"value", switchText(settings.prompt));
    return file.save();
}

bool switchAutoRunOn(const QString &autoFile)
{
    SettingsFile file(autoFile);
    XmlNode autoElement = file.next(u"auto");
    if (autoElement.isNull())
        return false;
    autoElement.setAttribute(u"value", u"true");
    return file.save();
}

bool readMiniPageAutoStart(const QString &miniSkinFile)
{
    SettingsFile file(miniSkinFile);
    return file.next(u"skin").attribute(u"auto") == u"yes";
}

bool writeMiniPageAutoStart(const QString &miniSkinFile, bool on)
{
    SettingsFile file(miniSkinFile);
    file.next(u"skin").setAttribute(u"auto", on ? u"yes"_s : u"no"_s);
    return file.save();
}

} // namespace tarvic
