#pragma once

#include <QString>

#include <array>

namespace tarvic {

// Host fragments (substrings of addresses) that change how the pages of a few sites are
// extracted. They live in config/siterules.xml and are read at every extraction, so an edit takes
// effect with the next page. An empty entry never matches.
struct SiteRules {
    // Pages taken as they are, without script stripping.
    std::array<QString, 2> utf8Sites;
    // A page whose address holds this (not at its start) is extracted by a text scan for "href=".
    QString scanEngineHost;
    // A page whose address holds this and scanEngineHost is neither converted nor stripped.
    QString rawTextSite;
    // Pages of these sites may yield links to other sites.
    std::array<QString, 5> openSites;
    // Links to this site lose every ">" of their titles.
    QString plainTitleSite;

    // Reads the file: the first two "utf8site" elements, the first "scanengine", "rawtextsite"
    // and "plaintitlesite", the first five "opensite", each with its fragment in attribute
    // "host". A missing or unreadable file gives empty rules.
    static SiteRules load(const QString &path);

    bool isOpenSite(QStringView site) const;
};

} // namespace tarvic
