/*
 * Fills a SiteRules value in one pass over the children of a "config" root, and tests a site
 * against its open-site fragments. The first elements of each kind win, and a slot with no element
 * stays an empty string, which isOpenSite skips.
 */
#include "siterules.h"

#include "core/config/xmldocument.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

SiteRules SiteRules::load(const QString &path)
{
    SiteRules rules;
    if (path.isEmpty())
        return rules;
    const XmlDocument document = XmlDocument::load(path);
    const XmlNode root = document.documentElement();
    if (root.isNull() || root.name() != u"config")
        return rules;

    qsizetype utf8Count = 0;
    qsizetype openCount = 0;
    // Flags rather than a test for empty text decide which element came first, so a first
    // "scanengine" with an empty host still shuts out a later one that has a value.
    bool scanSeen = false;
    bool rawSeen = false;
    bool plainSeen = false;
    for (XmlNode node = root.firstChildElement(); !node.isNull(); node = node.nextSiblingElement()) {
        const QString name = node.name();
        const QString host = node.attribute(u"host").trimmed();
        // Once the array is full this condition fails and no other branch takes the name, so a
        // third "utf8site" is ignored.
        if (name == u"utf8site" && utf8Count < qsizetype(rules.utf8Sites.size())) {
            rules.utf8Sites[size_t(utf8Count++)] = host;
        } else if (name == u"opensite" && openCount < qsizetype(rules.openSites.size())) {
            rules.openSites[size_t(openCount++)] = host;
        } else if (name == u"scanengine" && !scanSeen) {
            rules.scanEngineHost = host;
            scanSeen = true;
        } else if (name == u"rawtextsite" && !rawSeen) {
            rules.rawTextSite = host;
            rawSeen = true;
        } else if (name == u"plaintitlesite" && !plainSeen) {
            rules.plainTitleSite = host;
            plainSeen = true;
        }
    }
    return rules;
}

bool SiteRules::isOpenSite(QStringView site) const
{
    for (const QString &fragment : openSites) {
        // QString::contains holds for an empty fragment, so without the first test one unfilled
        // slot would make every site open.
        if (!fragment.isEmpty() && site.contains(fragment))
            return true;
    }
    return false;
}

} // namespace tarvic
