#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

namespace tarvic::docmaker {

// Downloads a picture over HTTP or HTTPS as raw bytes with the station's page fetcher (its
// time-outs, redirects, certificate checks and reasons), so a server that trickles a byte now and
// then cannot hold a document program past the deadline. A body over maxBytes ends the download.
// False with the fetcher's reason on failure.
bool downloadPicture(const QString &url, qint64 maxBytes, QByteArray *bytes, QString *error,
                     std::chrono::milliseconds deadline = std::chrono::minutes(2));

} // namespace tarvic::docmaker
