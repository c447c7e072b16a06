#pragma once

#include <QByteArray>
#include <QString>

namespace tarvic::docmaker {

// What a document needs to know of a downloaded picture: its kind and its size in pixels, read
// from the file's own header (the address says nothing reliable).
struct PictureInfo {
    QString extension; // "png", "jpeg", "gif" or "bmp"; empty when the bytes are none of them
    QString contentType;
    int width = 0;
    int height = 0;
    bool isValid() const { return !extension.isEmpty() && width > 0 && height > 0; }
};

PictureInfo readPictureInfo(const QByteArray &bytes);

} // namespace tarvic::docmaker
