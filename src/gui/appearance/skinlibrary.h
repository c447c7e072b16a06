#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

namespace tarvic {

// The look of the whole program: the platform style, or a skin file holding a Qt style sheet,
// with an optional colour shift over either. Every window of the program follows at once.
class SkinLibrary {
public:
    explicit SkinLibrary(QApplication &app);

    // The platform style and palette, as the program started.
    void attachDefault();
    // The style sheet of the file over the platform style. False (logged) when the file cannot
    // be read; the look then stays as it was.
    bool attachFile(const QString &path);
    // Shifts every colour of the attached skin (palette and style sheet) by the three values,
    // each 0 to 100; 0, 0, 0 shows the skin unshifted. Nothing is stored.
    void adjustHsv(int hue, int saturation, int brightness);

    const QString &attachedSheet() const { return m_sheet; }

    // One colour shifted as adjustHsv shifts them: hue turned by hue * 3.6 degrees, saturation
    // raised towards full by saturation per cent (greys take on the hue, gently), value raised
    // towards white by half of brightness per cent.
    static QColor shiftColor(const QColor &color, int hue, int saturation, int brightness);
    // Every "#rrggbb" of a style sheet shifted.
    static QString shiftSheet(const QString &sheet, int hue, int saturation, int brightness);

private:
    void show(const QString &sheet, const QPalette &palette);

    QApplication &m_app;
    const QPalette m_platformPalette;
    QString m_sheet;
};

} // namespace tarvic
