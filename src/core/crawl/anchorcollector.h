#pragma once

#include "htmlanchorscanner.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <deque>
#include <vector>

namespace tarvic::html {

// What an element is to an anchor's text, by its local name ("o:p" is a "p").
enum class ElementRole : unsigned char { Other, Anchor, LineBreak, Hidden };

// Builds the anchors from the element events the parser would send, with the rules of the
// libxml2 SAX reader in htmlanchors.cpp: an anchor's text is all the text inside it, white
// space collapsed, with <br> a blank and <script>/<style> content left out; anchors come out
// in document order even when one holds another.
class AnchorCollector {
public:
    // hasHref only matters for an Anchor; href is the attribute's decoded value.
    void start(ElementRole role, bool hasHref, QString href);
    void end();
    // True while some text would reach an anchor; the scanner skips text otherwise.
    bool wantsText() const { return !openAnchors.empty(); }
    void text(QStringView run);
    void text(char32_t c);
    QList<ScannedAnchor> finish();

private:
    struct Anchor {
        QString text;
        QString href;
        bool pendingSpace = false;
        bool open = true;
    };

    Anchor &anchorAt(qsizetype index) { return anchors[size_t(index - firstAnchor)]; }
    void flushClosed();
    template <typename F>
    void forShowingAnchors(F &&visit);

    std::vector<qsizetype> stack; // per open element, its anchor's document index or -1
    std::vector<qsizetype> hidden; // stack positions of <br>, <script>, <style>
    std::vector<qsizetype> openAnchors; // stack positions of open anchors with an href
    std::deque<Anchor> anchors;
    qsizetype firstAnchor = 0;
    QList<ScannedAnchor> done;
};

} // namespace tarvic::html
