#pragma once

#include "headline.h"

#include <QHash>
#include <QList>

#include <deque>
#include <limits>
#include <vector>

namespace tarvic {

// Candidate search over the headlines of a recent window: MinHash of the normalised headline's
// character pairs in kBands bands of kRowsPerBand hashes (locality-sensitive hashing), plus one
// key for the headline's first characters so that a cut headline finds its whole even when most
// of the whole's pairs are missing from it. Each key chains the rows that have it, newest first.
class StoryIndex {
public:
    static constexpr int kBands = 10;
    static constexpr int kRowsPerBand = 2;
    static constexpr int kPrefixLength = 8;
    static constexpr int kKeys = kBands + 1;
    // Candidates checked per key at most: a key many rows share (a headline repeated by a feed
    // all day) is walked no further, its newest rows standing for it.
    static constexpr int kChainLimit = 48;

    // The keys a headline is filed under; fewer when it is too short to have them.
    static QList<quint64> keysOf(const Headline &headline);

    // Files a row (ids and times ascending, as the rows are stored).
    void add(qint64 id, qint64 story, qint64 time, const Headline &headline);
    // The story of a filed row from `notBefore` on that tells the same story (isSameStory), the
    // newest rows of each key looked at first; 0 when none.
    qint64 findStory(const Headline &headline, qint64 notBefore = std::numeric_limits<qint64>::min()) const;
    // Forgets the rows filed with a time before `time`.
    void forgetBefore(qint64 time);

    qint64 lastId() const { return m_lastId; }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // Candidates checked by the last findStory (for the benches).
    int lastChecked() const { return m_lastChecked; }

private:
    // What a candidate search reads of a row: its place in each key's chain and what bounds the
    // characters it can share with a headline. One cache line, kept apart from the headlines, so
    // that walking a chain touches one line per row and most rows are turned away from it.
    struct alignas(64) Link {
        quint32 next[kKeys];
        quint32 lengthAndCut; // the text's length; the top bit set when the headline was cut
        quint64 characters[2]; // one bit per character (a hash of it), of 128
    };
    static_assert(sizeof(Link) == 64);
    struct Entry {
        qint64 id;
        qint64 story;
        qint64 time;
        Headline headline;
    };
    static constexpr quint32 kNone = 0xffffffffu;
    static constexpr quint32 kCutBit = 0x80000000u;

    // The bit of a character in Link::characters.
    static quint32 characterBit(QChar c) { return (quint32(c.unicode()) * 0x9e3779b1u) >> 25; }
    // Whether the two can reach the similarity floor at all: at most the characters of `text`
    // whose bit the row has are common to both (never less than isSameStory's own bound).
    static bool mayShareEnough(const std::vector<quint8> &bits, qsizetype length, bool cut, const Link &link);

    std::deque<Entry> m_entries;
    std::deque<Link> m_links; // m_links[i] belongs to m_entries[i]
    quint32 m_firstSlot = 0; // slot of m_entries.front()
    QHash<quint64, quint32> m_heads; // key (its kind in the top bits) → newest slot
    qint64 m_lastId = 0;
    mutable int m_lastChecked = 0;
};

// A 64-bit SimHash of the headline's character pairs (Charikar; Manku, Jain and Das Sarma), kept
// to compare the two candidate searches on the labelled pairs.
quint64 simHash64(const Headline &headline);

} // namespace tarvic
