#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace tarvic {

// Call once on the main thread before any worker fetches (libcurl's global set-up is not
// thread-safe).
void initialiseNetworkLibrary();

struct FetchOptions {
    std::chrono::milliseconds connectTimeout{5000};
    // A transfer that receives nothing for this long ends.
    std::chrono::milliseconds noProgressTimeout{60000};
    // A request that has not been answered this long after its transport's first request ends:
    // a server that trickles a byte now and then would otherwise hold its caller as long as it
    // likes. Redirects and later requests of the same object count against the same deadline.
    std::chrono::milliseconds transferDeadline{120000};
    qint64 maxBodyBytes = qint64(32) * 1024 * 1024;
    int maxRedirects = 10;
    // When set and true, a running transfer ends at its next progress report (within a second or
    // so): the station ends its jobs promptly at exit.
    const std::atomic<bool> *abortFlag = nullptr;
    // Certificate authorities to trust instead of the system's; empty for the system's.
    QString caBundle;
};

// The answer of HttpTransport: what arrived, and why not all of it.
struct HttpReply {
    static constexpr std::uint32_t NoStatus = 0xFFFFFFFFu;

    // A final response arrived whole (whatever its status).
    bool complete = false;
    // The status of the last response that sent one, NoStatus when none did.
    std::uint32_t status = NoStatus;
    // The address asked last: after redirects, the one whose answer this is.
    QString finalUrl;
    // The Content-Type of the final response, empty when it sent none.
    QByteArray contentType;
    // The body exactly as it arrived. When the transfer broke inside a 2xx body, what came
    // before the break; otherwise empty for a failure.
    QByteArray body;
    // The reason of a failure in the station's words; empty for a success, and for a complete
    // answer whose status has no text of its own (for example 418).
    QString error;

    // The final response was a 2xx and its body arrived whole.
    bool ok() const { return complete && status >= 200 && status <= 299; }
};

// The one HTTP client of the station: every page, picture and post goes through it, so they all
// keep the same limits (connect time-out, no-progress time-out, one overall deadline, body cap),
// verify certificates, use the system's proxy settings (libcurl's http_proxy, https_proxy and
// no_proxy) and report failures in the same words.
//
// One object serves one task on one thread; every request uses its own connection and all of
// them share the deadline the first one starts. Only http and https are fetched, redirects
// included. HTTP/1.1 is spoken, and only the given header lines are sent besides those libcurl
// always sends (Host, Accept: */* when none is given, and a post's length and type).
class HttpTransport {
public:
    explicit HttpTransport(FetchOptions options = {});
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    // GET. Redirects (300 to 308) are followed here, a relative Location being resolved against
    // the address just asked; a chain ends after maxRedirects. The body of a response other
    // than 2xx is not read.
    HttpReply get(const QString &url, const QList<QByteArray> &headers = {});

    // POST of body. Redirects are not followed (what is posted goes to this address only), and
    // the body of every answer is read, within the cap.
    HttpReply post(const QString &url, const QByteArray &body, const QList<QByteArray> &headers);

    // The texts of the HTTP statuses the station names; empty for any other.
    static QString statusText(std::uint32_t status);

private:
    struct Request;
    HttpReply perform(const QString &url, const Request &request);

    FetchOptions m_options;
    std::optional<std::chrono::steady_clock::time_point> m_deadline; // set by the first request
};

} // namespace tarvic
