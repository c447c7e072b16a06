/*
 * Fetches pages and sends POSTs over HTTP with libcurl, one blocking call at a time, and reports
 * the result or a Chinese error text in an HttpReply. get and post both enter perform, which runs
 * exchange once for each hop and follows redirects itself, so a single deadline covers the whole
 * chain. exchange sets up a new libcurl handle and a Transfer; the header, body and progress
 * callbacks write into that Transfer, and a callback stops the transfer by returning a refusing
 * value after setting a flag. exchange then reads those flags along with libcurl's result code to
 * choose the outcome.
 */
#include "httptransport.h"

#include "addresshelpers.h"

#include <QUrl>

#include <curl/curl.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

using Clock = std::chrono::steady_clock;

const QString InvalidUrl = u"非法的URL"_s;
const QString NoConnection = u"无法与服务器建立连接"_s;
// Used for any libcurl option that is refused, as well as for a header list that cannot be built.
const QString HeadersRefused = u"网络错误－无法发送请求报头"_s;
const QString SendFailed = u"无法发送http报头,可能网络状况有问题"_s;
const QString NoStatusCode = u"网络错误－无法查询反馈代码"_s;
const QString NoLocation = u"Error: Site redirects with no new location"_s;
const QString ReceiveFailed = u"接收数据错误"_s;
const QString NetworkError = u"网络错误"_s;
const QString TooManyRedirects = u"重定向次数过多 [Too Many Redirects]"_s;
const QString BodyTooLarge = u"网页内容超过上限 [Response Too Large]"_s;
const QString TransferTooSlow = u"接收数据超时 [Transfer Too Slow]"_s;

// What one exchange has seen so far; written by libcurl's callbacks on the requesting thread.
struct Transfer {
    // Largest body accepted, in bytes; a body of exactly this size still passes.
    qint64 cap = 0;
    qint64 announcedLength = 0; // Content-Length of the current response, 0 when not given
    bool keepEveryBody = false;
    std::chrono::milliseconds noProgressTimeout{};
    // The default, the latest possible time, means no deadline.
    Clock::time_point deadline = Clock::time_point::max();
    const std::atomic<bool> *abortFlag = nullptr;

    // Stays 0 until a status line is read, which is how exchange tells a silent server from one
    // that began to answer.
    long status = 0; // from the last status line
    bool headersDone = false;
    QByteArray location;
    QByteArray contentType;

    QByteArray raw;
    bool discarded = false; // body of a non-2xx response, dropped on purpose
    bool overCap = false;
    // stalled means no byte moved for noProgressTimeout; tooSlow means the overall deadline
    // passed, even if data was still flowing.
    bool stalled = false;
    bool tooSlow = false;
    bool aborted = false;

    Clock::time_point lastProgress = Clock::now();
    // Holds received plus sent bytes, so uploading a POST body counts as progress too.
    curl_off_t lastReceived = 0;
};

