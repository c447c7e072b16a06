#include "htmlelementrules.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

namespace tarvic::html {
namespace {

// libxml2's element table plus the two names (listing, xmp) that only its start-close table
// knows, sorted, so that an id is an index here.
constexpr std::array<std::u16string_view, 94> Names = {
    u"a", u"abbr", u"acronym", u"address", u"applet", u"area", u"b", u"base", u"basefont", u"bdo",
    u"big", u"blockquote", u"body", u"br", u"button", u"caption", u"center", u"cite", u"code", u"col",
    u"colgroup", u"dd", u"del", u"dfn", u"dir", u"div", u"dl", u"dt", u"em", u"embed",
    u"fieldset", u"font", u"form", u"frame", u"frameset", u"h1", u"h2", u"h3", u"h4", u"h5",
    u"h6", u"head", u"hr", u"html", u"i", u"iframe", u"img", u"input", u"ins", u"isindex",
    u"kbd", u"label", u"legend", u"li", u"link", u"listing", u"map", u"menu", u"meta", u"noframes",
    u"noscript", u"object", u"ol", u"optgroup", u"option", u"p", u"param", u"pre", u"q", u"s",
    u"samp", u"script", u"select", u"small", u"span", u"strike", u"strong", u"style", u"sub", u"sup",
    u"table", u"tbody", u"td", u"textarea", u"tfoot", u"th", u"thead", u"title", u"tr", u"tt",
    u"u", u"ul", u"var", u"xmp",
};


// The start-close pairs whose two names are the same (<p> closes <p>): htmlAutoCloseTag, the
// library's way into that table, answers "no" for a name against itself.
constexpr std::array<std::u16string_view, 11> SelfClosing = {
    u"a", u"col", u"colgroup", u"form", u"li", u"option", u"p", u"tbody", u"td", u"th", u"tr",
};

// htmlEndPriority; every other element has DefaultPriority.
struct Priority {
    std::u16string_view name;
    int value;
};
constexpr std::array<Priority, 11> Priorities = {{
    {u"div", 150}, {u"td", 160}, {u"th", 160}, {u"tr", 170}, {u"thead", 180}, {u"tbody", 180},
    {u"tfoot", 180}, {u"table", 190}, {u"head", 200}, {u"body", 200}, {u"html", 220},
}};

QByteArray latin1(std::u16string_view name)
{
    QByteArray out;
    for (char16_t c : name)
        out.append(char(c));
    return out;
}

ElementRules buildRules()
{
    ElementRules rules;
    std::array<QByteArray, Names.size()> names;
    for (size_t i = 0; i < Names.size(); ++i)
        names[i] = latin1(Names[i]);

    for (size_t i = 0; i < Names.size(); ++i) {
        const auto *name = reinterpret_cast<const xmlChar *>(names[i].constData());
        const htmlElemDesc *desc = htmlTagLookup(name);
        rules.empty[i] = desc && desc->empty;
        rules.priority[i] = ElementRules::DefaultPriority;
        for (const Priority &p : Priorities) {
            if (p.name == Names[i])
                rules.priority[i] = p.value;
        }
        // htmlAutoCloseTag(doc, old, node) asks whether a start tag named like node closes old.
        xmlNode probe;
        std::memset(&probe, 0, sizeof probe);
        probe.type = XML_ELEMENT_NODE;
        probe.name = name;
        for (size_t old = 0; old < Names.size(); ++old) {
            const bool closes = old == i
                ? std::find(SelfClosing.begin(), SelfClosing.end(), Names[i]) != SelfClosing.end()
                : htmlAutoCloseTag(nullptr, reinterpret_cast<const xmlChar *>(names[old].constData()), &probe) == 1;
            if (closes)
                rules.closes[i][old / 64] |= std::uint64_t(1) << (old % 64);
        }
    }
    return rules;
}

// Tag names are looked up for every tag of a page; a small open-addressing table keyed by the
// name's characters packed into two words does it without comparing strings.
constexpr size_t LongestName = 10; // "blockquote"

struct PackedName {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const PackedName &) const = default;
};

bool pack(const char16_t *name, size_t length, PackedName *packed)
{
    if (length == 0 || length > LongestName)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (name[i] >= 0x80)
            return false;
        if (i < 8)
            packed->low |= std::uint64_t(name[i]) << (8 * i);
        else
            packed->high |= std::uint64_t(name[i]) << (8 * (i - 8));
    }
    packed->high |= std::uint64_t(length) << 56;
    return true;
}

class NameTable {
public:
    NameTable()
    {
        std::fill(std::begin(ids), std::end(ids), UnknownElement);
        for (size_t id = 0; id < Names.size(); ++id) {
            PackedName key;
            pack(Names[id].data(), Names[id].size(), &key);
            size_t slot = hash(key);
            while (ids[slot] != UnknownElement)
                slot = (slot + 1) % Slots;
            keys[slot] = key;
            ids[slot] = int(id);
        }
    }
    int find(const char16_t *name, size_t length) const
    {
        PackedName key;
        if (!pack(name, length, &key))
            return UnknownElement;
        for (size_t slot = hash(key);; slot = (slot + 1) % Slots) {
            if (ids[slot] == UnknownElement || keys[slot] == key)
                return ids[slot];
        }
    }

private:
    static constexpr size_t Slots = 256; // well over twice the names, so probes stay short
    static size_t hash(const PackedName &key)
    {
        return size_t(((key.low * 0x9E3779B97F4A7C15ull) ^ (key.high * 0xC2B2AE3D27D4EB4Full)) >> 56) % Slots;
    }
    PackedName keys[Slots];
    int ids[Slots] = {};
};

const NameTable &nameTable()
{
    static const NameTable table;
    return table;
}

} // namespace

int knownElementId(QStringView lowerName)
{
    return nameTable().find(lowerName.utf16(), size_t(lowerName.size()));
}

const ElementRules &elementRules()
{
    static const ElementRules rules = buildRules();
    return rules;
}

static_assert(Names.size() <= KnownElementLimit);
static_assert(std::is_sorted(Names.begin(), Names.end()), "ids are found by binary search");

} // namespace tarvic::html
