#pragma once

#include <QByteArray>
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
    // A page that has not arrived this long after its fetcher's first request ends: a page that
    // trickles a byte now and then would otherwise hold its worker as long as the server likes.
    // Redirects and a refresh target fetched by the same object count against the same deadline.
    std::chrono::milliseconds transferDeadline{120000};
    qint64 maxBodyBytes = qint64(32) * 1024 * 1024;
    int maxRedirects = 10;
    // When set and true, a running fetch ends at its next progress report (within a second or
    // so): the station ends its jobs promptly at exit.
    const std::atomic<bool> *abortFlag = nullptr;
    // Certificate authorities to trust instead of the system's; empty for the system's.
    QString caBundle;
    // The body exactly as sent (a picture, a file) instead of the station's lines; a transfer
    // that breaks inside it then gives nothing, since part of a file is of no use.
    bool rawBody = false;
};

// Fetches one page over HTTP or HTTPS and hands back its bytes. One object serves one page (a
// crawl job's page and its refresh target) on one thread; every fetch uses its own connection,
// and all of them share the deadline that the first one starts. Failures never raise: fetchPage
// returns false and errorText() says why.
//
// The body is delivered line by line as the station has always read it: every line, without its
// line feed, is followed by "\r\n", so a CR LF page comes out with CR CR LF. Redirects (300 to
// 308) are followed here, a relative Location being resolved against the address just fetched;
// a chain ends after maxRedirects. Certificates are verified.
class CProWebCode {
public:
    static constexpr std::uint32_t NoStatus = 0xFFFFFFFFu;

    explicit CProWebCode(FetchOptions options = {});
    virtual ~CProWebCode();
    CProWebCode(const CProWebCode &) = delete;
    CProWebCode &operator=(const CProWebCode &) = delete;

    // Appends the body of url (after redirects) to body, which the caller passes empty. True
    // only when the final response had a status from 200 to 299 and its body was read to the
    // end. A failure empties body, except for a transfer that broke while the body was read:
    // the complete lines read before stay.
    bool fetchPage(const QString &url, QByteArray &body);

    // The text of the last failure; empty until one happens, never cleared by a success. A
    // status without a text of its own (for example 418) leaves it as it was.
    const QString &errorText() const { return m_strError; }
    // The HTTP status of the last response, NoStatus when none arrived.
    std::uint32_t statusCode() const { return m_dwStatusCode; }
    // The address fetched last: after redirects, the one whose body was delivered. Relative
    // links of the page resolve against it.
    const QString &finalUrl() const { return m_finalUrl; }
    // The charset parameter of the last response's Content-Type, empty when it named none.
    const QByteArray &contentCharset() const { return m_contentCharset; }
    // The whole Content-Type value of the last response that delivered a body, empty when it
    // sent none: a feed is told from a page by it.
    const QByteArray &contentType() const { return m_contentType; }

    // The error texts of this fetcher, besides the status table.
    static QString statusText(std::uint32_t status);

private:
    enum class Outcome { Body, Redirect, Failed };
    Outcome fetchOnce(const QString &url, QByteArray &body, QString &location,
                      std::chrono::steady_clock::time_point deadline);

    FetchOptions m_options;
    std::optional<std::chrono::steady_clock::time_point> m_deadline; // set by the first fetch
    QString m_strError;
    std::uint32_t m_dwStatusCode = NoStatus;
    QString m_finalUrl;
    QByteArray m_contentCharset;
    QByteArray m_contentType;
};

} // namespace tarvic
