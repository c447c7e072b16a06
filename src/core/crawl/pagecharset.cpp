#include "pagecharset.h"

#include "core/config/asciirun.h"
#include "core/config/gbk.h"

#include <QStringDecoder>

namespace tarvic {
namespace {

constexpr qsizetype DeclarationWindow = 1000;

struct Utf8Check {
    bool valid = true;
    // Set as soon as a byte above 0x7F is met, before its sequence is checked, so it proves UTF-8
    // only together with valid.
    bool multiByte = false;
};

// Strict UTF-8 validation (no overlongs, no surrogates, nothing above U+10FFFF).
Utf8Check checkUtf8(QByteArrayView bytes)
{
    Utf8Check result;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            p = asciiRunEnd(p, end);
            continue;
        }
        result.multiByte = true;
        const unsigned char c = *p;
        int extra = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            result.valid = false;
            return result;
        }
        if (end - p <= extra) {
            result.valid = false;
            return result;
        }
        if (p[1] < lo || p[1] > hi) {
            result.valid = false;
            return result;
        }
        for (int i = 2; i <= extra; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) {
                result.valid = false;
                return result;
            }
        }
        p += extra + 1;
    }
    return result;
}

bool isGbkFamily(const QByteArray &name)
{
    return name == "gb2312" || name == "gbk" || name == "gb18030" || name == "x-gbk"
        || name == "cp936" || name == "windows-936" || name == "euc-cn" || name == "csgb2312"
        || name == "chinese" || name == "iso-ir-58" || name == "gb_2312-80" || name == "x-euc-cn";
}

bool isUtf8Name(const QByteArray &name)
{
    return name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8";
}

// What the first bytes of the page declare, searched as plain text.
QByteArray declaredCharset(QByteArrayView body)
{
    const QByteArrayView head = body.first(std::min(body.size(), DeclarationWindow));
    // The GBK names are tried over the whole window first, so they win even when "utf-8" stands
    // earlier in the page.
    for (const char *gbkName : {"gb2312", "GB2312", "gbk", "GBK"}) {
        if (head.contains(QByteArrayView(gbkName)))
            return "gbk";
    }
    if (head.contains("utf-8") || head.contains("UTF-8"))
        return "utf-8";
    return {};
}

// Western single-byte names that servers send by default (Tomcat, old Apache set-ups) for pages
// that are really GBK; they carry no information about a Chinese page.
bool isServerDefault(const QByteArray &name)
{
    return name == "iso-8859-1" || name == "latin1" || name == "iso8859-1" || name == "us-ascii"
        || name == "ascii" || name == "windows-1252";
}

qsizetype replacementCount(QStringView text)
{
    return text.count(QChar::ReplacementCharacter);
}

} // namespace

QByteArray charsetFromContentType(QByteArrayView contentType)
{
    // Lowered only to find the parameter; the value is cut from the original bytes and keeps its
    // case. The offsets fit both because lowering leaves the length unchanged.
    const QByteArray lower = contentType.toByteArray().toLower();
    qsizetype at = lower.indexOf("charset=");
    if (at < 0)
        return {};
    at += 8;
    qsizetype end = at;
    while (end < contentType.size() && contentType[end] != ';' && contentType[end] != ' '
           && contentType[end] != '\t')
        ++end;
    QByteArray value = contentType.sliced(at, end - at).toByteArray();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.mid(1, value.size() - 2);
    return value.trimmed();
}

CharsetDecision decidePageCharset(QByteArrayView body, QByteArrayView httpCharset)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return {PageCharset::Utf8, {}};
    if (body.startsWith("\xFF\xFE"))
        return {PageCharset::Other, "UTF-16LE"};
    if (body.startsWith("\xFE\xFF"))
        return {PageCharset::Other, "UTF-16BE"};

    QByteArray declared = httpCharset.toByteArray().trimmed().toLower();
    if (declared.isEmpty() || isServerDefault(declared))
        declared = declaredCharset(body);

    const Utf8Check utf8 = checkUtf8(body);
    if (declared.isEmpty())
        return {utf8.valid ? PageCharset::Utf8 : PageCharset::Gbk, {}};
    if (isUtf8Name(declared)) {
        if (utf8.valid)
            return {PageCharset::Utf8, {}};
        // Declared UTF-8 but broken: GBK only when GBK reads the bytes with fewer faults.
        const qsizetype asUtf8 = replacementCount(QString::fromUtf8(body));
        const qsizetype asGbk = replacementCount(gbk::decode(body));
        // A tie keeps the declaration: 2 faults each way stays UTF-8, 2 against 0 gives GBK.
        return {asGbk < asUtf8 ? PageCharset::Gbk : PageCharset::Utf8, {}};
    }
    // multiByte is required because pure ASCII is valid UTF-8 too and contradicts nothing; such a
    // body keeps its declared charset.
    if (utf8.valid && utf8.multiByte)
        return {PageCharset::Utf8, {}};
    if (isGbkFamily(declared))
        return {PageCharset::Gbk, {}};
    // Only a name that Qt can decode is passed on, since decodePageText builds its decoder from
    // it.
    if (QStringDecoder(declared.constData()).isValid())
        return {PageCharset::Other, declared};
    // The declared name is unknown here. Valid now means plain ASCII or empty, as valid multi-byte
    // text has returned above.
    return {utf8.valid ? PageCharset::Utf8 : PageCharset::Gbk, {}};
}

QString decodePageText(QByteArrayView body, QByteArrayView httpCharset)
{
    const CharsetDecision decision = decidePageCharset(body, httpCharset);
    switch (decision.charset) {
    case PageCharset::Utf8:
        return QString::fromUtf8(body.startsWith("\xEF\xBB\xBF") ? body.sliced(3) : body);
    case PageCharset::Gbk:
        return gbk::decode(body);
    case PageCharset::Other: {
        QStringDecoder decoder(decision.name.constData(), QStringDecoder::Flag::Stateless);
        // Drops the two mark bytes so that they don't reach the text; only the local view moves.
        if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF"))
            body = body.sliced(2);
        return decoder(body);
    }
    }
    return {};
}

} // namespace tarvic
