#include "htmlanchors.h"

#include "crawllog.h"
#include "htmlanchorscanner.h"
#include "htmldocument.h"

#include <libxml/HTMLparser.h>

#include <cstring>
#include <deque>
#include <vector>

namespace tarvic {
namespace {

// The anchors are read from the parser's events as they come, without building the page's tree:
// the tree cost more than the parse itself and was thrown away. What an anchor yields is the
// same as a walk of libxml2's tree would give, so the rules below follow how that tree is built.

bool equals(const xmlChar *name, const char *literal)
{
    return name && std::strcmp(reinterpret_cast<const char *>(name), literal) == 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The element name the tree gives a tag: "o:p" is a "p" with a prefix.
const xmlChar *localName(const xmlChar *name)
{
    if (!name || name[0] == ':')
        return name;
    const xmlChar *colon = reinterpret_cast<const xmlChar *>(std::strchr(reinterpret_cast<const char *>(name), ':'));
    if (!colon)
        return name;
    const xmlChar next = colon[1];
    const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '_';
    return letter ? colon + 1 : name;
}

struct OpenElement {
    qsizetype anchor = -1; // index into AnchorReader::anchors when this is an anchor
};

struct Anchor {
    QByteArray text;
    QByteArray href;
    bool pendingSpace = false;
    bool open = true;
};

struct AnchorReader {
    const AnchorCallback *onAnchor = nullptr;
    std::vector<OpenElement> stack;
    // Stack positions of the open <script>, <style> and <br>, whose content no anchor shows.
    std::vector<qsizetype> hidden;
    // Stack positions of the open anchors that have an href, outermost first.
    std::vector<qsizetype> openAnchors;
    // Anchors in document order; the front ones leave once closed, so the order holds even
    // when an anchor holds another.
    std::deque<Anchor> anchors;
    qsizetype firstAnchor = 0; // document index of anchors.front()

    Anchor &anchorAt(qsizetype index) { return anchors[size_t(index - firstAnchor)]; }

    void deliver(Anchor &anchor)
    {
        (*onAnchor)(QString::fromUtf8(anchor.text), QString::fromUtf8(anchor.href).trimmed());
    }

    void flushClosed()
    {
        while (!anchors.empty() && !anchors.front().open) {
            deliver(anchors.front());
            anchors.pop_front();
            ++firstAnchor;
        }
    }

    void flushAll()
    {
        for (Anchor &anchor : anchors)
            deliver(anchor);
        anchors.clear();
    }

    // Calls visit for each open anchor that shows what is read now, innermost first.
    template <typename F>
    void forShowingAnchors(F &&visit)
    {
        const qsizetype hiddenFrom = hidden.empty() ? -1 : hidden.back();
        for (auto it = openAnchors.rbegin(); it != openAnchors.rend() && *it > hiddenFrom; ++it)
            visit(anchorAt(stack[size_t(*it)].anchor));
    }

    void appendText(const xmlChar *text, int length)
    {
        forShowingAnchors([&](Anchor &anchor) {
            for (int i = 0; i < length; ++i) {
                const char c = char(text[i]);
                if (isSpace(c)) {
                    anchor.pendingSpace = true;
                    continue;
                }
                if (anchor.pendingSpace && !anchor.text.isEmpty())
                    anchor.text.append(' ');
                anchor.pendingSpace = false;
                anchor.text.append(c);
            }
        });
    }
};

AnchorReader &readerOf(void *ctx)
{
    return *static_cast<AnchorReader *>(static_cast<htmlParserCtxtPtr>(ctx)->_private);
}

void onStartElement(void *ctx, const xmlChar *fullName, const xmlChar **attributes)
{
    AnchorReader &reader = readerOf(ctx);
    const xmlChar *name = localName(fullName);

    const qsizetype position = qsizetype(reader.stack.size());
    OpenElement element;
    if (equals(name, "a") && attributes) {
        for (const xmlChar **attribute = attributes; attribute[0]; attribute += 2) {
            if (!equals(attribute[0], "href"))
                continue;
            Anchor anchor;
            if (attribute[1])
                anchor.href = QByteArray(reinterpret_cast<const char *>(attribute[1]));
            element.anchor = reader.firstAnchor + qsizetype(reader.anchors.size());
            reader.anchors.push_back(std::move(anchor));
            break;
        }
    } else if (equals(name, "br")) {
        reader.forShowingAnchors([](Anchor &anchor) { anchor.pendingSpace = true; });
        reader.hidden.push_back(position);
    } else if (equals(name, "script") || equals(name, "style")) {
        reader.hidden.push_back(position);
    }
    reader.stack.push_back(element);
    if (element.anchor >= 0)
        reader.openAnchors.push_back(position);
}

void onEndElement(void *ctx, const xmlChar *)
{
    AnchorReader &reader = readerOf(ctx);
    if (reader.stack.empty())
        return;
    const qsizetype position = qsizetype(reader.stack.size()) - 1;
    const OpenElement element = reader.stack.back();
    reader.stack.pop_back();
    if (!reader.hidden.empty() && reader.hidden.back() == position)
        reader.hidden.pop_back();
    if (element.anchor >= 0) {
        reader.openAnchors.pop_back();
        reader.anchorAt(element.anchor).open = false;
        reader.flushClosed();
    }
}

void onCharacters(void *ctx, const xmlChar *text, int length)
{
    AnchorReader &reader = readerOf(ctx);
    // Outside anchors neither the text nor the shape of the tree matters.
    if (!reader.openAnchors.empty())
        reader.appendText(text, length);
}


} // namespace

bool forEachAnchorByLibxml2(QByteArrayView utf8Html, const AnchorCallback &onAnchor)
{
    if (utf8Html.isEmpty())
        return false;
    htmlSAXHandler events;
    std::memset(&events, 0, sizeof events);
    events.startElement = onStartElement;
    events.endElement = onEndElement;
    events.characters = onCharacters;
    // Script and style content comes as CDATA, which the tree holds as text; the hidden
    // elements keep it out of the anchors. White space comes as characters wherever it stands,
    // as the tree keeps all of it.
    events.cdataBlock = onCharacters;

    AnchorReader reader;
    reader.onAnchor = &onAnchor;
    if (!parseHtmlEvents(utf8Html, events, &reader))
        return false;
    // A page cut short leaves anchors open; the tree kept what they held so far.
    reader.flushAll();
    return true;
}

bool forEachAnchor(QStringView html, const AnchorCallback &onAnchor)
{
    if (html.isEmpty())
        return false;
    const char *reason = nullptr;
    if (const std::optional<QList<html::ScannedAnchor>> anchors = html::scanAnchors(html, &reason)) {
        for (const html::ScannedAnchor &anchor : *anchors)
            onAnchor(anchor.text, anchor.href);
        return true;
    }
    qCDebug(lcCrawl) << "anchors read by libxml2:" << reason;
    return forEachAnchorByLibxml2(html.toUtf8(), onAnchor);
}

} // namespace tarvic
