#pragma once

#include <QByteArrayView>

#include <memory>

struct _xmlDoc;

namespace tarvic {

struct HtmlDocumentFree {
    void operator()(_xmlDoc *doc) const;
};
using HtmlDocument = std::unique_ptr<_xmlDoc, HtmlDocumentFree>;

// A page (already decoded to UTF-8) as libxml2's tree, read as a browser would: errors
// recovered, nothing fetched, no depth limit, and a <meta> charset inside never switches the
// decoder. Null when libxml2 cannot make a parser.
HtmlDocument parseHtmlDocument(QByteArrayView utf8Html);

} // namespace tarvic