bool headerNameIs(QByteArrayView line, qsizetype colon, QByteArrayView name)
{
    // The length test comes first, so a name that merely starts alike, such as "location-x", never
    // matches "location".
    return colon == name.size() && line.first(colon).compare(name, Qt::CaseInsensitive) == 0;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto &t = *static_cast<Transfer *>(user);
    // Every path returns this full length, because libcurl takes any other count as a write error
    // and ends the transfer.
    const size_t length = size * count;
    // libcurl counts only body bytes as received: a head that arrives slowly is no stall.
    t.lastProgress = Clock::now();
    const QByteArrayView line(data, qsizetype(length));
    if (line.startsWith("HTTP/")) {
        // A new response (an interim 1xx may come first): forget the previous one's headers.
        const qsizetype blank = line.indexOf(' ');
        // For "HTTP/1.1 200 OK" the blank is at 8, so the three characters from 9 give 200. A line
        // cut short or without digits gives 0.
        t.status = blank > 0 ? line.sliced(blank + 1).first(std::min<qsizetype>(3, line.size() - blank - 1)).toInt() : 0;
        t.headersDone = false;
        t.location.clear();
        t.contentType.clear();
        t.announcedLength = 0;
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        // An interim 1xx head sets this as well, and the next status line resets it, so after the
        // transfer it speaks of the last response.
        t.headersDone = true;
        return length;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return length;
    // The value of "Content-Type:  text/html" is "text/html": line ends are cut from the back and
    // blanks or tabs from the front. Blanks before the line end stay.
    const auto value = [&] {
        QByteArray v = line.sliced(colon + 1).toByteArray();
        while (v.endsWith('\n') || v.endsWith('\r'))
            v.chop(1);
        qsizetype start = 0;
        while (start < v.size() && (v[start] == ' ' || v[start] == '\t'))
            ++start;
        return v.mid(start);
    };
    if (headerNameIs(line, colon, "location"))
        t.location = value();
    else if (headerNameIs(line, colon, "content-type"))
        t.contentType = value();
    else if (headerNameIs(line, colon, "content-length"))
        t.announcedLength = value().toLongLong();
    return length;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto &t = *static_cast<Transfer *>(user);
    const size_t length = size * count;
    // The status is known here because libcurl delivers the head before the body.
    if (!t.keepEveryBody && (t.status < 200 || t.status > 299)) {
        // Only a 2xx body is wanted; ending here spares the download of error pages.
        t.discarded = true;
        return 0;
    }
    // With a cap of 1000 and 900 bytes held, a chunk of 100 is taken and one of 101 ends the
    // transfer.
    if (t.raw.size() + qint64(length) > t.cap) {
        t.overCap = true;
        return 0;
    }
    // A body whose length was announced is read into place, instead of growing (and being copied
    // again) chunk by chunk; an announcement over the cap reserves nothing.
    if (t.raw.isEmpty() && t.announcedLength > qint64(length) && t.announcedLength <= t.cap)
        t.raw.reserve(qsizetype(t.announcedLength));
    t.raw.append(data, qsizetype(length));
    return length;
}

// libcurl calls this often during a transfer, and about once a second when nothing moves, so the
// abort flag and both time limits work on an idle connection too. A non-zero return aborts the
// transfer.
int onProgress(void *user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto &t = *static_cast<Transfer *>(user);
    if (t.abortFlag && t.abortFlag->load(std::memory_order_relaxed)) {
        t.aborted = true;
        return 1;
    }
    const auto now = Clock::now();
    if (now > t.deadline) {
        t.tooSlow = true;
        return 1;
    }
    const curl_off_t moved = received + sent;
    if (moved != t.lastReceived) {
        t.lastReceived = moved;
        t.lastProgress = now;
    } else if (now - t.lastProgress > t.noProgressTimeout) {
        t.stalled = true;
        return 1;
    }
    return 0;
}

struct CurlDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

bool isConnectFailure(CURLcode rc)
{
    return rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY
        || rc == CURLE_COULDNT_CONNECT;
}

// Final is a response to hand back, whatever its status, so a 404 is Final. Failed means no
// complete response was obtained. Redirect means location is filled and perform should go on.
enum class Outcome { Final, Redirect, Failed };

} // namespace

// Only refers to the caller's headers and body, so it must not outlive the get or post call that
// made it. Those fill it by position, so the order of the fields matters.
struct HttpTransport::Request {
    const QList<QByteArray> &headers;
    const QByteArray *postBody = nullptr; // GET when null
    bool followRedirects = true;
};

namespace {

// One request and its response, without following a redirect: fills reply and, for a redirect
// to follow, location.
Outcome exchange(const QString &url, const QList<QByteArray> &headerLines, const QByteArray *postBody,
                 bool followRedirects, const FetchOptions &options, Clock::time_point deadline,
                 HttpReply &reply, QString &location)
{
    // The address as the station has always sent it: characters beyond ASCII as the escapes of
    // their GBK bytes, blanks percent-encoded, existing escapes kept.
    const QUrl parsed(percentEncodeInCodePage(url.trimmed()), QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"http" && scheme != u"https") || parsed.host().isEmpty()) {
        reply.error = InvalidUrl;
        return Outcome::Failed;
    }
    const QByteArray encoded = parsed.toEncoded(QUrl::RemoveFragment);

