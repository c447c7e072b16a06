#pragma once

#include <QByteArrayView>

#include <memory>

struct _xmlDoc;
struct _xmlSAXHandler;

namespace tarvic {

struct HtmlDocumentFree {
    void operator()(_xmlDoc *doc) const;
};
using HtmlDocument = std::unique_ptr<_xmlDoc, HtmlDocumentFree>;

// A page (already decoded to UTF-8) as libxml2's tree, read as a browser would: errors
// recovered, nothing fetched, no depth limit, and a <meta> charset inside never switches the
// decoder. Null when libxml2 cannot make a parser.
HtmlDocument parseHtmlDocument(QByteArrayView utf8Html);

// The same reading, with libxml2's events handed to events instead of building a tree. Each
// callback gets the parser context, whose _private is state. False when libxml2 cannot make a
// parser.
bool parseHtmlEvents(QByteArrayView utf8Html, const _xmlSAXHandler &events, void *state);

} // namespace tarvic
