#pragma once

#include "mailpushsettings.h"

#include <QByteArray>
#include <QString>

namespace tarvic {

// What became of one mail handed to the server.
struct SmtpResult {
    enum class Outcome {
        Sent,             // the server accepted the mail
        Unreachable,      // no connection, or no secure one (certificate refused, TLS failed)
        LoginRefused,     // the server refused the user or password
        RecipientRefused, // the server refused the recipient's address
        Failed,           // any other refusal (sender, message, a dropped connection)
    };
    Outcome outcome = Outcome::Failed;
    QString reason; // libcurl's text and the server's last reply; empty when sent

    bool isSent() const { return outcome == Outcome::Sent; }
    // The server (not the recipient) is to blame: everything stays pending.
    bool isServerFailure() const { return outcome != Outcome::Sent && outcome != Outcome::RecipientRefused; }
};

// Sends one mail to one recipient through libcurl: "none" plain SMTP, "starttls" STARTTLS
// required, "tls" implicit TLS. Certificates are checked unless the settings turn it off (logged
// as a warning each time). Logs in when a user is set. Blocks for the whole exchange (connect
// time-out 15 s, a stalled exchange ends after 60 s).
SmtpResult sendSmtpMail(const MailPushSettings &settings, const QString &recipient, const QByteArray &message);

} // namespace tarvic
