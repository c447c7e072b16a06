/*
 * Hands one mail to an SMTP server through a blocking libcurl transfer and turns what happened
 * into an SmtpResult the caller can act on. sendSmtpMail sets up the handle; while
 * curl_easy_perform runs, libcurl calls back into two functions that share one Exchange.
 * readMessage feeds it the mail and followExchange notes the latest command and reply. After a
 * failure those notes complete the reason text and help to tell a refused recipient from a refused
 * login or a server out of reach.
 */
#include "smtpclient.h"

#include "maillog.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// State shared by the two libcurl callbacks during one transfer. sent counts the message bytes
// already handed over and stays between 0 and message.size().
struct Exchange {
    QByteArray message;
    qsizetype sent = 0;
    QByteArray lastCommand; // the last command line we sent
    QByteArray lastReply;   // the server's last reply line
    bool quit = false;
};

// libcurl asks for the message in pieces and each call continues at sent. With a 100000-byte
// message and a 65536-byte buffer the calls return 65536, then 34464; a further call would return
// 0, which libcurl takes as the end of the data.
size_t readMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *exchange = static_cast<Exchange *>(user);
    const qsizetype left = exchange->message.size() - exchange->sent;
    const qsizetype chunk = std::min<qsizetype>(left, qsizetype(size * count));
    std::memcpy(buffer, exchange->message.constData() + exchange->sent, size_t(chunk));
    exchange->sent += chunk;
    return size_t(chunk);
}

int followExchange(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *exchange = static_cast<Exchange *>(user);
    // data is not null-terminated, so the length has to come from size. Trimming takes off the
    // CRLF.
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    // What follows a QUIT (libcurl's own after a refusal) says nothing about the refusal.
    if (line.isEmpty() || exchange->quit)
        return 0;
    // Other kinds of trace, such as libcurl's own remarks and the message body, match none of
    // these branches and leave the notes as they are.
    if (type == CURLINFO_HEADER_IN)
        exchange->lastReply = line;
    else if (type == CURLINFO_HEADER_OUT && line.startsWith("QUIT"))
        exchange->quit = true;
    else if (type == CURLINFO_HEADER_OUT)
        exchange->lastCommand = line.startsWith("AUTH") ? QByteArray("AUTH") : line.left(200);
    return 0;
}

struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

SmtpResult sendSmtpMail(const MailPushSettings &settings, const QString &recipient, const QByteArray &message)
{
    // The outcome starts as Failed, so the early return below already counts as a server failure.
    SmtpResult result;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.reason = u"libcurl could not start"_s;
        return result;
    }
    const bool implicitTls = settings.security == MailPushSettings::Security::Tls;
    const QByteArray url = (implicitTls ? "smtps://" : "smtp://") + settings.host.toUtf8() + ':'
        + QByteArray::number(settings.port);
    const QByteArray from = '<' + settings.from.toUtf8() + '>';
    const QByteArray to = '<' + recipient.toUtf8() + '>';
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray caFile = settings.caFile.toLocal8Bit();
    // libcurl does not copy this list, so it has to exist until the transfer has ended.
    std::unique_ptr<curl_slist, SlistDeleter> recipients(curl_slist_append(nullptr, to.constData()));
    Exchange exchange{message, 0, {}, {}, false};
    char error[CURL_ERROR_SIZE] = {};

    CURL *h = curl.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(h, CURLOPT_READDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    // libcurl calls the debug function only while verbose is on. Without this line lastCommand and
    // lastReply would stay empty, and a refused recipient would come back as Failed.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, followExchange);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
    // Less than 1 byte per second for 60 s ends the transfer. The total time has no limit, so a
    // large mail on a slow line can still finish.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, instead of going
    // on unencrypted.
    if (settings.security == MailPushSettings::Security::StartTls)
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (settings.security != MailPushSettings::Security::None) {
        // Switching the check off takes precedence: a configured CA file is not used then.
        if (!settings.verifyCertificate) {
            qCWarning(lcMail) << "the certificate of the mail server" << settings.host
                              << "is not checked (verify=\"false\" in mailpush.xml)";
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        } else if (!caFile.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
        }
    }
    // Without a user no login is set up and a configured password is ignored.
    if (!user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK) {
        result.outcome = SmtpResult::Outcome::Sent;
        return result;
    }
    // libcurl may leave the error buffer empty on a failure; the general text for the code is used
    // then.
    result.reason = QString::fromUtf8(*error ? error : curl_easy_strerror(code));
    if (!exchange.lastReply.isEmpty())
        result.reason += u" (server: "_s + QString::fromUtf8(exchange.lastReply) + u')';
    // The code is looked at first, the last command only in the default branch: a time-out while
    // waiting for the answer to RCPT is still Unreachable. A 550 reply to RCPT TO reaches the
    // default branch with lastCommand starting with RCPT and becomes RecipientRefused, the one
    // failure that isServerFailure() does not count.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_WEIRD_SERVER_REPLY:
        result.outcome = SmtpResult::Outcome::Unreachable;
        break;
    case CURLE_LOGIN_DENIED:
        result.outcome = SmtpResult::Outcome::LoginRefused;
        break;
    default:
        result.outcome = exchange.lastCommand.startsWith("RCPT") ? SmtpResult::Outcome::RecipientRefused
            : exchange.lastCommand == "AUTH"                      ? SmtpResult::Outcome::LoginRefused
                                                                  : SmtpResult::Outcome::Failed;
        break;
    }
    // The password never reaches the log: the exchange's AUTH line is not kept.
    qCWarning(lcMail) << "mail to" << recipient << "not sent:" << result.reason;
    return result;
}

} // namespace tarvic
