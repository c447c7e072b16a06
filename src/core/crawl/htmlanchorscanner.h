#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tarvic::html {

struct ScannedAnchor {
    QString text;
    QString href;
    friend bool operator==(const ScannedAnchor &, const ScannedAnchor &) = default;
};

// Reads a page's anchors straight from its text, the way libxml2 2.9's recovering HTML parser
// would build them (see forEachAnchor), without converting the page to UTF-8 or calling the
// parser. The few constructs whose treatment it does not repeat exactly make it give up: then
// it returns nothing and sets *fallbackReason, and the caller asks libxml2.
std::optional<QList<ScannedAnchor>> scanAnchors(QStringView html, const char **fallbackReason = nullptr);

} // namespace tarvic::html
