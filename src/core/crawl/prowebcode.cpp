#include "prowebcode.h"

#include "pagecharset.h"

namespace tarvic {
namespace {

// The two request headers, exactly as every fetch has always sent them.
const QList<QByteArray> PageHeaders{"Accept: text/*", "User-Agent: Mozilla/4.0 404 0 64"};

// Appends the body as the station reads it: each line without its line feed, then "\r\n". With
// completeLinesOnly a trailing piece without line feed (a line cut off by a failure) is dropped.
void appendLines(QByteArray &out, QByteArrayView raw, bool completeLinesOnly)
{
    out.reserve(out.size() + raw.size() + raw.size() / 32 + 2);
    qsizetype start = 0;
    while (start < raw.size()) {
        const qsizetype lf = raw.indexOf('\n', start);
        if (lf < 0) {
            if (!completeLinesOnly) {
                out.append(raw.sliced(start));
                out.append("\r\n");
            }
            return;
        }
        out.append(raw.sliced(start, lf - start));
        out.append("\r\n");
        start = lf + 1;
    }
}

} // namespace

CProWebCode::CProWebCode(FetchOptions options) : m_transport(std::move(options)) {}

CProWebCode::~CProWebCode() = default;

QString CProWebCode::statusText(std::uint32_t status)
{
    return HttpTransport::statusText(status);
}

bool CProWebCode::fetchPage(const QString &url, QByteArray &body)
{
    const HttpReply reply = m_transport.get(url, PageHeaders);
    m_dwStatusCode = reply.status;
    m_finalUrl = reply.finalUrl;
    m_contentCharset.clear();
    m_contentType.clear();
    if (reply.ok()) {
        appendLines(body, reply.body, false);
        m_contentCharset = charsetFromContentType(reply.contentType);
        m_contentType = reply.contentType;
        return true;
    }
    body.clear();
    // The complete lines read before a transfer broke inside the page stay.
    if (!reply.complete && !reply.body.isEmpty())
        appendLines(body, reply.body, true);
    if (!reply.error.isEmpty())
        m_strError = reply.error;
    return false;
}

} // namespace tarvic
