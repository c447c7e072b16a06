#include "htmldocument.h"

#include <QByteArray>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>

namespace tarvic {
namespace {

struct ParserFree {
    void operator()(htmlParserCtxt *parser) const { htmlFreeParserCtxt(parser); }
};

// A NUL byte ends libxml2's reading of an attribute and of every attribute after it; a browser
// reads U+FFFD there and goes on.
QByteArray withoutNulBytes(QByteArrayView utf8Html)
{
    QByteArray copy = utf8Html.toByteArray();
    copy.replace(QByteArrayView("\0", 1), QByteArrayView("\xEF\xBF\xBD"));
    return copy;
}

using Parser = std::unique_ptr<htmlParserCtxt, ParserFree>;

// libxml2 stops at 256 levels of nesting unless told the document is huge; pages with a
// thousand unclosed <font> tags are real, and a browser shows all of them.
Parser makeParser(QByteArrayView utf8Html)
{
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR
        | HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT;
    Parser parser(htmlCreateMemoryParserCtxt(utf8Html.data(), int(std::min<qsizetype>(utf8Html.size(), INT_MAX))));
    if (!parser)
        return nullptr;
    htmlCtxtUseOptions(parser.get(), options);
    parser->options |= XML_PARSE_HUGE;
    // Named as UTF-8, so a <meta> charset inside cannot switch the decoder.
    if (xmlCharEncodingHandler *utf8 = xmlFindCharEncodingHandler("UTF-8")) {
        xmlSwitchToEncoding(parser.get(), utf8);
        xmlFree(const_cast<xmlChar *>(parser->input->encoding));
        parser->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>("UTF-8"));
    }
    return parser;
}

HtmlDocument parse(QByteArrayView utf8Html)
{
    const Parser parser = makeParser(utf8Html);
    if (!parser)
        return nullptr;
    htmlParseDocument(parser.get());
    HtmlDocument doc(parser->myDoc);
    parser->myDoc = nullptr;
    return doc;
}

bool parseEvents(QByteArrayView utf8Html, const htmlSAXHandler &events, void *state)
{
    const Parser parser = makeParser(utf8Html);
    if (!parser)
        return false;
    *parser->sax = events;
    parser->_private = state;
    htmlParseDocument(parser.get());
    return true;
}

} // namespace

void HtmlDocumentFree::operator()(_xmlDoc *doc) const
{
    xmlFreeDoc(doc);
}

HtmlDocument parseHtmlDocument(QByteArrayView utf8Html)
{
    return utf8Html.contains('\0') ? parse(withoutNulBytes(utf8Html)) : parse(utf8Html);
}

bool parseHtmlEvents(QByteArrayView utf8Html, const _xmlSAXHandler &events, void *state)
{
    return utf8Html.contains('\0') ? parseEvents(withoutNulBytes(utf8Html), events, state)
                                    : parseEvents(utf8Html, events, state);
}

} // namespace tarvic