    // A new handle for each hop means no connection, cookie or option carries over from the
    // previous one.
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        reply.error = NoConnection;
        return Outcome::Failed;
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const QByteArray &line : headerLines) {
        curl_slist *grown = curl_slist_append(headers.get(), line.constData());
        if (!grown) {
            reply.error = HeadersRefused;
            return Outcome::Failed;
        }
        // curl_slist_append returns the head of the list, which changes only on the first append.
        // Later calls return the pointer already owned, and resetting to it would free the list in
        // use. On failure the old list is untouched and still owned here.
        if (!headers)
            headers.reset(grown);
    }

    Transfer t;
    t.cap = options.maxBodyBytes;
    // Without redirects to follow, as for post, the caller gets the body of every status, error
    // pages included.
    t.keepEveryBody = !followRedirects;
    t.noProgressTimeout = options.noProgressTimeout;
    t.deadline = deadline;
    t.abortFlag = options.abortFlag;

    CURL *h = handle.get();
    bool configured = curl_easy_setopt(h, CURLOPT_URL, encoded.constData()) == CURLE_OK;
    // After one failure the remaining options are skipped. curl_easy_setopt is variadic and reads
    // the value by the option's type, so a number must be passed as exactly long or curl_off_t,
    // hence the casts and the L suffixes.
    const auto set = [&](CURLoption option, auto value) {
        configured = configured && curl_easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps only the pointer to the body, which must stay alive until the transfer ends.
    // The explicit size lets the body contain NUL bytes.
    if (postBody) {
        set(CURLOPT_POSTFIELDS, postBody->constData());
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    set(CURLOPT_FOLLOWLOCATION, 0L);
    // HTTP/1.1 as the station has always spoken it; header names keep their case.
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeout.count()));
    // The list is not copied either, so headers has to live past curl_easy_perform.
    if (headers)
        set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_HEADERFUNCTION, &onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void *>(&t));
    set(CURLOPT_WRITEFUNCTION, &onBody);
    set(CURLOPT_WRITEDATA, static_cast<void *>(&t));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &onProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void *>(&t));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caBundle = options.caBundle.toLocal8Bit();
    // An empty path leaves libcurl's default certificate store in place.
    if (!caBundle.isEmpty())
        set(CURLOPT_CAINFO, caBundle.constData());
    if (!configured) {
        reply.error = HeadersRefused;
        return Outcome::Failed;
    }

    const CURLcode rc = curl_easy_perform(h);

    long code = 0;
    // With no status read, code stays 0 and reply.status keeps whatever an earlier hop left there.
    if (t.status != 0 && curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) {
        reply.error = NoStatusCode;
        return Outcome::Failed;
    }
    if (t.status != 0)
        reply.status = std::uint32_t(code);
    reply.contentType = t.contentType;

    // A 404 page makes onBody return 0, so rc is CURLE_WRITE_ERROR; discarded marks that as a
    // finished response and not a broken one.
    const bool complete = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.discarded);
    if (complete && t.headersDone) {
        reply.complete = true;
        if (code >= 200 && code <= 299) {
            reply.body = std::move(t.raw);
            reply.error.clear();
            return Outcome::Final;
        }
        // The whole range counts, 304 included: the Location header decides whether there is
        // somewhere to go.
        if (followRedirects && code >= 300 && code <= 308) {
            if (t.location.isEmpty()) {
                reply.error = NoLocation;
                return Outcome::Final;
            }
            location = QString::fromUtf8(t.location);
            return Outcome::Redirect;
        }
        reply.body = std::move(t.raw); // empty unless every body is kept
        reply.error = HttpTransport::statusText(std::uint32_t(code));
        return Outcome::Final;
    }

    // Must come before the partial-body case below: an oversized 2xx body would match that too,
    // and its first part would be handed over as received data.
    if (t.overCap) {
        reply.error = BodyTooLarge;
        return Outcome::Failed;
    }
    // An aborted transfer hands over nothing and ends below as NetworkError.
    if (t.headersDone && code >= 200 && code <= 299 && !t.aborted) {
        // The transfer broke (or stalled) inside the body: what arrived is handed over.
        reply.body = std::move(t.raw);
        reply.error = t.tooSlow ? TransferTooSlow : ReceiveFailed;
        return Outcome::Failed;
    }
    // A head that began and then ran out of time (the deadline, or no line for the stall time)
    // says so; a server that never answered at all keeps the text of a failed send.
    if (t.tooSlow || (t.stalled && t.status != 0))
        reply.error = TransferTooSlow;
    else if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL)
        reply.error = InvalidUrl;
    else if (isConnectFailure(rc) || (rc == CURLE_OPERATION_TIMEDOUT && t.status == 0))
        reply.error = NoConnection;
    else if (t.status == 0 && !t.aborted)
        reply.error = SendFailed;
    else
        reply.error = NetworkError;
    return Outcome::Failed;
}

} // namespace

