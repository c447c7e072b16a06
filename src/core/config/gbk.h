#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The station's sites and files speak the Chinese code pages (GB2312, GBK). Text is Unicode
// inside; these helpers convert at the edges and measure lengths the way the collection rules
// count them, in GBK bytes. GB18030 is used for both directions: it contains GBK (and GB2312)
// byte for byte and can still represent every other character.
namespace tarvic::gbk {

// Decodes GB2312/GBK/GB18030 bytes. A byte sequence that is not valid becomes U+FFFD and
// decoding goes on with the next byte, so a damaged page never loses the rest of its text.
QString decode(QByteArrayView bytes);
// The same, and the offset of the first byte that was not valid (-1 when every byte was).
QString decode(QByteArrayView bytes, qsizetype *firstInvalid);

// Encodes as GB18030: GBK bytes for every GBK character, four-byte codes for the rest.
QByteArray encode(QStringView text);

// Length of the text in GBK bytes (an ASCII character counts 1, a Chinese character 2).
qsizetype byteLength(QStringView text);

// Encodes in strict GB2312; every character GB2312 lacks becomes a numeric character
// reference, as XML files declared "GB2312" must carry them for every reader to understand.
QByteArray encodeGb2312WithCharRefs(QStringView text);

} // namespace tarvic::gbk
