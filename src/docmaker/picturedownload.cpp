#include "picturedownload.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::docmaker {

bool downloadPicture(const QString &url, qint64 maxBytes, QByteArray *bytes, QString *error,
                     std::chrono::milliseconds deadline)
{
    FetchOptions options;
    options.maxBodyBytes = maxBytes;
    options.transferDeadline = deadline;
    HttpTransport transport(options);
    // A picture's address goes out as the page wrote it: its characters beyond ASCII as UTF-8
    // escapes, as browsers send them, not in the page fetcher's GBK.
    const HttpReply reply = transport.get(QUrl(url).toString(QUrl::FullyEncoded),
                                          {"User-Agent: Mozilla/4.0 404 0 64"});
    if (!reply.ok()) {
        bytes->clear();
        *error = reply.error.isEmpty() ? u"HTTP "_s + QString::number(reply.status) : reply.error;
        return false;
    }
    *bytes = reply.body;
    return true;
}

} // namespace tarvic::docmaker
