/*
 * Reads the share services' address parts from the configuration and joins them with the encoded
 * topic, title and article address. Only the inserted values are encoded; base and suffix go in as
 * configured.
 */
#include "sharelinks.h"

#include "core/config/settingsfile.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

QString queryValue(const QString &text)
{
    // Percent-encoding yields plain ASCII, so Latin-1 loses nothing: "A&B" becomes "A%26B".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The topic every shared article carries: #Tarvic舆情PUSH#.
QString topicTag()
{
    return queryValue(u"#Tarvic舆情PUSH#"_s);
}

ShareService readService(SettingsFile &file, QStringView element)
{
    const XmlNode node = file.next(element);
    return {node.attribute(u"base"), node.attribute(u"suffix")};
}

} // namespace

ShareSettings readShareSettings(const ConfigDir &configDir)
{
    SettingsFile file(configDir.configFile(u"share.xml"));
    ShareSettings settings;
    settings.sina = readService(file, u"sina");
    settings.tencent = readService(file, u"tencent");
    return settings;
}

QString sinaShareAddress(const ShareService &service, const QString &title, const QString &url)
{
    // No separator is added, so title and address reach the service as one value.
    return service.base + topicTag() + queryValue(title) + queryValue(url) + service.suffix;
}

QString tencentShareAddress(const ShareService &service, const QString &title, const QString &url)
{
    // "&url=" stays unencoded because it must act as a separator and end the title value.
    return service.base + topicTag() + queryValue(title) + u"&url="_s + queryValue(url) + service.suffix;
}

} // namespace tarvic
