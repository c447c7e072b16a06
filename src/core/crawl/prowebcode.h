#pragma once

#include "httptransport.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace tarvic {

// Fetches one page over HTTP or HTTPS and hands back its bytes. One object serves one page (a
// crawl job's page and its refresh target) on one thread; every fetch uses its own connection
// of the station's transport, and all of them share the deadline that the first one starts.
// Failures never raise: fetchPage returns false and errorText() says why.
//
// The body is delivered line by line as the station has always read it: every line, without its
// line feed, is followed by "\r\n", so a CR LF page comes out with CR CR LF. Redirects (300 to
// 308) are followed, a relative Location being resolved against the address just fetched;
// a chain ends after maxRedirects. Certificates are verified.
class CProWebCode {
public:
    static constexpr std::uint32_t NoStatus = HttpReply::NoStatus;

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
    HttpTransport m_transport;
    QString m_strError;
    std::uint32_t m_dwStatusCode = NoStatus;
    QString m_finalUrl;
    QByteArray m_contentCharset;
    QByteArray m_contentType;
};

} // namespace tarvic
