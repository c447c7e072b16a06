/*
 * Turns an HTML page into a flat list of text blocks plus a list of the block elements around
 * them. LayoutBuilder walks the libxml2 tree once, depth first, gathering text, pictures and
 * measures in a buffer that flush() closes into one TextBlock at each block boundary or line
 * break. An element is appended before its children are visited, so its parent always has a lower
 * index, and its block range is completed when the walk leaves it. Title, meta values, base
 * address and <time> values are picked up on the same walk.
 */
#include "textblocks.h"

#include "contenthints.h"
#include "core/crawl/htmldocument.h"

#include <libxml/tree.h>

#include <cstring>
#include <string_view>
#include <unordered_map>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// Decides what visitElement does with a tag. Only Inline and Block elements are walked into; the
// other kinds are dealt with on the spot, and Skip drops the whole subtree.
enum class TagKind { Inline, Block, Skip, LineBreak, Image, Title, Meta, Base };

TagKind tagKind(const xmlNode *node)
{
    // Built once, on the first call. The string_view keys point at string literals, so they stay
    // valid for the life of the program. The lookup is case-sensitive and relies on the HTML
    // parser giving lower-case names.
    static const std::unordered_map<std::string_view, TagKind> kinds = [] {
        std::unordered_map<std::string_view, TagKind> map;
        for (const char *name :
             {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd",
              "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
              "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup",
              "hr", "html", "legend", "li", "main", "menu", "nav", "ol", "p", "pre", "section",
              "summary", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "ul"})
            map.emplace(name, TagKind::Block);
        for (const char *name :
             {"script", "style", "noscript", "iframe", "frame", "frameset", "template", "svg",
              "canvas", "object", "embed", "select", "option", "textarea", "input", "button",
              "map", "audio", "video", "source", "track", "math", "link", "applet"})
            map.emplace(name, TagKind::Skip);
        map.emplace("br", TagKind::LineBreak);
        map.emplace("img", TagKind::Image);
        map.emplace("title", TagKind::Title);
        map.emplace("meta", TagKind::Meta);
        map.emplace("base", TagKind::Base);
        return map;
    }();
    // Treating a nameless node as Skip lets visitElement read node->name without a check of its
    // own.
    if (!node->name)
        return TagKind::Skip;
    // An unknown tag counts as Inline, so a custom element keeps its text and does not break the
    // line around it.
    const auto it = kinds.find(reinterpret_cast<const char *>(node->name));
    return it == kinds.end() ? TagKind::Inline : it->second;
}

bool nameIs(const xmlNode *node, const char *name)
{
    return node->name && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// Reads the first child of the attribute. A missing attribute gives a null string and one without
// a value an empty string; isEmpty() holds for both, so use hasAttribute where presence alone
// matters.
QString attribute(const xmlNode *node, const char *name)
{
    for (const xmlAttr *attr = node->properties; attr; attr = attr->next) {
        if (attr->name && std::strcmp(reinterpret_cast<const char *>(attr->name), name) == 0) {
            if (attr->children && attr->children->content)
                return QString::fromUtf8(reinterpret_cast<const char *>(attr->children->content));
            return u""_s; // present without a value
        }
    }
    return {};
}

bool hasAttribute(const xmlNode *node, const char *name)
{
    for (const xmlAttr *attr = node->properties; attr; attr = attr->next) {
        if (attr->name && std::strcmp(reinterpret_cast<const char *>(attr->name), name) == 0)
            return true;
    }
    return false;
}

// Sees only the element itself: its hidden attribute and its inline style. Rules from style sheets
// and hidden ancestors are not looked up; the walk never reaches the children of a hidden element
// anyway.
bool isHidden(const xmlNode *node)
{
    if (hasAttribute(node, "hidden"))
        return true;
    QString style = attribute(node, "style");
    if (style.isEmpty())
        return false;
    // Lower case and no blanks, so "Display: None" is found as "display:none".
    style = style.toLower().remove(u' ');
    return style.contains(u"display:none") || style.contains(u"visibility:hidden");
}

QString elementText(const xmlNode *node)
{
    // libxml2 allocates this string for the caller, who must release it with xmlFree.
    xmlChar *content = xmlNodeGetContent(node);
    if (!content)
        return {};
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(content)).simplified();
    xmlFree(content);
    return text;
}

