#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace tarvic {

// One run of text as a browser lays it out between two block boundaries (a paragraph, a list
// item, a cell, a line ended by <br>), with the measures the extraction weighs it by. Lengths are
// in "units": a CJK character counts 2, any other visible character 1, white space nothing, so
// Chinese and Western text of the same reading length weigh about the same.
struct TextBlock {
    QString text;           // white space collapsed, trimmed
    int element = -1;       // index of the innermost block element holding it
    int textUnits = 0;      // outside links
    int linkUnits = 0;      // inside links
    int punctuation = 0;    // sentence punctuation outside links (Chinese and Western)
    int heading = 0;        // 1 to 6 inside <h1>..<h6>, else 0
    bool preformatted = false; // inside <pre> or <code>
    bool listItem = false;  // inside <li>
    int cells = 0;          // cells of a table row whose cells hold only inline text, joined by tabs
    QStringList images;     // picture addresses as written, in order

    int units() const { return textUnits + linkUnits; }
    double linkDensity() const { return units() ? double(linkUnits) / units() : 0.0; }
};

// A block-level element and the blocks it holds: [firstBlock, endBlock).
struct BlockElement {
    int parent = -1;
    int firstBlock = 0;
    int endBlock = 0;
    bool negative = false;    // its own class, id, tag or role marks furniture
    bool positive = false;    // ... or the article
    bool commentLike = false; // its class or id names comments or replies
};

// A page laid out as text blocks, with what its <head> says.
struct TextLayout {
    QList<TextBlock> blocks;
    QList<BlockElement> elements;
    QString documentTitle;              // <title>
    QHash<QString, QString> metaValues; // lower-cased name/property/itemprop -> content (first wins)
    QString baseHref;                   // <base href>
    QList<QPair<int, QString>> timeElements; // block index, datetime attribute or text of a <time>
};

// Parses a page with libxml2's recovering HTML parser and lays it out. Scripts, styles, forms,
// frames and hidden elements give no blocks. False when the page could not be parsed at all.
bool layOutText(QByteArrayView utf8Html, TextLayout *layout);

} // namespace tarvic
