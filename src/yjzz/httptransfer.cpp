/*
 * Turns one GET or POST through HttpTransport into an HttpAnswer. Each call builds its own options
 * and transport, so nothing is shared between requests. A finished transfer counts as transferred
 * even with status 404, so callers have to test the status as well.
 */
#include "httptransfer.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic::repost {
namespace {

constexpr const char *Agent = "User-Agent: Mozilla/5.0 (X11; Linux x86_64) yjzz";

HttpAnswer answerOf(const HttpReply &reply)
{
    HttpAnswer answer;
    answer.transferred = reply.complete;
    answer.status = reply.status == HttpReply::NoStatus ? 0 : long(reply.status);
    // Lower case lets callers compare the type with plain equality.
    answer.contentType = reply.contentType.trimmed().toLower();
    // A body cut short is dropped, leaving the error alone to explain it.
    if (reply.complete)
        answer.body = reply.body;
    else
        answer.error = reply.error;
    return answer;
}

} // namespace

HttpAnswer getBytes(const QString &url, qint64 maxBytes, std::chrono::milliseconds deadline)
{
    FetchOptions options;
    options.maxBodyBytes = maxBytes;
    options.transferDeadline = deadline;
    HttpTransport transport(options);
    return answerOf(transport.get(url, {Agent}));
}

HttpAnswer postJson(const QString &url, const QByteArray &json, const QString &token)
{
    FetchOptions options;
    // An answer is shown, never stored: a megabyte is plenty.
    options.maxBodyBytes = 1024 * 1024;
    HttpTransport transport(options);
    QList<QByteArray> headers{Agent, "Content-Type: application/json; charset=utf-8",
                              // Some servers never answer "100 Continue"; the body goes with the head.
                              "Expect:"};
    // Without a token no Authorization header is sent, rather than an empty Bearer.
    if (!token.isEmpty())
        headers.append("Authorization: Bearer " + token.toUtf8());
    return answerOf(transport.post(url, json, headers));
}

} // namespace tarvic::repost
