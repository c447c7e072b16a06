#include "gbk.h"

#include "asciirun.h"

#include <array>
#include <cerrno>
#include <iconv.h>

namespace tarvic::gbk {
namespace {

// One converter per direction and thread: iconv_open is far more expensive than a conversion.
class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    // A copy would close the same iconv descriptor twice.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // back to the initial shift state
        return m_cd;
    }

private:
    iconv_t m_cd;
};

Converter &gb18030ToUtf16()
{
    // An iconv descriptor carries state and must not be used by two threads at once. Naming the
    // byte order (LE) keeps iconv from writing a byte order mark into the text.
    thread_local Converter c("UTF-16LE", "GB18030");
    return c;
}

Converter &utf16ToGb18030()
{
    thread_local Converter c("GB18030", "UTF-16LE");
    return c;
}

Converter &utf16ToGb2312()
{
    thread_local Converter c("GB2312", "UTF-16LE");
    return c;
}

// Runs a conversion from UTF-16. onUnencodable is called with the code point that the target
// cannot represent and returns the bytes to write instead; the input then skips that character.
template <typename Fallback>
QByteArray encodeWith(Converter &conv, QStringView text, Fallback onUnencodable)
{
    QByteArray out;
    if (text.isEmpty() || !conv.valid())
        return out;
    // A guess that spares reallocations, not a limit: a four-byte code or a character reference
    // takes more room, and append grows the array.
    out.reserve(text.size() * 2 + 16);
    iconv_t cd = conv.handle();
    auto *in = reinterpret_cast<char *>(const_cast<QChar *>(text.data()));
    size_t inLeft = size_t(text.size()) * sizeof(QChar);
    char buffer[4096];
    // iconv moves in and inLeft past what it has converted, even when it stops with an error, so
    // each round resumes where the last one stopped.
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, qsizetype(outPtr - buffer));
        if (rc != size_t(-1))
            continue;
        // The buffer was full; its contents are already in out, so the same input simply goes on.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: one character (maybe a surrogate pair) that cannot be written.
        const auto *current = reinterpret_cast<const char16_t *>(in);
        char32_t code = current[0];
        size_t units = 1;
        // The pair D83D DE00 becomes the single code point 1F600 and both units are skipped. A
        // lone surrogate is passed on as it is and skips one unit.
        if (QChar::isHighSurrogate(current[0]) && inLeft >= 4 && QChar::isLowSurrogate(current[1])) {
            code = QChar::surrogateToUcs4(current[0], current[1]);
            units = 2;
        }
        out.append(onUnencodable(code));
        in += units * sizeof(char16_t);
        inLeft -= units * sizeof(char16_t);
        cd = conv.handle();
    }
    char *outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // A call without input writes whatever the converter still needs to return to its initial
    // state.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, qsizetype(outPtr - buffer));
    return out;
}

// Appends the decoding of bytes to out; an invalid or cut sequence becomes U+FFFD and the reading
// goes on at the next byte. `offset` is where bytes begin in the page, for firstInvalid.
void decodeWithIconv(QByteArrayView bytes, QString &out, qsizetype *firstInvalid, qsizetype offset)
{
    Converter &conv = gb18030ToUtf16();
    iconv_t cd = conv.handle();
    auto *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char16_t buffer[2048];
    while (inLeft > 0) {
        auto *outPtr = reinterpret_cast<char *>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(reinterpret_cast<const QChar *>(buffer),
                   qsizetype((outPtr - reinterpret_cast<char *>(buffer)) / 2));
        if (rc != size_t(-1) || errno == E2BIG)
            continue;
        if (firstInvalid && *firstInvalid < 0)
            *firstInvalid = offset + (in - bytes.data());
        out.append(QChar::ReplacementCharacter);
        ++in;
        --inLeft;
        cd = conv.handle();
    }
}

// Every two-byte code of GB18030 (lead 0x81-0xFE, trail 0x40-0xFE but 0x7F) as iconv reads it,
// asked once per process; 0 where iconv does not give a single UTF-16 unit for it.
class TwoByteCodes {
public:
    TwoByteCodes()
    {
        Converter conv("UTF-16LE", "GB18030");
        if (!conv.valid())
            return;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F)
                    continue;
                char in[2] = {char(lead), char(trail)};
                char16_t out[2] = {};
                char *inPtr = in;
                size_t inLeft = sizeof in;
                auto *outPtr = reinterpret_cast<char *>(out);
                size_t outLeft = sizeof out;
                const size_t rc = iconv(conv.handle(), &inPtr, &inLeft, &outPtr, &outLeft);
                const bool oneUnit = rc != size_t(-1) && inLeft == 0 && outLeft == sizeof(char16_t);
                if (oneUnit && !QChar::isSurrogate(out[0]))
                    m_codes[index(lead, trail)] = out[0];
            }
        }
    }

    char16_t lookup(unsigned char lead, unsigned char trail) const
    {
        if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE || trail == 0x7F)
            return 0;
        return m_codes[index(lead, trail)];
    }

private:
    static constexpr int kTrails = 0xFE - 0x40 + 1;
    static int index(int lead, int trail) { return (lead - 0x81) * kTrails + (trail - 0x40); }

    std::array<char16_t, (0xFE - 0x81 + 1) * kTrails> m_codes{};
};

const TwoByteCodes &twoByteCodes()
{
    static const TwoByteCodes codes;
    return codes;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    return decode(bytes, nullptr);
}

QString decode(QByteArrayView bytes, qsizetype *firstInvalid)
{
    if (firstInvalid)
        *firstInvalid = -1;
    QString out;
    if (bytes.isEmpty() || !gb18030ToUtf16().valid())
        return out;
    // ASCII and the two-byte codes are the whole of nearly every page: they are read by table,
    // and iconv takes over from the first byte the table does not answer for (a four-byte code,
    // an invalid or cut sequence), with the same result as if it had read the whole page.
    out.resize(bytes.size());
    char16_t *target = reinterpret_cast<char16_t *>(out.data());
    const TwoByteCodes &codes = twoByteCodes();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            for (const unsigned char *runEnd = asciiRunEnd(p, end); p < runEnd; ++p)
                *target++ = *p;
            continue;
        }
        const char16_t code = end - p >= 2 ? codes.lookup(p[0], p[1]) : 0;
        if (code == 0)
            break;
        *target++ = code;
        p += 2;
    }
    out.truncate(target - reinterpret_cast<const char16_t *>(out.constData()));
    if (p < end) {
        const qsizetype done = reinterpret_cast<const char *>(p) - bytes.data();
        decodeWithIconv(bytes.sliced(done), out, firstInvalid, done);
    }
    return out;
}

QByteArray encode(QStringView text)
{
    return encodeWith(utf16ToGb18030(), text, [](char32_t) -> QByteArray { return QByteArray("?"); });
}

qsizetype byteLength(QStringView text)
{
    // Pure ASCII is counted without converting. At the first other character the count so far is
    // dropped and the whole text is encoded: "A中" gives 3.
    qsizetype length = 0;
    bool allAscii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            allAscii = false;
            break;
        }
        ++length;
    }
    return allAscii ? length : encode(text).size();
}

QByteArray encodeGb2312WithCharRefs(QStringView text)
{
    // The euro sign, which GB2312 lacks, becomes "&#x20AC;". toUpper touches only the digits, so
    // the x stays lower case as XML requires.
    return encodeWith(utf16ToGb2312(), text, [](char32_t code) -> QByteArray {
        return "&#x" + QByteArray::number(uint(code), 16).toUpper() + ';';
    });
}

} // namespace tarvic::gbk
