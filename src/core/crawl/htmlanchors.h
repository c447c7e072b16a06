#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace tarvic {

// Parses an HTML page with libxml2's recovering parser (no network, UTF-8 named, so a <meta>
// charset inside cannot switch the decoder) and calls onAnchor for every <a> element that has an
// href, in document order, with the anchor's text as a browser renders it (white space collapsed,
// scripts and styles left out) and its href as written. False when the page could not be parsed
// at all.
using AnchorCallback = std::function<void(const QString &text, const QString &href)>;
bool forEachAnchor(QByteArrayView utf8Html, const AnchorCallback &onAnchor);

} // namespace tarvic
