#include "mailpush.h"

#include "core/store/contentstore.h"
#include "digest.h"
#include "core/store/storyqueries.h"
#include "core/alerts/keywordmatcher.h"
#include "maillist.h"
#include "maillog.h"
#include "mailpushsettings.h"
#include "core/store/serverlock.h"
#include "core/store/sqldialect.h"
#include "core/config/taskfile.h"

#include <QHash>
#include <QLockFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// A digest longer than this is split: mail servers refuse very large messages.
constexpr int kRowsPerMail = 200;

QString mailPushFile(const ConfigDir &configDir)
{
    return configDir.configFile(u"mailpush.xml");
}

// Where the pushes stand: the row below which nothing is pending (-1 before the first push), and
// the newest row the last push saw (the starting point when none did).
struct PushMark {
    qint64 start = -1;
    qint64 seenUpTo = -1;
};

std::optional<PushMark> readMark(QSqlDatabase &db, QString &reason)
{
    QSqlQuery query(db);
    if (!query.exec(u"SELECT from_id, seen_upto FROM mail_push_start WHERE id = 1"_s)) {
        reason = query.lastError().text();
        return std::nullopt;
    }
    if (!query.next())
        return PushMark{};
    const qint64 start = query.value(0).toLongLong();
    return PushMark{start, query.isNull(1) ? start : query.value(1).toLongLong()};
}

// Records the newest row as the starting point unless another program did meanwhile.
std::optional<qint64> recordStart(QSqlDatabase &db, QString &reason)
{
    QSqlQuery query(db);
    if (!query.exec(u"SELECT max(id) FROM contents"_s) || !query.next()) {
        reason = query.lastError().text();
        return std::nullopt;
    }
    const qint64 newest = query.value(0).isNull() ? 0 : query.value(0).toLongLong();
    QSqlQuery insert(db);
    insert.prepare(u"INSERT INTO mail_push_start (id, from_id) VALUES (1, ?)"_s);
    insert.addBindValue(newest);
    if (!insert.exec())
        qCInfo(lcMail) << "starting point recorded by another program:" << insert.lastError().text();
    const std::optional<PushMark> mark = readMark(db, reason);
    if (!mark)
        return std::nullopt;
    if (mark->start < 0) {
        reason = u"the starting point could not be recorded: "_s + insert.lastError().text();
        return std::nullopt;
    }
    return mark->start;
}

