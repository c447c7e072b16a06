#include "httptransfer.h"

#include <curl/curl.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::repost {
namespace {

struct Sink {
    QByteArray *body;
    qint64 maxBytes;
    bool overflow = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t bytes = size * count;
    if (sink->body->size() + qint64(bytes) > sink->maxBytes) {
        sink->overflow = true;
        return 0;
    }
    sink->body->append(data, qsizetype(bytes));
    return bytes;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

void commonOptions(CURL *curl, const QByteArray &url, Sink *sink, char *errorBuffer)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/5.0 (X11; Linux x86_64) yjzz");
}

void perform(CURL *curl, Sink &sink, const char *errorBuffer, HttpAnswer &answer)
{
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    char *type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        answer.contentType = QByteArray(type).trimmed().toLower();
    if (sink.overflow) {
        answer.error = u"超过 %1 字节"_s.arg(sink.maxBytes);
        answer.body.clear();
    } else if (code != CURLE_OK) {
        answer.error = QString::fromUtf8(*errorBuffer ? errorBuffer : curl_easy_strerror(code));
        answer.body.clear();
    } else {
        answer.transferred = true;
    }
}

} // namespace

HttpAnswer getBytes(const QString &url, qint64 maxBytes)
{
    HttpAnswer answer;
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        answer.error = u"libcurl cannot be started"_s;
        return answer;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Sink sink{&answer.body, maxBytes};
    commonOptions(curl.get(), url.toUtf8(), &sink, errorBuffer);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    perform(curl.get(), sink, errorBuffer, answer);
    return answer;
}

HttpAnswer postJson(const QString &url, const QByteArray &json, const QString &token)
{
    HttpAnswer answer;
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        answer.error = u"libcurl cannot be started"_s;
        return answer;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // An answer is shown, never stored: a megabyte is plenty.
    Sink sink{&answer.body, 1024 * 1024};
    commonOptions(curl.get(), url.toUtf8(), &sink, errorBuffer);
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
    // Some servers never answer "100 Continue"; the body goes with the head.
    headers = curl_slist_append(headers, "Expect:");
    const QByteArray authorization = "Authorization: Bearer " + token.toUtf8();
    if (!token.isEmpty())
        headers = curl_slist_append(headers, authorization.constData());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, json.constData());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(json.size()));
    perform(curl.get(), sink, errorBuffer, answer);
    curl_slist_free_all(headers);
    return answer;
}

} // namespace tarvic::repost
