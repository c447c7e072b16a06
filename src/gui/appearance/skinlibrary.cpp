/*
 * Keeps the attached style sheet and the start-up palette as untouched originals and derives what
 * is shown from them. Attaching replaces the sheet and shows it unshifted; adjusting computes
 * shifted copies and leaves the originals alone, so repeated shifts never add up. All changes
 * reach the application through show().
 */
#include "skinlibrary.h"

#include "gui/common/guilog.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// The palette is taken here, so the object must be made before anything else changes the
// application's palette.
SkinLibrary::SkinLibrary(QApplication &app) : m_app(app), m_platformPalette(QApplication::palette())
{
}

void SkinLibrary::attachDefault()
{
    m_sheet.clear();
    show(m_sheet, m_platformPalette);
}

bool SkinLibrary::attachFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcGui) << "skin file not loaded:" << path << file.errorString();
        return false;
    }
    // The stored sheet is replaced only after the file has opened, which keeps the earlier skin on
    // failure.
    m_sheet = QString::fromUtf8(file.readAll());
    show(m_sheet, m_platformPalette);
    return true;
}

void SkinLibrary::adjustHsv(int hue, int saturation, int brightness)
{
    // Passing zeros through the shift would still rewrite the sheet, for instance #ABCDEF as
    // #abcdef, and show() would take it for a new one. Showing the original avoids that.
    if (hue == 0 && saturation == 0 && brightness == 0) {
        show(m_sheet, m_platformPalette);
        return;
    }
    QPalette palette = m_platformPalette;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            palette.setColor(g, r, shiftColor(m_platformPalette.color(g, r), hue, saturation, brightness));
        }
    }
    show(shiftSheet(m_sheet, hue, saturation, brightness), palette);
}

void SkinLibrary::show(const QString &sheet, const QPalette &palette)
{
    // The palette first: a sheet set afterwards repolishes every widget once, with both.
    QApplication::setPalette(palette);
    // Setting a style sheet restyles the whole program, so an unchanged one is not set again.
    if (m_app.styleSheet() != sheet)
        m_app.setStyleSheet(sheet);
}

// With 50, 50, 50 the colour #336699 (hue 210, saturation 170, value 153) gets hue 390 % 360 = 30,
// saturation 170 + 42 = 212 and value 153 + 25 = 178. A hue of 100 is a full turn and equals 0.
QColor SkinLibrary::shiftColor(const QColor &color, int hue, int saturation, int brightness)
{
    hue = std::clamp(hue, 0, 100);
    saturation = std::clamp(saturation, 0, 100);
    brightness = std::clamp(brightness, 0, 100);
    const QColor hsv = color.toHsv();
    // A grey has no hue of its own (Qt reports -1), so it starts from 0, and its saturation
    // reaches 96 at most.
    const bool grey = hsv.hsvHue() < 0 || hsv.hsvSaturation() == 0;
    const int baseHue = grey ? 0 : hsv.hsvHue();
    const int h = (baseHue + hue * 360 / 100) % 360;
    const int s = grey ? 96 * saturation / 100
                       : hsv.hsvSaturation() + (255 - hsv.hsvSaturation()) * saturation / 100;
    const int v = hsv.value() + (255 - hsv.value()) * brightness / 200;
    // Without saturation a grey stays grey whatever the hue slider says; only its value may rise.
    if (grey && s == 0)
        return QColor::fromHsv(-1, 0, v, color.alpha());
    return QColor::fromHsv(h, s, v, color.alpha());
}

QString SkinLibrary::shiftSheet(const QString &sheet, int hue, int saturation, int brightness)
{
    // The word boundary demands exactly six digits: #fff and the eight-digit #80336699 are left as
    // they are.
    static const QRegularExpression colour(u"#([0-9a-fA-F]{6})\\b"_s);
    QString shifted;
    shifted.reserve(sheet.size());
    qsizetype last = 0;
    for (QRegularExpressionMatchIterator it = colour.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        shifted += QStringView(sheet).mid(last, match.capturedStart() - last);
        shifted += shiftColor(QColor(match.captured()), hue, saturation, brightness).name();
        last = match.capturedEnd();
    }
    // Copies the text after the last match, or the whole sheet when it holds no such colour.
    shifted += QStringView(sheet).mid(last);
    return shifted;
}

} // namespace tarvic
