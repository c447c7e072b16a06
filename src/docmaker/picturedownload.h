#pragma once

#include "core/crawl/httptransport.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace tarvic::docmaker {

// Downloads a picture as raw bytes with the station's transport: HTTP or HTTPS only, redirects
// followed (to http and https only), certificates verified, the station's proxy settings. A body
// over maxBytes, or a download still running at the deadline, ends it. False with the reason, in
// the page fetcher's words, on failure.
bool downloadPicture(const QString &url, qint64 maxBytes, QByteArray *bytes, QString *error,
                     std::chrono::milliseconds deadline = FetchOptions().transferDeadline);

} // namespace tarvic::docmaker
