/*
 * Converts between UTF-16 and the Chinese code pages with iconv. Each thread keeps one converter
 * per direction, opened at first use and reset before each conversion. Both encoders share
 * encodeWith and differ in the converter and in what they write for a character the target lacks,
 * while decode has its own loop that marks bad bytes and goes on. If a converter cannot be opened,
 * the result is empty.
 */
#include "gbk.h"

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
    Converter &conv = gb18030ToUtf16();
    if (bytes.isEmpty() || !conv.valid())
        return out;
    out.reserve(bytes.size());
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
        // What was converted before the error has already been appended, so only the bad byte
        // remains to be dealt with.
        if (rc != size_t(-1) || errno == E2BIG)
            continue;
        // An invalid or truncated sequence: mark it and resynchronise on the next byte.
        if (firstInvalid && *firstInvalid < 0)
            *firstInvalid = in - bytes.data();
        out.append(QChar::ReplacementCharacter);
        // iconv stops at the start of the bad sequence. The bytes 41 FF 42 give "A", U+FFFD and
        // "B", with firstInvalid at 1.
        ++in;
        --inLeft;
        cd = conv.handle();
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
