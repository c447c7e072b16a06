/*
 * Recognises a picture by its leading bytes and reads its pixel size at the offsets that format
 * fixes, without decoding the image. JPEG has no fixed offset, so its segments are walked until a
 * frame header turns up. Data too short or of no known kind gives an empty PictureInfo, which
 * isValid() rejects.
 */
#include "pictureinfo.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic::docmaker {

namespace {

quint32 bigEndian(const QByteArray &b, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | quint8(b[at + i]);
    return value;
}

quint32 littleEndian(const QByteArray &b, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(b[at + i]);
    return value;
}

PictureInfo jpegInfo(const QByteArray &b)
{
    qsizetype at = 2;
    while (at + 9 < b.size()) {
        if (quint8(b[at]) != 0xFF)
            return {};
        const quint8 marker = quint8(b[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (startOfFrame)
            return {u"jpeg"_s, u"image/jpeg"_s, int(bigEndian(b, at + 7, 2)), int(bigEndian(b, at + 5, 2))};
        // A segment's length counts its own two bytes but not the marker: FF E0 00 10 moves at on
        // by 18, to the next marker.
        at += 2 + bigEndian(b, at + 2, 2);
    }
    return {};
}

} // namespace

PictureInfo readPictureInfo(const QByteArray &b)
{
    if (b.startsWith("\x89PNG\r\n\x1a\n") && b.size() >= 24)
        return {u"png"_s, u"image/png"_s, int(bigEndian(b, 16, 4)), int(bigEndian(b, 20, 4))};
    if ((b.startsWith("GIF87a") || b.startsWith("GIF89a")) && b.size() >= 10)
        return {u"gif"_s, u"image/gif"_s, int(littleEndian(b, 6, 2)), int(littleEndian(b, 8, 2))};
    if (b.startsWith("\xFF\xD8"))
        return jpegInfo(b);
    if (b.startsWith("BM") && b.size() >= 26) {
        // A negative height marks rows stored top down; -480 is reported as 480.
        const int height = int(qint32(littleEndian(b, 22, 4)));
        return {u"bmp"_s, u"image/bmp"_s, int(qint32(littleEndian(b, 18, 4))), height < 0 ? -height : height};
    }
    return {};
}

} // namespace tarvic::docmaker
