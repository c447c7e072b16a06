#pragma once

#include "skinchooser.h"
#include "skinlibrary.h"

#include <QObject>
#include <QPixmap>

#include <array>

class QWidget;

namespace tarvic {

class Adjustskin;
class UserPrompts;

// The look of the desktop program: the saved skin at start-up, the skin dialog, the about box.
class AppearanceCommands : public QObject {
    Q_OBJECT

public:
    // Made before the saved skin is applied: the pictures of the skins are drawn here, while the
    // platform style still shows.
    AppearanceCommands(const ConfigDir &configDir, UserPrompts &prompts, QString productTitle, QWidget *window);

    void applySavedSkin() { m_chooser.applySavedSkin(); }
    // A further dialog each time, beside the window; it deletes itself when closed.
    Adjustskin *openSkinDialog();
    void openAbout();
    // A right click on the area (where no part of it has a menu of its own) offers the about box.
    void addAboutMenu(QWidget *area);

    SkinLibrary &library() { return m_library; }

private:
    UserPrompts &m_prompts;
    QString m_productTitle;
    QWidget *m_window;
    SkinLibrary m_library;
    SkinChooser m_chooser;
    std::array<QPixmap, 3> m_pictures;
};

} // namespace tarvic
