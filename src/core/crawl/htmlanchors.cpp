#include "htmlanchors.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <memory>

namespace tarvic {
namespace {

struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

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

// The page as a tree. libxml2 stops at 256 levels of nesting unless told the document is huge;
// pages with a thousand unclosed <font> tags are real, and a browser shows every link in them.
std::unique_ptr<xmlDoc, DocFree> parseHtml(QByteArrayView utf8Html)
{
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR
        | HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT;
    std::unique_ptr<htmlParserCtxt, ParserFree> parser(
        htmlCreateMemoryParserCtxt(utf8Html.data(), int(std::min<qsizetype>(utf8Html.size(), INT_MAX))));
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
    htmlParseDocument(parser.get());
    std::unique_ptr<xmlDoc, DocFree> doc(parser->myDoc);
    parser->myDoc = nullptr;
    return doc;
}

bool nameIs(const xmlNode *node, const char *name)
{
    return node->name && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Appends text to out with runs of white space collapsed to one blank; pendingSpace carries a run
// across text nodes.
void appendCollapsed(QByteArray &out, const char *text, bool &pendingSpace)
{
    for (const char *p = text; *p; ++p) {
        if (isSpace(*p)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.isEmpty())
            out.append(' ');
        pendingSpace = false;
        out.append(*p);
    }
}

// Without recursion: with the nesting limit lifted, an anchor may hold millions of levels.
void collectText(const xmlNode *anchor, QByteArray &out, bool &pendingSpace)
{
    const xmlNode *node = anchor->children;
    while (node) {
        bool descend = false;
        switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (node->content)
                appendCollapsed(out, reinterpret_cast<const char *>(node->content), pendingSpace);
            break;
        case XML_ELEMENT_NODE:
            if (nameIs(node, "script") || nameIs(node, "style"))
                break;
            if (nameIs(node, "br")) {
                pendingSpace = true;
                break;
            }
            descend = node->children != nullptr;
            break;
        default:
            break;
        }
        if (descend) {
            node = node->children;
            continue;
        }
        while (node != anchor && !node->next)
            node = node->parent;
        if (node == anchor)
            break;
        node = node->next;
    }
}

} // namespace

bool forEachAnchor(QByteArrayView utf8Html, const AnchorCallback &onAnchor)
{
    if (utf8Html.isEmpty())
        return false;
    const std::unique_ptr<xmlDoc, DocFree> doc =
        utf8Html.contains('\0') ? parseHtml(withoutNulBytes(utf8Html)) : parseHtml(utf8Html);
    if (!doc)
        return false;

    QByteArray text;
    // Depth-first, in document order, without recursion: pages nest deeply.
    xmlNode *node = doc->children;
    while (node) {
        if (node->type == XML_ELEMENT_NODE && nameIs(node, "a")) {
            xmlChar *href = xmlGetProp(node, reinterpret_cast<const xmlChar *>("href"));
            if (href) {
                text.clear();
                bool pendingSpace = false;
                collectText(node, text, pendingSpace);
                onAnchor(QString::fromUtf8(text),
                         QString::fromUtf8(reinterpret_cast<const char *>(href)).trimmed());
                xmlFree(href);
            }
        }
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node && !node->next)
            node = node->parent;
        if (node)
            node = node->next;
    }
    return true;
}

} // namespace tarvic
