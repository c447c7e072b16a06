#pragma once

#include "core/crawl/httptransport.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace tarvic::repost {

struct HttpAnswer {
    bool transferred = false; // a response arrived whole (whatever its status)
    long status = 0;
    QByteArray contentType;
    QByteArray body;
    QString error;            // why nothing (or not all) arrived, in the page fetcher's words
};

// Both go through the station's transport: its time-outs, one overall deadline for the whole
// request, certificates verified, the station's proxy settings.

// The exact bytes of a resource (a picture): unlike the page fetcher, which hands pages over line by
// line, nothing is added or changed. Only http and https, redirects included; a body beyond
// maxBytes ends the transfer with an error.
HttpAnswer getBytes(const QString &url, qint64 maxBytes,
                    std::chrono::milliseconds deadline = FetchOptions().transferDeadline);

// POSTs a JSON document with "Authorization: Bearer token". Redirects are not followed, so the
// token never goes anywhere but the configured address.
HttpAnswer postJson(const QString &url, const QByteArray &json, const QString &token);

} // namespace tarvic::repost
