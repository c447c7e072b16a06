#pragma once

#include <QByteArray>
#include <QString>

namespace tarvic::repost {

struct HttpAnswer {
    bool transferred = false; // a response arrived whole (whatever its status)
    long status = 0;
    QByteArray contentType;
    QByteArray body;
    QString error;            // why nothing (or not all) arrived
};

// The exact bytes of a resource (a picture): unlike the page fetcher, which hands pages over line by
// line, nothing is added or changed. Only http and https, redirects included; certificates are
// verified; a body beyond maxBytes ends the transfer with an error.
HttpAnswer getBytes(const QString &url, qint64 maxBytes);

// POSTs a JSON document with "Authorization: Bearer token". Certificates are verified and
// redirects are not followed, so the token never goes anywhere but the configured address.
HttpAnswer postJson(const QString &url, const QByteArray &json, const QString &token);

} // namespace tarvic::repost
