#pragma once

#include <QString>

namespace tarvic {

class PasswordProtector;

// Readers and writers of the small settings files. Nothing is cached: every call reads or
// writes the file at that moment. Switches are on only when they hold exactly "true".

// global.xml, as the status tick reads it: `global` then `usekeyword`.
struct CrawlSwitches {
    bool showResult = false;
    bool useKeyword = false;
};
CrawlSwitches readCrawlSwitches(const QString &globalFile);

// global.xml `usekeyword` `value`, as the keyword dialog reads and writes it.
bool readUseKeyword(const QString &globalFile);
// The address of the feedback web page (global.xml `feedback` url); empty when the deployment
// names none, and then the menu entry is not shown.
QString readFeedbackAddress(const QString &globalFile);
[[nodiscard]] bool writeUseKeyword(const QString &globalFile, bool on);

// global.xml `database`. The password is the plain one: a protected stored value is opened.
struct DatabaseSettings {
    QString server;
    QString dbname;
    QString username;
    QString password;
    QString selectdb; // "mssql", "pgsql" or "access"
    QString accserver;
    // The operator left the password alone: the writer keeps the stored value instead of
    // `password` (a value stored in clear by hand is sealed on the way; one holding bytes that
    // are no GBK characters is refused, the writer stores nothing).
    bool keepStoredPassword = false;
};
DatabaseSettings readDatabaseSettings(const QString &globalFile, const PasswordProtector &protector);

enum class PasswordSealing {
    NothingToSeal, // no password, or one stored sealed already (or no readable file)
    Sealed,
    Failed, // a plain password stays: no key could be had, or the file could not be written
    NotReadExactly, // a plain password stays: it holds bytes that are no GBK characters, and
                    // sealing would store the text read instead of the operator's password
};
// A plain password written into global.xml by hand is stored sealed, through the normal writer,
// so that it does not stay readable in the file. Run at start-up by the programs.
PasswordSealing sealPlainPassword(const QString &globalFile, const PasswordProtector &protector);
// Why the sealed password of global.xml cannot be opened (the key file is missing, may be read by
// others, cannot be read, or does not open it), naming the key file; empty when there is no
// sealed password, it opens, or the embedded database ("access", which takes none) is selected.
// Said at start-up, before the database refuses the empty password.
QString sealedPasswordProblem(const QString &globalFile, const PasswordProtector &protector);

// What the database dialog writes. For a server kind ("mssql", "pgsql"): server, username, the
// protected password, dbname and selectdb, in this order; for "access" only accserver and selectdb.
[[nodiscard]] bool writeDatabaseSettings(const QString &globalFile, const DatabaseSettings &settings,
                           const PasswordProtector &protector);

// SendMail.xml: the plain connection values for the mail helper program, which reads them as
// they are (root `root`, element `connect`).
[[nodiscard]] bool writeSendMailMirror(const QString &sendMailFile, const DatabaseSettings &settings);

// global.xml as the settings dialog edits it: `global`, `database`, `getimg` in this order.
struct GeneralSettings {
    bool showResult = false;
    bool saveHtml = false;
    QString server;
    QString username;
    QString password; // plain
    bool getImages = false;
    bool keepStoredPassword = false; // as in DatabaseSettings
    // The `password` attribute is left exactly as it stands and no key is needed: for the other
    // values when the password cannot be sealed.
    bool leavePassword = false;
};
GeneralSettings readGeneralSettings(const QString &globalFile, const PasswordProtector &protector);
[[nodiscard]] bool writeGeneralSettings(const QString &globalFile, const GeneralSettings &settings,
                          const PasswordProtector &protector);

// auto.xml: `auto` (collect at start-up) then `check` (show the auto-run prompt).
struct AutoRunSettings {
    bool autoRun = false;
    bool prompt = false;
};
AutoRunSettings readAutoRun(const QString &autoFile);
[[nodiscard]] bool writeAutoRun(const QString &autoFile, const AutoRunSettings &settings);
// The watchdog's start: `auto` becomes "true", nothing else changes.
bool switchAutoRunOn(const QString &autoFile);

// skinmini.xml `skin` `auto`: "yes" starts the mini news page at start-up.
bool readMiniPageAutoStart(const QString &miniSkinFile);
[[nodiscard]] bool writeMiniPageAutoStart(const QString &miniSkinFile, bool on);

inline QString switchText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace tarvic
