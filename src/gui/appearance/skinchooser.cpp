/*
 * Translates between a skin, the value stored for it and the file that value names, and keeps the
 * library and the settings file in step. At start-up the stored value flows to the library; on a
 * choice the skin goes to the library first and then to the file. Both directions treat the marker
 * apart, because it names no file.
 */
#include "skinchooser.h"

#include "gui/common/guilog.h"
#include "core/config/settingsfile.h"
#include "skinlibrary.h"
#include "gui/mainwindow/userprompts.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

QString skinServerValue(Skin skin)
{
    switch (skin) {
    case Skin::BlueClassic:
        return u"\\skin\\dogmax.she"_s;
    case Skin::Passion:
        return u"\\skin\\china.she"_s;
    case Skin::Default:
        break;
    }
    return kDefaultSkinMarker.toString();
}

SkinChooser::SkinChooser(ConfigDir configDir, SkinLibrary &library, UserPrompts &prompts)
    : m_configDir(std::move(configDir)), m_library(library), m_prompts(prompts)
{
}

// "\skin\dogmax.she" becomes "skin/dogmax.she" and is appended to the program directory as it
// stands, so programDir() has to end with a separator.
QString SkinChooser::skinFilePath(const QString &server) const
{
    // The stored path starts with a separator and may use either kind.
    QString relative = server;
    relative.replace(u'\\', u'/');
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    return m_configDir.programDir() + relative;
}

void SkinChooser::applySavedSkin()
{
    SettingsFile file(m_configDir.skinFile());
    const QString server = file.next(u"skin").attribute(u"server");
    if (server == kDefaultSkinMarker)
        m_library.attachDefault();
    else if (server.isEmpty())
        qCInfo(lcGui) << "no skin named in" << m_configDir.skinFile() << "- the look stays";
    else
        m_library.attachFile(skinFilePath(server));
}

void SkinChooser::choose(Skin skin, QWidget *parent)
{
    const QString server = skinServerValue(skin);
    if (skin == Skin::Default)
        m_library.attachDefault();
    else
        m_library.attachFile(skinFilePath(server));

    SettingsFile file(m_configDir.skinFile());
    XmlNode element = file.next(u"skin");
    element.setAttribute(u"server", server);
    // A missing skin element counts as a failed save, and the file is then not written.
    const bool saved = !element.isNull() && file.save();
    // The first text is the station's own, odd as it reads.
    m_prompts.information(parent, saved ? u"保存配置文件成功，请重试！"_s : u"保存配置文件失败，请重试！"_s);
}

} // namespace tarvic
