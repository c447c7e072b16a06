#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

namespace tarvic {

// Calls onAnchor for every <a> element of an HTML page that has an href, in document order, with
// the anchor's text as a browser renders it (white space collapsed, scripts and styles left out)
// and its href as written, the elements being those libxml2's recovering parser makes of the
// page (no network, UTF-8 named, so a <meta> charset inside cannot switch the decoder). The page
// is read straight from its text by a scanner that repeats the parser's rules; the rare page it
// cannot read so goes to libxml2 itself. False when the page is empty.
using AnchorCallback = std::function<void(const QString &text, const QString &href)>;
bool forEachAnchor(QStringView html, const AnchorCallback &onAnchor);

// The same anchors read from libxml2's SAX events on the page as UTF-8: what the scanner is
// measured against, and where it hands the pages it leaves. False when the page could not be
// parsed at all.
bool forEachAnchorByLibxml2(QByteArrayView utf8Html, const AnchorCallback &onAnchor);

} // namespace tarvic