bool recordSent(QSqlDatabase &db, const QString &recipient, const QList<qint64> &ids, QString &reason)
{
    if (!db.transaction()) {
        reason = db.lastError().text();
        return false;
    }
    QSqlQuery insert(db);
    insert.prepare(u"INSERT INTO mail_sent (recipient, row_id, sent_at) VALUES (?, ?, ?)"_s);
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    for (qint64 id : ids) {
        insert.addBindValue(recipient);
        insert.addBindValue(id);
        insert.addBindValue(now);
        if (!insert.exec()) {
            reason = insert.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        reason = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// Moves the starting point up to `to` (when that is higher) and forgets the records below it:
// nothing below is owed. Records `seen` as the newest row this push saw.
void advanceStart(QSqlDatabase &db, qint64 to, qint64 seen)
{
    if (!db.transaction())
        return;
    QSqlQuery update(db);
    update.prepare(u"UPDATE mail_push_start SET from_id = CASE WHEN from_id < ? THEN ? ELSE from_id END, "
                   u"seen_upto = ? WHERE id = 1"_s);
    update.addBindValue(to);
    update.addBindValue(to);
    update.addBindValue(seen);
    QSqlQuery forget(db);
    forget.prepare(u"DELETE FROM mail_sent WHERE row_id <= ?"_s);
    forget.addBindValue(to);
    if (update.exec() && forget.exec() && db.commit())
        return;
    // The next push starts lower and finds the rows sent in mail_sent: nothing is sent twice.
    qCWarning(lcMail) << "starting point not moved:" << update.lastError().text() << forget.lastError().text();
    db.rollback();
}

} // namespace

int PushReport::exitCode() const
{
    switch (outcome) {
    case Outcome::Done:
        return 0;
    case Outcome::Off:
    case Outcome::DatabaseFailed:
        return 2;
    case Outcome::ServerFailed:
        return 3;
    case Outcome::RecipientsRefused:
        return 4;
    }
    return 2;
}

QString PushReport::summaryLine() const
{
    return u"mails: %1, rows: %2, recipients refused: %3"_s.arg(mails).arg(rows).arg(refused);
}

QString PushReport::describe() const
{
    QString text = at.toString(u"yyyy-MM-dd HH:mm:ss "_s);
    switch (outcome) {
    case Outcome::Done:
        text += started ? u"推送开始：只发送此后入库的预警"_s : u"完成"_s;
        break;
    case Outcome::Off:
        text += u"未设置邮件服务器，推送关闭"_s;
        break;
    case Outcome::DatabaseFailed:
        text += u"数据库不可用"_s;
        break;
    case Outcome::ServerFailed:
        text += u"发送失败"_s;
        break;
    case Outcome::RecipientsRefused:
        text += u"部分收件人被拒绝"_s;
        break;
    }
    text += u"，邮件 %1 封，预警 %2 条，拒收 %3，待发 %4"_s.arg(mails).arg(rows).arg(refused).arg(pending);
    if (!reason.isEmpty())
        text += u"：" + reason;
    return text;
}

std::chrono::minutes retryPause(int failures)
{
    if (failures <= 0)
        return std::chrono::minutes(0);
    return std::chrono::minutes(std::min(30, 1 << std::min(failures - 1, 5)));
}

PushReport runMailPush(const ConfigDir &configDir, const PasswordProtector &protector,
                       std::chrono::milliseconds lockWait)
{
    PushReport report;
    report.at = QDateTime::currentDateTime();
    QString passwordProblem;
    const MailPushSettings settings = readMailPushSettings(mailPushFile(configDir), protector, &passwordProblem);
    if (!settings.isConfigured()) {
        report.outcome = PushReport::Outcome::Off;
        report.reason = u"config/mailpush.xml 中没有邮件服务器（smtp 的 host）"_s;
        return report;
    }

    // Each address once: a person listed twice gets one digest.
    QList<MailUser> recipients;
    QSet<QString> seen;
    for (const MailUser &user : readMailList(configDir.configFile(u"maillist.xml"))) {
        const QString key = user.mail.toLower();
        if (!user.enabled || seen.contains(key))
            continue;
        if (!isValidMailAddress(user.mail)) {
            qCWarning(lcMail) << "address book entry skipped, not a mail address:" << user.name << user.mail;
            continue;
        }
        seen.insert(key);
        recipients.append(user);
    }

    ContentStore store(configDir, protector);
    QSqlDatabase *db = store.open() && !store.isReadOnly() ? store.connection() : nullptr;
    auto databaseFailed = [&](const QString &why) {
        report.outcome = PushReport::Outcome::DatabaseFailed;
        report.reason = why;
        qCWarning(lcMail) << "mail push: database:" << why;
        return report;
    };
    if (!db)
        return databaseFailed(store.lastError());
    // One push at a time for the station: the window's timer and `SendMail --once` from a system
    // timer would otherwise both mail what is pending.
    QLockFile pushLock(configDir.configFile(u"mailpush.lock"));
    // Held as long as the push runs, however slow the server: only a lock whose program is gone
    // is stale, never one that is merely old.
    pushLock.setStaleLockTime(0);
    if (!pushLock.tryLock(lockWait))
        return databaseFailed(u"另一个邮件推送仍在进行（%1）"_s.arg(pushLock.fileName()));
    // Stations on other machines may push from the same database server, each with its own lock
    // file: the server's lock keeps them from mailing the same rows twice.
    ServerLock serverLock(*db, *store.sqlDialect(), ServerLock::Purpose::MailPush);
    if (!serverLock.acquire(lockWait))
        return databaseFailed(serverLock.heldElsewhere() ? u"另一个邮件推送仍在进行（同一数据库上的另一台工作站）"_s
                                                         : serverLock.reason());
    QString reason;
    const std::optional<PushMark> mark = readMark(*db, reason);
    if (!mark)
        return databaseFailed(reason);
    std::optional<qint64> start = mark->start;
    if (*start < 0) {
        start = recordStart(*db, reason);
        if (!start)
            return databaseFailed(reason);
        report.started = true;
        qCInfo(lcMail) << "mail push starts after row" << *start;
        return report;
    }

    const KeywordMatcher matcher = KeywordMatcher::fromKeywordFile(configDir.keywordFile());
    QList<std::pair<DigestRow, QString>> alerts; // with its topclass
    qint64 scannedUpTo = *start;
    {
        QSqlQuery rows(*db);
        rows.setForwardOnly(true);
        // A row whose story is not decided yet stands alone.
        rows.prepare(u"SELECT id, url, title, befrom, "_s + store.sqlDialect()->timeText(u"thetime")
                     + u", taskname, topclass, "_s + (store.hasStories() ? u"story"_s : u"NULL"_s)
                     + u" FROM contents WHERE id > ? ORDER BY id"_s);
        rows.addBindValue(*start);
        if (!rows.exec())
            return databaseFailed(rows.lastError().text());
        while (rows.next()) {
            DigestRow row;
            row.id = rows.value(0).toLongLong();
            scannedUpTo = std::max(scannedUpTo, row.id);
            row.title = rows.value(2).toString();
            row.match = matcher.match(row.title);
            if (row.match.weight < settings.threshold)
                continue;
            row.url = rows.value(1).toString();
            row.source = rows.value(3).toString();
            row.time = rows.value(4).toString();
            row.page = rows.value(5).toString();
            const QString topclass = rows.value(6).toString();
            QStringList categories = topclass.split(kTopclassSeparator.toString());
            categories.removeLast();
            row.category = categories.join(u'/');
            row.story = rows.value(7).isNull() ? 0 : rows.value(7).toLongLong();
            alerts.append({row, topclass});
        }
    }
    {
        // How far each story spread, as the database holds it now; without the counts the
        // stories are still mailed once, with no count.
        QSet<qint64> distinct;
        for (const auto &[row, topclass] : std::as_const(alerts)) {
            if (row.story > 0)
                distinct.insert(row.story);
        }
        const QList<qint64> stories(distinct.cbegin(), distinct.cend());
        QHash<qint64, qint64> counts;
        if (countStoryRows(*db, stories, counts)) {
            for (auto &[row, topclass] : alerts)
                row.storyRows = counts.value(row.story);
        }
    }
    QHash<QString, QSet<qint64>> sent;
    {
        QSqlQuery query(*db);
        query.setForwardOnly(true);
        query.prepare(u"SELECT recipient, row_id FROM mail_sent WHERE row_id > ?"_s);
        query.addBindValue(*start);
        if (!query.exec())
            return databaseFailed(query.lastError().text());
        while (query.next())
            sent[query.value(0).toString()].insert(query.value(1).toLongLong());
    }

    QSet<qint64> mailedRows;
    QSet<qint64> owed;
    bool serverFailed = false;
    for (const MailUser &user : recipients) {
        RecipientReport result{user.name, user.mail, 0, 0, false, {}};
        const QString key = user.mail.toLower();
        DigestRows rows;
        for (const auto &[row, topclass] : std::as_const(alerts)) {
            if (!sent.value(key).contains(row.id) && rowInMailClasses(topclass, user.classes))
                rows.append(row);
        }
        result.rows = int(rows.size());
        // A story reprinted by several sites is mailed once; its reprints count as sent with it.
        rows = mergeStories(rows);
        qsizetype next = 0;
        while (next < rows.size() && !serverFailed) {
            const DigestRows chunk = rows.mid(next, kRowsPerMail);
            const SmtpResult smtp = sendSmtpMail(settings, user.mail,
                                                 composeDigest(settings.from, user.mail, settings.subject, chunk));
            if (!smtp.isSent()) {
                result.reason = smtp.reason;
                if (smtp.outcome == SmtpResult::Outcome::LoginRefused && !passwordProblem.isEmpty())
                    result.reason += u"；"_s + passwordProblem;
                if (smtp.isServerFailure()) {
                    serverFailed = true;
                    report.reason = result.reason;
                } else {
                    ++report.refused;
                }
                break;
            }
            ++report.mails;
            ++result.mails;
            QList<qint64> ids;
            for (const DigestRow &row : chunk) {
                ids.append(row.id);
                ids.append(row.reprints);
            }
            for (const qint64 id : std::as_const(ids))
                mailedRows.insert(id);
            QString recordReason;
            if (!recordSent(*db, key, ids, recordReason)) {
                // The mail went out but is not recorded: a later push would send it again, so stop
                // here and say so rather than repeat it now.
                qCWarning(lcMail) << "sent to" << user.mail << "but not recorded:" << recordReason;
                report.rows = int(mailedRows.size());
                return databaseFailed(u"已发送给 %1 但未能记录：%2"_s.arg(user.mail, recordReason));
            }
            next += chunk.size();
        }
        result.sent = next >= rows.size();
        for (qsizetype i = next; i < rows.size(); ++i) {
            owed.insert(rows.at(i).id);
            for (const qint64 id : rows.at(i).reprints)
                owed.insert(id);
        }
        if (result.sent && result.rows > 0)
            qCInfo(lcMail) << "mailed" << result.rows << "alert rows to" << user.mail;
        report.recipients.append(result);
    }
    report.rows = int(mailedRows.size());
    report.pending = int(owed.size());
    if (serverFailed) {
        report.outcome = PushReport::Outcome::ServerFailed;
        qCWarning(lcMail) << "mail push failed:" << report.reason;
    } else if (report.refused > 0) {
        report.outcome = PushReport::Outcome::RecipientsRefused;
    }
    // Below the first row still owed to someone nothing is pending: later pushes start there, but
    // never above what the push before saw — a server may still show a row with a lower id than
    // the newest one now (see schema step 6); the embedded database never does, and loses nothing
    // by waiting one push.
    const qint64 owedFrom = owed.isEmpty() ? scannedUpTo : *std::min_element(owed.begin(), owed.end()) - 1;
    advanceStart(*db, std::min(owedFrom, mark->seenUpTo), scannedUpTo);
    return report;
}

SmtpResult sendTestMail(const ConfigDir &configDir, const PasswordProtector &protector, const QString &recipient)
{
    const MailPushSettings settings = readMailPushSettings(mailPushFile(configDir), protector);
    return sendSmtpMail(settings, recipient,
                        composePlainMail(settings.from, recipient, settings.subject + u"：测试邮件"_s,
                                         u"这是邮件实时PUSH的测试邮件。"_s));
}

} // namespace tarvic
