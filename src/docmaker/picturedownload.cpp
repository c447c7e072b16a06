#include "picturedownload.h"

#include "prowebcode.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic::docmaker {

bool downloadPicture(const QString &url, qint64 maxBytes, QByteArray *bytes, QString *error,
                     std::chrono::milliseconds deadline)
{
    bytes->clear();
    FetchOptions options;
    options.maxBodyBytes = maxBytes;
    options.transferDeadline = deadline;
    options.rawBody = true;
    CProWebCode fetcher(options);
    if (fetcher.fetchPage(url, *bytes))
        return true;
    bytes->clear();
    *error = fetcher.errorText();
    if (error->isEmpty())
        *error = CProWebCode::statusText(fetcher.statusCode());
    if (error->isEmpty())
        *error = u"HTTP "_s + QString::number(fetcher.statusCode());
    return false;
}

} // namespace tarvic::docmaker
