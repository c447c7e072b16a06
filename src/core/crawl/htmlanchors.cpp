#include "htmlanchors.h"

#include "htmldocument.h"

#include <libxml/tree.h>

#include <cstring>

namespace tarvic {
namespace {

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
    const HtmlDocument doc = parseHtmlDocument(utf8Html);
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
