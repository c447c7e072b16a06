#pragma once

#include <QStringView>

#include <cstdint>

namespace tarvic::html {

// libxml2's HTML parser knows the elements of HTML 4; these rules are the parts of its tables
// that decide the shape of the element stack, read from the installed library where it lets us
// (htmlTagLookup, htmlAutoCloseTag) so that a newer table can never disagree with the reader.

// An element the tables name gets a small id below KnownElementLimit; every other name gets
// none here (a reader may number those from KnownElementLimit up).
constexpr int KnownElementLimit = 96;
constexpr int UnknownElement = -1;


// The id of a lower-case element name, or UnknownElement.
int knownElementId(QStringView lowerName);

struct ElementRules {
    // A start tag of newId closes an open oldId on top of the stack (htmlStartClose).
    bool startCloses(int newId, int oldId) const
    {
        return isKnown(newId) && isKnown(oldId) && (closes[newId][oldId / 64] >> (oldId % 64) & 1);
    }
    // How far an end tag of this element may reach down the stack (htmlEndPriority).
    int endPriority(int id) const { return isKnown(id) ? priority[id] : DefaultPriority; }
    // Elements that never hold content: the parser ends them right after their start tag.
    bool isEmpty(int id) const { return isKnown(id) && empty[id]; }
    static bool isKnown(int id) { return id >= 0 && id < KnownElementLimit; }

    static constexpr int DefaultPriority = 100;
    std::uint64_t closes[KnownElementLimit][2] = {};
    int priority[KnownElementLimit] = {};
    bool empty[KnownElementLimit] = {};
};

const ElementRules &elementRules();

} // namespace tarvic::html
