/*
 * Builds list pages in two encodings from pairs of address and title, and wraps a finished body as
 * a 200 answer for LocalSite::set().
 */
#pragma once

#include "core/config/gbk.h"
#include "localsite.h"

// The pages of the test site. Titles are long enough (16 GBK bytes) to count as headlines.
namespace tarvic::testing {

// Titles and addresses go in without HTML escaping, so callers must pass text that is valid
// markup.
inline QByteArray anchors(const QList<std::pair<QString, QString>> &links)
{
    QString html;
    for (const auto &[href, title] : links)
        html += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n").arg(href, title);
    return html.toUtf8();
}

inline QByteArray utf8Page(const QList<std::pair<QString, QString>> &links)
{
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
           "<title>list</title></head><body><ul>\n"
        + anchors(links) + "</ul></body></html>\n";
}

// The page is joined as UTF-8, decoded to a QString and only then encoded, so the titles' bytes
// are GBK too.
inline QByteArray gbkPage(const QList<std::pair<QString, QString>> &links)
{
    return gbk::encode(QString::fromUtf8(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "<title>list</title></head><body><ul>\n"
        + anchors(links) + "</ul></body></html>\n"));
}

inline SiteAnswer page(QByteArray body)
{
    return SiteAnswer{200, "text/html", std::move(body), {}};
}

} // namespace tarvic::testing
