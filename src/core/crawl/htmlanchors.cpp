#include "htmlanchors.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <memory>

namespace tarvic {
namespace {

struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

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

void collectText(const xmlNode *node, QByteArray &out, bool &pendingSpace)
{
    for (const xmlNode *child = node->children; child; child = child->next) {
        switch (child->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (child->content)
                appendCollapsed(out, reinterpret_cast<const char *>(child->content), pendingSpace);
            break;
        case XML_ELEMENT_NODE:
            if (nameIs(child, "script") || nameIs(child, "style"))
                break;
            if (nameIs(child, "br")) {
                pendingSpace = true;
                break;
            }
            collectText(child, out, pendingSpace);
            break;
        default:
            break;
        }
    }
}

} // namespace

bool forEachAnchor(QByteArrayView utf8Html, const AnchorCallback &onAnchor)
{
    if (utf8Html.isEmpty())
        return false;
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR
        | HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT;
    std::unique_ptr<xmlDoc, DocFree> doc(
        htmlReadMemory(utf8Html.data(), int(std::min<qsizetype>(utf8Html.size(), INT_MAX)),
                       nullptr, "UTF-8", options));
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