void initialiseNetworkLibrary()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // repeated calls do nothing.
    static const CURLcode once = curl_global_init(CURL_GLOBAL_DEFAULT);
    Q_UNUSED(once);
}

HttpTransport::HttpTransport(FetchOptions options) : m_options(std::move(options)) {}

// A status missing from the table, such as 429 or a 302 answer to a POST, gives an empty text, so
// an empty error does not prove success; look at the status as well.
QString HttpTransport::statusText(std::uint32_t status)
{
    switch (status) {
    case 100: return u"客户方错误-继续 [Continue]"_s;
    case 101: return u"客户方错误-交换协议 [witching Protocols]"_s;
    case 400: return u"错误请求 [Bad Request]"_s;
    case 401: return u"网页需要验证信息 [Unauthorized]"_s;
    case 402: return u"网页需要付费 [Payment Required]"_s;
    case 403: return u"禁止访问 [Forbidden]"_s;
    case 404: return u"没有找到网页 [Not Found]"_s;
    case 405: return u"不允许Http访问该文件 [Method Not Allowed]"_s;
    case 406: return u"该文件不允许访问 [Not Acceptable]"_s;
    case 407: return u"该文件需要代理认证 [Proxy Authentication Required]"_s;
    case 408: return u"对该文件请求超时 [Request Time-out]"_s;
    case 409: return u"对该文件访问冲突 [Conflict]"_s;
    case 410: return u"对该文件访问失败 [Gone]"_s;
    case 411: return u"该文件需要长度信息 [Length Required]"_s;
    case 412: return u"请求条件失败 [Precondition Failed]"_s;
    case 413: return u"请求文件实体太大 [Request Entity Too Large]"_s;
    case 414: return u"请求的URI太长 [Request-URI Too Large]"_s;
    case 415: return u"不支持媒体类型 [Unsupported Media Type]"_s;
    case 416: return u"队列请求失败 [Requested range not satisfiable]"_s;
    case 417: return u"预期失败 [Expectation Failed]"_s;
    case 500: return u"服务器内部错误 [Internal Server Error]"_s;
    case 501: return u"未实现请求 [Not Implemented]"_s;
    case 502: return u"网关失败 [Bad Gateway]"_s;
    case 503: return u"没有找到服务器 [Service Unavailable]"_s;
    case 504: return u"网关超时 [Gateway Time-out]"_s;
    case 505: return u"服务器不支持系统使用的HTTP版本 [HTTP Version not supported]"_s;
    default: return {};
    }
}

HttpReply HttpTransport::get(const QString &url, const QList<QByteArray> &headers)
{
    return perform(url, Request{headers, nullptr, true});
}

HttpReply HttpTransport::post(const QString &url, const QByteArray &body, const QList<QByteArray> &headers)
{
    return perform(url, Request{headers, &body, false});
}

HttpReply HttpTransport::perform(const QString &url, const Request &request)
{
    // The clock starts with the first request and is not restarted here when already set, so later
    // calls on the same object share the remaining time.
    if (!m_deadline)
        m_deadline = Clock::now() + m_options.transferDeadline;
    const Clock::time_point deadline = *m_deadline;
    HttpReply reply;
    QString current = url;
    for (int redirects = 0;; ++redirects) {
        // Set before each hop, so after a failure it names the address that failed. The content
        // type is cleared because exchange can fail before it writes a new one.
        reply.finalUrl = current;
        reply.contentType.clear();
        // onProgress checks the deadline only while a transfer runs; this keeps a late hop from
        // starting at all.
        if (Clock::now() >= deadline) {
            reply.error = TransferTooSlow;
            return reply;
        }
        QString location;
        const Outcome outcome = exchange(current, request.headers, request.postBody, request.followRedirects,
                                         m_options, deadline, reply, location);
        if (outcome != Outcome::Redirect)
            return reply;
        // exchange marked the redirect response itself as complete; without this, a failure on the
        // next hop would still look complete.
        reply.complete = false;
        // With maxRedirects at 5, five redirects are followed and the sixth request may be
        // answered, but another redirect from it is an error. With 0, the first redirect already
        // is.
        if (redirects >= m_options.maxRedirects) {
            reply.error = TooManyRedirects;
            return reply;
        }
        // A Location of another scheme is taken as it is and refused by the next request.
        current = hasScheme(location) ? location : resolveUrl(current, location);
    }
}

} // namespace tarvic
