#pragma once

#include <QByteArray>
#include <QString>

namespace tarvic::docmaker {

// Downloads a picture over HTTP or HTTPS (redirects followed, certificates verified) as raw
// bytes. A body over maxBytes ends the download. False with the reason on failure.
bool downloadPicture(const QString &url, qint64 maxBytes, QByteArray *bytes, QString *error);

} // namespace tarvic::docmaker
