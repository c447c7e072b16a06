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
    // The story of the newest filed row from `notBefore` on that tells the same story
    // (isSameStory), 0 when none.
    qint64 findStory(const Headline &headline, qint64 notBefore = std::numeric_limits<qint64>::min()) const;
    // Forgets the rows filed with a time before `time`.
    void forgetBefore(qint64 time);

    qint64 lastId() const { return m_lastId; }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // Candidates checked by the last findStory (for the benches).
    int lastChecked() const { return m_lastChecked; }

private:
    struct Entry {
        qint64 id;
        qint64 story;
        qint64 time;
        Headline headline;
        quint32 next[kKeys];
    };
    static constexpr quint32 kNone = 0xffffffffu;

    std::deque<Entry> m_entries;
    quint32 m_firstSlot = 0; // slot of m_entries.front()
    QHash<quint64, quint32> m_heads; // key (its kind in the top bits) → newest slot
    qint64 m_lastId = 0;
    mutable int m_lastChecked = 0;
};

// A 64-bit SimHash of the headline's character pairs (Charikar; Manku, Jain and Das Sarma), kept
// to compare the two candidate searches on the labelled pairs.
quint64 simHash64(const Headline &headline);

} // namespace tarvic
