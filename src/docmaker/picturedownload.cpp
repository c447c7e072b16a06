#include "picturedownload.h"

#include <curl/curl.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::docmaker {

namespace {

struct Sink {
    QByteArray *bytes;
    qint64 maxBytes;
    bool tooLarge = false;
};

size_t receive(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t length = size * count;
    if (sink->bytes->size() + qint64(length) > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;
    }
    sink->bytes->append(data, qsizetype(length));
    return length;
}

} // namespace

bool downloadPicture(const QString &url, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    bytes->clear();
    if (!url.startsWith(u"http://"_s, Qt::CaseInsensitive) && !url.startsWith(u"https://"_s, Qt::CaseInsensitive)) {
        *error = u"not an http address"_s;
        return false;
    }
    CURL *curl = curl_easy_init();
    if (!curl) {
        *error = u"no transfer handle"_s;
        return false;
    }
    Sink sink{bytes, maxBytes};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/4.0 404 0 64");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        *error = u"larger than the limit"_s;
        bytes->clear();
        return false;
    }
    if (code != CURLE_OK) {
        *error = QString::fromUtf8(curl_easy_strerror(code));
        bytes->clear();
        return false;
    }
    if (status < 200 || status > 299) {
        *error = u"HTTP status "_s + QString::number(status);
        bytes->clear();
        return false;
    }
    return true;
}

} // namespace tarvic::docmaker
