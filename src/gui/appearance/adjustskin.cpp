/*
 * Offers skins as picture buttons and colour shifts as sliders, and passes both on at once: a
 * picture goes to the SkinChooser, slider values go to the SkinLibrary. Slider changes do not act
 * directly but restart one short timer, whose timeout reads all three sliders together. Showing
 * the dialog and choosing a skin both bring the sliders and the visible colours back into step.
 */
#include "adjustskin.h"

#include "skinchooser.h"
#include "skinlibrary.h"
#include "skinpreview.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

Adjustskin::Adjustskin(SkinChooser &chooser, SkinLibrary &library, const std::array<QPixmap, 3> &pictures,
                       QWidget *parent)
    : QDialog(parent), m_chooser(chooser), m_library(library)
{
    setObjectName(u"Adjustskin"_s);
    setWindowTitle(u"外观调节"_s);

    struct PictureEntry {
        const char16_t *id;
        const char16_t *name;
        Skin skin;
    };
    // The order must match that of the pictures array, since both are read with the same index.
    const PictureEntry entries[] = {
        {u"1081", u"默认", Skin::Default},
        {u"1082", u"蓝色经典", Skin::BlueClassic},
        {u"1083", u"热情奔放", Skin::Passion},
    };
    auto *skins = new QGroupBox(u"皮肤选择"_s, this);
    auto *skinRow = new QHBoxLayout(skins);
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        auto *picture = new QToolButton(skins);
        picture->setObjectName(QString::fromUtf16(entries[i].id));
        picture->setText(QString::fromUtf16(entries[i].name));
        picture->setToolTip(QString::fromUtf16(entries[i].name));
        picture->setIcon(QIcon(pictures[i]));
        picture->setIconSize(kSkinPreviewSize);
        picture->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        picture->setAutoRaise(true);
        const Skin skin = entries[i].skin;
        // The skin is captured by value because the entries are gone once the constructor ends.
        // The sliders are reached through this, as they are created further down and only need to
        // exist by the time of a click.
        connect(picture, &QToolButton::clicked, this, [this, skin] {
            // The skin comes unshifted; the sliders say so.
            for (QSlider *s : {m_hue, m_saturation, m_brightness}) {
                // Without the blocker each reset would emit valueChanged and start the timer,
                // repainting the program again after the skin is attached.
                const QSignalBlocker quiet(s);
                s->setValue(0);
            }
            // Drops a shift still waiting from a slider moved just before the click.
            m_applyTimer.stop();
            m_chooser.choose(skin, this);
        });
        skinRow->addWidget(picture);
    }

    auto *advanced = new QGroupBox(u"高级"_s, this);
    auto *grid = new QGridLayout(advanced);
    auto slider = [advanced, grid](const QString &id, const QString &caption, int row) {
        auto *s = new QSlider(Qt::Horizontal, advanced);
        s->setObjectName(id);
        s->setRange(0, 100);
        s->setValue(0);
        grid->addWidget(new QLabel(caption, advanced), row, 0);
        grid->addWidget(s, row, 1);
        return s;
    };
    m_hue = slider(u"1077"_s, u"颜色："_s, 0);
    m_saturation = slider(u"1078"_s, u"饱和度："_s, 1);
    m_brightness = slider(u"1079"_s, u"亮度："_s, 2);
    // The colour follows the hue slider while it is dragged; the other two act when let go.
    m_saturation->setTracking(false);
    m_brightness->setTracking(false);

    m_applyTimer.setSingleShot(true);
    // Each start begins the 30 ms anew, so changes at 0, 10 and 20 ms lead to a single shift at
    // about 50 ms.
    m_applyTimer.setInterval(30);
    connect(&m_applyTimer, &QTimer::timeout, this, &Adjustskin::applyColours);
    for (QSlider *s : {m_hue, m_saturation, m_brightness}) {
        connect(s, &QSlider::valueChanged, &m_applyTimer, qOverload<>(&QTimer::start));
        // Letting go of a slider may also change its value; both signals start the same timer and
        // so end in one shift.
        connect(s, &QSlider::sliderReleased, &m_applyTimer, qOverload<>(&QTimer::start));
    }

    auto *close = new QPushButton(u"关闭"_s, this);
    close->setObjectName(u"1001"_s);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then close
    // this one.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(skins);
    layout->addWidget(advanced);
    layout->addLayout(buttons);
}

void Adjustskin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The sliders stand at 0: an adjustment made in an earlier dialog goes.
    applyColours();
}

// Stopping the timer first matters when this is called directly, as from showEvent: a pending
// timeout would repeat the same repaint. The three values are sent together because adjustHsv
// works from the unshifted skin and needs the full set each time.
void Adjustskin::applyColours()
{
    m_applyTimer.stop();
    m_library.adjustHsv(m_hue->value(), m_saturation->value(), m_brightness->value());
}

} // namespace tarvic
