/*
 * Reads and writes two attributes of the "lujing" element, loading the file anew through a
 * SettingsFile on each call; a write changes the loaded document and then saves it whole.
 */
#include "appendsettings.h"

#include "core/config/configlog.h"
#include "core/config/settingsfile.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

AppendSettings readAppendSettings(const QString &file)
{
    SettingsFile settings(file);
    const XmlNode lujing = settings.next(u"lujing");
    return {lujing.attribute(u"values"), lujing.attribute(u"zhaiyao") != u"false"};
}

bool writeAppendSettings(const QString &file, const AppendSettings &values)
{
    SettingsFile settings(file);
    XmlNode lujing = settings.next(u"lujing");
    // Tested before the attributes are set, so a file without the element is not saved at all.
    if (lujing.isNull()) {
        qCWarning(lcConfig) << "no lujing element to store the append settings in:" << file;
        return false;
    }
    lujing.setAttribute(u"values", values.sourceDocument);
    lujing.setAttribute(u"zhaiyao", values.summary ? u"true"_s : u"false"_s);
    return settings.save();
}

} // namespace tarvic
