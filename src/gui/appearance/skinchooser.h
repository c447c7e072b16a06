#pragma once

#include "core/config/configdir.h"

#include <QString>
#include <QStringView>

class QWidget;

namespace tarvic {

class SkinLibrary;
class UserPrompts;

// The three skins the station offers.
enum class Skin { Default, BlueClassic, Passion };

// The value config/skin.xml keeps for a skin: a marker for the platform style, else the skin
// file's path below the program directory, written with Windows separators as the station
// always stored it.
QString skinServerValue(Skin skin);
inline constexpr QStringView kDefaultSkinMarker = u"SkinH_Attach();";

// The saved choice of skin (config/skin.xml, element skin, attribute server) and the choosing.
class SkinChooser {
public:
    SkinChooser(ConfigDir configDir, SkinLibrary &library, UserPrompts &prompts);

    // At start-up: the marker attaches the platform style; any other value, an empty one
    // included, names a skin file below the program directory.
    void applySavedSkin();
    // Attaches the skin at once, stores it and says whether the store worked.
    void choose(Skin skin, QWidget *parent);
    // The file a server value names.
    QString skinFilePath(const QString &server) const;

private:
    ConfigDir m_configDir;
    SkinLibrary &m_library;
    UserPrompts &m_prompts;
};

} // namespace tarvic
