#pragma once

#include "core/config/passwordprotector.h"

#include <QString>

namespace tarvic {

// config/mailpush.xml:
//   <config><smtp host="" port="25" security="none|starttls|tls" user="" password="" from=""/>
//           <push interval="5" threshold="1" subject="舆情预警"/></config>
// The password is stored sealed as the database password is; `verify="false"` on smtp turns the
// certificate check off (for an internal server with its own certificate), `cafile` names the
// certificates of an internal authority instead.
struct MailPushSettings {
    enum class Security { None, StartTls, Tls };
    QString host; // empty: the push is off
    int port = 25;
    Security security = Security::None;
    QString user;
    QString password; // plain
    QString from;
    bool verifyCertificate = true;
    QString caFile; // `cafile`: certificates of an internal authority to check the server against
    int intervalMinutes = 5;
    int threshold = 1;
    QString subject = QStringLiteral("舆情预警");

    bool isConfigured() const { return !host.trimmed().isEmpty(); }
};

QString securityName(MailPushSettings::Security security);

// Missing values read as the defaults above. A sealed password that cannot be opened reads empty
// with *passwordProblem (when given) saying why.
MailPushSettings readMailPushSettings(const QString &path, const PasswordProtector &protector,
                                      QString *passwordProblem = nullptr);
// Writes every value into the delivered elements (the file must exist); the password sealed. False
// when the file cannot be read or written, or the password cannot be sealed (never stored in clear).
[[nodiscard]] bool writeMailPushSettings(const QString &path, const MailPushSettings &settings,
                                         const PasswordProtector &protector, QString *reason = nullptr);

} // namespace tarvic
