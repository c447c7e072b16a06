#include "articleextraction.h"

#include "articlelog.h"
#include "pagecharset.h"
#include "prowebcode.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

bool fetchArticle(const QString &url, ExtractedArticle *article, QString *error)
{
    *article = ExtractedArticle();
    CProWebCode fetcher;
    QByteArray body;
    if (!fetcher.fetchPage(url, body)) {
        QString reason = fetcher.errorText();
        if (reason.isEmpty())
            reason = u"无法读取页面"_s;
        qCInfo(lcArticle) << "article fetch failed:" << url << reason;
        if (error)
            *error = reason;
        return false;
    }
    const QString html = decodePageText(body, fetcher.contentCharset());
    const QString finalUrl = fetcher.finalUrl().isEmpty() ? url : fetcher.finalUrl();
    *article = extractArticle(html, QUrl(finalUrl));
    if (article->paragraphs.isEmpty()) {
        qCInfo(lcArticle) << "no article text on" << finalUrl;
        if (error)
            *error = u"页面中没有找到正文"_s;
        return false;
    }
    return true;
}

} // namespace tarvic
