#pragma once

#include <QDialog>
#include <QPixmap>
#include <QTimer>

#include <array>

class QSlider;
class QToolButton;

namespace tarvic {

class SkinChooser;
class SkinLibrary;

// The skin dialog "外观调节": a click on one of the three pictures chooses that skin (stored);
// the three sliders shift the colours of the running program (not stored). Opening it shows the
// skin unshifted again, as its sliders start at 0.
class Adjustskin : public QDialog {
    Q_OBJECT

public:
    // The pictures of 默认, 蓝色经典 and 热情奔放, in that order.
    Adjustskin(SkinChooser &chooser, SkinLibrary &library, const std::array<QPixmap, 3> &pictures,
               QWidget *parent = nullptr);

    QSlider *hueSlider() const { return m_hue; }
    QSlider *saturationSlider() const { return m_saturation; }
    QSlider *brightnessSlider() const { return m_brightness; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyColours();

    SkinChooser &m_chooser;
    SkinLibrary &m_library;
    QSlider *m_hue = nullptr; // 1077
    QSlider *m_saturation = nullptr; // 1078
    QSlider *m_brightness = nullptr; // 1079
    // A drag asks for many shifts; each repaints the whole program, so they are taken together.
    QTimer m_applyTimer;
};

} // namespace tarvic
