#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace tarvic {

// A small picture of the station's parts (a tree panel, buttons, a tab with a list) drawn with
// the style sheet; an empty sheet draws the platform style. Drawn off screen, and true to the
// sheet only while the program itself shows no style sheet.
inline constexpr QSize kSkinPreviewSize(250, 160);
QPixmap renderSkinPreview(const QString &sheet, const QString &caption);

} // namespace tarvic
