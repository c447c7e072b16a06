#pragma once

#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"
#include "smtpclient.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>

namespace tarvic {

// What one push did for one recipient.
struct RecipientReport {
    QString name;
    QString mail;
    int rows = 0;  // rows mailed (or that would have been, when not sent)
    int mails = 0; // digests the server accepted
    bool sent = false; // nothing was pending, or every digest was accepted
    QString reason; // why not, with the server's words
};

struct PushReport {
    enum class Outcome {
        Done,              // everything pending was sent, or nothing was pending
        Off,               // no mail server in mailpush.xml
        DatabaseFailed,    // the database did not open or refused the record
        ServerFailed,      // unreachable, login refused, or another refusal of the server
        RecipientsRefused, // the others got their mail
    };
    Outcome outcome = Outcome::Done;
    QDateTime at;
    bool started = false; // this push recorded the starting point: nothing older is ever mailed
    int mails = 0;
    int rows = 0;    // distinct rows mailed to at least one recipient
    int refused = 0; // recipients the server refused
    int pending = 0; // alert rows still owed to someone after the push
    QString reason;
    QList<RecipientReport> recipients;

    // SendMail --once: 0 done, 2 push off or database failed, 3 server, 4 recipients refused.
    int exitCode() const;
    // "mails: M, rows: R, recipients refused: X"
    QString summaryLine() const;
    // One line for the window's log.
    QString describe() const;
};

// One push: alert rows of keyword.xml (read now, so a changed list counts at once) stored since the
// last push with an alert weight of at least the threshold, one digest per enabled recipient of
// maillist.xml holding the rows of the categories they follow. What the server accepted is
// recorded in the database right after it did, so no row reaches anyone twice; rows not sent
// stay pending. The first push only records where it starts. One push at a time per station: a
// push that finds another one running waits for it up to `lockWait`, then fails.
inline constexpr std::chrono::milliseconds kPushLockWait{120000};
PushReport runMailPush(const ConfigDir &configDir, const PasswordProtector &protector,
                       std::chrono::milliseconds lockWait = kPushLockWait);

// The pause before the next try after `failures` failed pushes in a row: 1, 2, 4 … 30 minutes.
std::chrono::minutes retryPause(int failures);

// The settings dialog's test: one short mail to `recipient`.
SmtpResult sendTestMail(const ConfigDir &configDir, const PasswordProtector &protector, const QString &recipient);

} // namespace tarvic