// A cell that holds only inline text: a cell of a table of data (a notice's index number and
// issuing office, a list of subjects), read as a row with its neighbours. A cell holding blocks
// or line breaks lays out a page and keeps its own blocks.
bool isInlineCell(const xmlNode *node)
{
    if (!nameIs(node, "td") && !nameIs(node, "th"))
        return false;
    for (const xmlNode *child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        // Looks at the children and, through inline ones, at the grandchildren:
        // <td><span><br></span></td> is no inline cell.
        const TagKind kind = tagKind(child);
        if (kind == TagKind::Block || kind == TagKind::LineBreak)
            return false;
        if (kind == TagKind::Inline && !isInlineCell(child) && child->children) {
            for (const xmlNode *inner = child->children; inner; inner = inner->next) {
                if (inner->type == XML_ELEMENT_NODE
                    && (tagKind(inner) == TagKind::Block || tagKind(inner) == TagKind::LineBreak))
                    return false;
            }
        }
    }
    return true;
}

// Covers ideographs, kana, CJK punctuation and full-width forms. Hangul is outside these ranges,
// so Korean, which parts its words with blanks, keeps the blank at a source line break.
bool isCjk(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Holds the state of one walk. The open elements and headings are stacks and the link and item
// states are depths, so closing an inner element does not end the outer one. The buffer and its
// measures always describe the same unfinished block.
class LayoutBuilder {
public:
    explicit LayoutBuilder(TextLayout *layout) : m_layout(layout) {}

    void build(xmlNode *root)
    {
        // The top level of a document can also hold a DTD or comments, which are passed over.
        for (xmlNode *node = root; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE)
                visitElement(node);
        }
        flush();
    }

private:
    void visitChildren(xmlNode *node)
    {
        for (xmlNode *child = node->children; child; child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                if (child->content)
                    appendText(reinterpret_cast<const char *>(child->content));
            } else if (child->type == XML_ELEMENT_NODE) {
                visitElement(child);
            }
        }
    }

    // Whatever is pushed or counted here before visitChildren is undone after it. The early
    // returns all come before the first push, apart from the inline cell, which opens no element
    // and only adds to the block of its row.
    void visitElement(xmlNode *node)
    {
        const TagKind kind = tagKind(node);
        switch (kind) {
        case TagKind::Skip:
            return;
        case TagKind::LineBreak:
            flush();
            return;
        case TagKind::Image:
            if (!isHidden(node))
                addImage(node);
            return;
        case TagKind::Title:
            // The first title with text wins. A <title> inside <svg> never arrives here, as svg is
            // skipped whole.
            if (m_layout->documentTitle.isEmpty())
                m_layout->documentTitle = elementText(node);
            return;
        case TagKind::Meta:
            addMeta(node);
            return;
        case TagKind::Base:
            if (m_layout->baseHref.isEmpty())
                m_layout->baseHref = attribute(node, "href").trimmed();
            return;
        case TagKind::Inline:
        case TagKind::Block:
            break;
        }
        if (isHidden(node))
            return;

        const QString tag = QString::fromUtf8(reinterpret_cast<const char *>(node->name));
        // The trim removes the joining blank when either part is missing, so an element without
        // class and id gives an empty string, which elementHint takes as no mark.
        const QString classAndId = QString(attribute(node, "class") + u' ' + attribute(node, "id"))
                                       .trimmed()
                                       .toLower();
        if (contenthints::isScreenReaderOnly(classAndId))
            return;
        const QString role = attribute(node, "role").toLower();
        const contenthints::Hint hint = contenthints::elementHint(tag, classAndId, role);

        // Cells of a data table join their row, parted by tabs.
        const bool inlineCell = hint != contenthints::Hint::Negative && isInlineCell(node);
        if (inlineCell) {
            // <tr><td>No.</td><td>7</td></tr> becomes "No.\t7" with 2 cells. An empty first cell
            // adds no tab but is still counted.
            if (!m_buffer.isEmpty())
                m_buffer.append('\t');
            // Drops the white space between the cells in the source; appendText in turn adds no
            // blank after a tab.
            m_pendingSpace = false;
            ++m_cells;
            visitChildren(node);
            return;
        }
        // A furniture mark on an inline element (<span class="share">) still sets its text apart.
        const bool asBlock = kind == TagKind::Block || hint == contenthints::Hint::Negative;
        const bool isLink = nameIs(node, "a");
        int heading = 0;
        // The tests run left to right, so a one-letter name "h" stops at its terminator and
        // name[2] is not read.
        if (node->name[0] == 'h' && node->name[1] >= '1' && node->name[1] <= '6' && !node->name[2])
            heading = node->name[1] - '0';

        int elementIndex = -1;
        if (asBlock) {
            // Text gathered so far belongs to the enclosing element, so it must be closed before
            // the new one goes on m_open.
            flush();
            // Kept as an index because the children append to elements too, which may move the
            // storage and leave a reference dangling.
            elementIndex = int(m_layout->elements.size());
            BlockElement element;
            element.parent = m_open.isEmpty() ? -1 : m_open.last();
            // With 5 blocks finished and 3 more inside, the range becomes [5, 8). An element
            // without blocks ends up with firstBlock equal to endBlock.
            element.firstBlock = int(m_layout->blocks.size());
            element.negative = hint == contenthints::Hint::Negative;
            element.positive = hint == contenthints::Hint::Positive;
            element.commentLike = (classAndId.contains(u"comment") && !classAndId.contains(u"commentary")) || classAndId.contains(u"pinglun")
                || classAndId.contains(u"reply");
            m_layout->elements.append(element);
            m_open.append(elementIndex);
        }
        if (nameIs(node, "time")) {
            // The time as the page shows it; the machine-readable form when it shows none.
            QString value = elementText(node);
            if (value.isEmpty())
                value = attribute(node, "datetime").trimmed();
            // The count of finished blocks is the index the current block will get. The visible
            // time also goes into that block as text, through visitChildren.
            if (!value.isEmpty())
                m_layout->timeElements.append({int(m_layout->blocks.size()), value});
        }
        if (isLink)
            ++m_linkDepth;
        if (heading)
            m_headings.append(heading);
        const bool item = nameIs(node, "li");
        m_itemDepth += item;
        const bool code = nameIs(node, "pre") || nameIs(node, "code");
        m_preDepth += code;
        visitChildren(node);
        m_preDepth -= code;
        if (asBlock) {
            // Must come before the pops below: the last block still needs this element as its
            // owner and has to count as its list item or heading.
            flush();
            m_itemDepth -= item;
            m_layout->elements[elementIndex].endBlock = int(m_layout->blocks.size());
            m_open.removeLast();
        }
        if (heading)
            m_headings.removeLast();
        if (isLink)
            --m_linkDepth;
    }

    // Takes the first filled name out of property, name and itemprop. Empty content is ignored, so
    // a later tag with the same key can still supply the value. Keys are lowered for the lookups:
    // "datePublished" is stored as "datepublished".
    void addMeta(const xmlNode *node)
    {
        QString key = attribute(node, "property");
        if (key.isEmpty())
            key = attribute(node, "name");
        if (key.isEmpty())
            key = attribute(node, "itemprop");
        if (key.isEmpty())
            return;
        const QString content = attribute(node, "content").trimmed();
        key = key.toLower();
        if (!content.isEmpty() && !m_layout->metaValues.contains(key))
            m_layout->metaValues.insert(key, content);
    }

    void addImage(const xmlNode *node)
    {
        for (const char *size : {"width", "height"}) {
            bool ok = false;
            // One small side is enough: "24px" or 39 drops the picture, 40 keeps it. A missing
            // size, 0 or "100%" says nothing and lets it through.
            const int pixels = attribute(node, size).trimmed().remove(u"px"_s).toInt(&ok);
            if (ok && pixels > 0 && pixels < 40)
                return; // icons and spacers
        }
        QString src = attribute(node, "src").trimmed();
        const bool placeholder = src.isEmpty() || src.startsWith(u"data:")
            || src.contains(u"blank.") || src.contains(u"placeholder") || src.contains(u"loading");
        if (placeholder) {
            for (const char *lazy :
                 {"data-src", "data-original", "data-actualsrc", "data-lazy-src", "data-url"}) {
                const QString value = attribute(node, lazy).trimmed();
                if (!value.isEmpty()) {
                    src = value;
                    break;
                }
            }
        }
        // Without a late-loading address, a src such as "loading.gif" is kept; only an empty one
        // or inline data is dropped.
        if (src.isEmpty() || src.startsWith(u"data:"))
            return;
        // The picture goes to the block that the next flush closes, so one amid a paragraph stays
        // with that paragraph.
        m_images.append(src);
    }

    // Copies UTF-8 bytes unchanged while decoding each character to measure it. The pending state
    // outlives the call, so "foo <b>bar</b>" keeps its blank across text nodes and "foo<b>bar</b>"
    // gets none. "中" and "文" parted by a source line break join up, while a plain blank between
    // them stays.
    void appendText(const char *text)
    {
        const bool inLink = m_linkDepth > 0;
        const auto *p = reinterpret_cast<const unsigned char *>(text);
        while (*p) {
            const unsigned char c = *p;
            // White space, no-break space and the ideographic space all collapse into one blank.
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                // Only noted here and written when a visible character follows, so runs shrink to
                // one blank and none ends up at the start or end of a block.
                m_pendingSpace = true;
                m_pendingLineBreak = m_pendingLineBreak || c == '\n' || c == '\r';
                ++p;
                continue;
            }
            int length = 1;
            char32_t code = c;
            // The tests for non-zero bytes keep a cut-off sequence from being read past the
            // terminator. For "中" the bytes E4 B8 AD give 0x4E2D.
            if (c >= 0xF0 && p[1] && p[2] && p[3]) {
                length = 4;
                code = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            } else if (c >= 0xE0 && p[1] && p[2]) {
                length = 3;
                code = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            } else if (c >= 0xC0 && p[1]) {
                length = 2;
                code = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            }
            if (code == 0xA0 || code == 0x3000 || code == 0x200B || code == 0xFEFF) {
                // m_pendingLineBreak is left alone, so an ideographic space between two CJK
                // characters stays as a blank.
                m_pendingSpace = true;
                p += length;
                continue;
            }
            // A line break of the source between two CJK characters is no blank: Chinese text
            // has none there, although a browser shows one.
            if (m_pendingSpace && !m_buffer.isEmpty() && !m_buffer.endsWith('\t') && !(m_pendingLineBreak && m_lastCjk && isCjk(code)))
                m_buffer.append(' ');
            m_pendingSpace = false;
            m_pendingLineBreak = false;
            m_lastCjk = isCjk(code);
            m_buffer.append(reinterpret_cast<const char *>(p), length);
            // A plain lower bound, wider than isCjk: Hangul counts 2 as well. "新 iPhone" gives 2 +
            // 6 = 8 units.
            const int units = code >= 0x2E80 ? 2 : 1;
            if (inLink) {
                m_linkUnits += units;
            } else {
                m_textUnits += units;
                // The byte after the character may be the terminator, which is still readable and
                // marks the end of the text node.
                if (isSentencePunctuation(code, p[length]))
                    ++m_punctuation;
            }
            p += length;
        }
    }

    // next is a single byte and matters only for the full stop: "3.5" does not count and "end."
    // does, but a stop before a closing quote does not. The other marks count wherever they stand,
    // so "1,000" adds one.
    static bool isSentencePunctuation(char32_t code, unsigned char next)
    {
        switch (code) {
        case U'，': case U'。': case U'！': case U'？': case U'；': case U'、':
        case U',': case U';': case U'!': case U'?':
            return true;
        case U'.':
            // A full stop, not a decimal point or a dot inside an address.
            return next == 0 || next == ' ' || next == '\n' || next == '\r' || next == '\t';
        default:
            return false;
        }
    }

    // Closes the current block and resets its measures. With nothing gathered it adds no block, so
    // it may be called at any boundary and repeated <br> gives no empty blocks. A picture without
    // text does make a block, with empty text.
    void flush()
    {
        if (!m_buffer.isEmpty() || !m_images.isEmpty()) {
            TextBlock block;
            block.text = QString::fromUtf8(m_buffer).trimmed();
            block.element = m_open.isEmpty() ? -1 : m_open.last();
            block.textUnits = m_textUnits;
            block.linkUnits = m_linkUnits;
            block.punctuation = m_punctuation;
            // Innermost heading, or 0 outside any.
            block.heading = m_headings.isEmpty() ? 0 : m_headings.last();
            block.preformatted = m_preDepth > 0;
            block.cells = m_cells;
            block.listItem = m_itemDepth > 0;
            block.images = std::move(m_images);
            // Text outside every block element is dropped, so each stored block has a valid
            // element index.
            if (block.element >= 0)
                m_layout->blocks.append(std::move(block));
        }
        m_buffer.clear();
        // Needed although the list was moved from: a moved-from list has no promised content.
        m_images.clear();
        m_pendingSpace = false;
        m_pendingLineBreak = false;
        m_lastCjk = false;
        m_textUnits = m_linkUnits = m_punctuation = m_cells = 0;
    }

    // Not owned; it must outlive the builder.
    TextLayout *m_layout;
    QList<int> m_open; // indexes of the open block elements, innermost last
    QList<int> m_headings;
    int m_linkDepth = 0;
    int m_preDepth = 0;
    int m_itemDepth = 0;
    // UTF-8 of the unfinished block. It begins with visible text whenever it is not empty, since
    // blanks and tabs are added only after something.
    QByteArray m_buffer;
    bool m_pendingSpace = false;
    bool m_pendingLineBreak = false;
    bool m_lastCjk = false;
    int m_textUnits = 0;
    int m_linkUnits = 0;
    int m_punctuation = 0;
    int m_cells = 0;
    QStringList m_images;
};

} // namespace

// layout must not be null. It is reset first, so a failed call leaves it empty rather than holding
// an earlier page. True means the page was parsed, even if it gave no blocks.
bool layOutText(QByteArrayView utf8Html, TextLayout *layout)
{
    *layout = TextLayout();
    if (utf8Html.isEmpty())
        return false;
    const HtmlDocument doc = parseHtmlDocument(utf8Html);
    if (!doc)
        return false;
    // The builder copies every string out of the tree, so nothing in layout points into doc once
    // it is gone.
    LayoutBuilder(layout).build(doc->children);
    return true;
}

} // namespace tarvic
