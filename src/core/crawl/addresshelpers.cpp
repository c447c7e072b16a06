#include "addresshelpers.h"

#include "core/config/gbk.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// Position of the n-th (1-based) occurrence of c, or -1.
qsizetype nthIndexOf(QStringView text, QChar c, qsizetype n)
{
    qsizetype pos = -1;
    for (qsizetype i = 0; i < n; ++i) {
        pos = text.indexOf(c, pos + 1);
        if (pos < 0)
            return -1;
    }
    return pos;
}

// Length of the scheme prefix ("http://" 7, "https://" 8) of the first scheme found anywhere in
// the address, either all lower or all upper case; 0 when there is none.
qsizetype schemeLength(QStringView url)
{
    qsizetype best = -1;
    qsizetype length = 0;
    const auto consider = [&](QStringView scheme) {
        const qsizetype at = url.indexOf(scheme);
        if (at >= 0 && (best < 0 || at < best)) {
            best = at;
            length = scheme.size();
        }
    };
    consider(u"http://");
    consider(u"HTTP://");
    consider(u"https://");
    consider(u"HTTPS://");
    return best < 0 ? 0 : length;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

bool hasScheme(QStringView address)
{
    // A scheme is a letter, then letters, digits, "+", "-" or ".", then ":" (RFC 3986).
    if (address.isEmpty() || !isAsciiLetter(address.front()))
        return false;
    for (qsizetype i = 1; i < address.size(); ++i) {
        const QChar c = address[i];
        if (c == u':')
            return true;
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return false;
}

bool isAbsoluteAddress(QStringView address)
{
    return address.startsWith(u"http://", Qt::CaseInsensitive) || address.startsWith(u"https://", Qt::CaseInsensitive);
}

QString tidyAddress(QString address)
{
    if (!address.isEmpty() && address.indexOf(u'#') == address.size() - 1)
        address.chop(1);
    const qsizetype schemeEnd = address.indexOf(u"://");
    const qsizetype pathStart = schemeEnd < 0 ? 0 : address.indexOf(u'/', schemeEnd + 3);
    if (pathStart < 0)
        return address;
    qsizetype pathEnd = address.size();
    for (const QChar stop : {u'?', u'#'}) {
        const qsizetype at = address.indexOf(stop, pathStart);
        if (at >= 0)
            pathEnd = std::min(pathEnd, at);
    }
    // "/./" becomes "/"; the search goes on from the same slash, so "/././" goes too.
    for (qsizetype at = address.indexOf(u"/./", pathStart); at >= 0 && at + 3 <= pathEnd;
         at = address.indexOf(u"/./", at)) {
        address.remove(at + 1, 2);
        pathEnd -= 2;
    }
    return address;
}

QString resolveUrl(QString base, QString relative)
{
    if (base.size() < 8 || base.indexOf(u'/', 8) < 0)
        base += u'/';
    relative.remove(u'\'');

    // A scheme-relative link ("//host/x") names its own host; pasting it behind the base would
    // store an address that leads nowhere. It takes the scheme of the page.
    if (relative.startsWith(u"//")) {
        const qsizetype schemeEnd = base.indexOf(u"://");
        return tidyAddress((schemeEnd > 0 ? base.left(schemeEnd + 1) : u"http:"_s) + relative);
    }

    if (relative.contains(u"../") && !relative.startsWith(u'/')) {
        const qsizetype n = relative.count(u"../");
        relative.remove(u"../"_s);
        const qsizetype slashes = base.count(u'/');
        const qsizetype k = std::max<qsizetype>(slashes - n, 3);
        const qsizetype cut = nthIndexOf(base, u'/', k);
        if (cut >= 0)
            base.truncate(cut + 1);
        if (!base.endsWith(u'/'))
            base += u'/';
        return tidyAddress(base + relative);
    }
    if (relative.startsWith(u'/')) {
        const qsizetype cut = nthIndexOf(base, u'/', 3);
        if (cut >= 0)
            base.truncate(cut);
        return tidyAddress(base + relative);
    }
    const qsizetype lastSlash = base.lastIndexOf(u'/');
    if (lastSlash >= 1)
        base.truncate(lastSlash + 1);
    return tidyAddress(base + relative);
}

QString siteHost(const QString &url)
{
    const qsizetype scheme = schemeLength(url);
    if (scheme == 0)
        return url;
    QString host = url.mid(scheme);
    const qsizetype slash = host.indexOf(u'/');
    if (slash >= 0)
        host.truncate(slash);
    return host;
}

QString baseDirectory(const QString &url)
{
    const qsizetype scheme = schemeLength(url);
    if (scheme == 0)
        return url;
    const qsizetype lastSlash = url.lastIndexOf(u'/');
    // The last slash belongs to the scheme itself: the page is the site's root.
    const qsizetype schemeEnd = url.indexOf(u"://") + 2;
    if (lastSlash <= schemeEnd)
        return url + u'/';
    return url.left(lastSlash + 1);
}

QString percentEncodeInCodePage(const QString &url)
{
    // The host keeps its characters: the URL parser turns a non-ASCII host into its ASCII form.
    const qsizetype schemeEnd = url.indexOf(u"://");
    qsizetype pathStart = 0;
    if (schemeEnd >= 0) {
        pathStart = url.size();
        for (const QChar stop : {u'/', u'?', u'#'}) {
            const qsizetype at = url.indexOf(stop, schemeEnd + 3);
            if (at >= 0)
                pathStart = std::min(pathStart, at);
        }
    }
    QString out = url.left(pathStart);
    for (qsizetype i = pathStart; i < url.size(); ++i) {
        const QChar c = url[i];
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        const qsizetype length = c.isHighSurrogate() && i + 1 < url.size() && url[i + 1].isLowSurrogate() ? 2 : 1;
        const QByteArray bytes = gbk::encode(QStringView(url).sliced(i, length));
        for (const char byte : bytes)
            out += u'%' + QString::number(uchar(byte), 16).toUpper().rightJustified(2, u'0');
        i += length - 1;
    }
    return out;
}

} // namespace tarvic
