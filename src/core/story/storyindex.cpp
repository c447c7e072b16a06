/*
 * Finds, among the recently filed headlines, one that tells the same story without comparing
 * against every row. keysOf() turns a headline into up to eleven keys; add() puts the new row at
 * the head of each key's chain, and findStory() walks the chains of the searched headline's keys,
 * turns rows away with mayShareEnough() and leaves the decision to isSameStory(). Chains name rows
 * by slot, a number that keeps rising, and m_firstSlot turns it into a position in the two deques,
 * which grow and shrink together. forgetBefore() drops rows from the old end and stops at the
 * first one young enough, so rows must be added in time order.
 */
#include "storyindex.h"

#include "storymatch.h"

#include <algorithm>
#include <array>

namespace tarvic {

namespace {

// splitmix64's finaliser: a cheap, well-mixed 64-bit hash.
quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The hashes of the distinct character pairs: sorting and unique make the text a set, so a
// repeated pair weighs once. "abab" has three pairs but gives two hashes, "ab" and "ba".
std::vector<quint64> pairHashes(const QString &text)
{
    std::vector<quint64> hashes;
    if (text.size() < 2)
        return hashes;
    hashes.reserve(size_t(text.size() - 1));
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        hashes.push_back(mix((quint64(text.at(i).unicode()) << 16) | text.at(i + 1).unicode()));
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

} // namespace

// A key's position in the list is also its index into Link::next, so the bands come first and the
// prefix key last. Texts of two to seven characters get the ten band keys alone, shorter ones
// none.
QList<quint64> StoryIndex::keysOf(const Headline &headline)
{
    QList<quint64> keys;
    const std::vector<quint64> pairs = pairHashes(headline.text);
    if (pairs.empty())
        return keys;
    constexpr int hashes = kBands * kRowsPerBand;
    std::array<quint64, hashes> minima;
    minima.fill(~quint64(0));
    for (const quint64 pair : pairs) {
        // Salting the pair with k makes one mix() serve as twenty hash functions. Two headlines
        // have the same minimum for one k about as often as their share of common pairs: at a
        // share of 0.5 a band of two agrees with chance 0.25, and at least one of ten bands with
        // about 0.94.
        for (int k = 0; k < hashes; ++k)
            minima[size_t(k)] = std::min(minima[size_t(k)], mix(pair ^ (quint64(k + 1) * 0x632be59bd9b4e019ull)));
    }
    keys.reserve(kKeys);
    for (int band = 0; band < kBands; ++band) {
        // Seeded with the band's number so that equal minima in two bands give different keys. A
        // chain is followed through next[k] of one k, and a key common to two bands would lead
        // from one chain into another.
        quint64 key = quint64(band + 1);
        for (int row = 0; row < kRowsPerBand; ++row)
            key = mix(key ^ minima[size_t(band * kRowsPerBand + row)]);
        keys.append(key);
    }
    if (headline.text.size() >= kPrefixLength) {
        // Starts from a value outside the band numbers 1 to 10, which keeps prefix keys apart from
        // band keys.
        quint64 key = 0x5f3759df;
        for (int i = 0; i < kPrefixLength; ++i)
            key = mix(key ^ headline.text.at(i).unicode());
        keys.append(key);
    }
    return keys;
}

// Two characters may fall on one bit, which can only raise the count, so the bound errs towards
// letting a row through. Ten characters against ten with 6 hits give 12/20 = 0.6 and are turned
// away; 7 hits give 0.7 and pass. If the shorter is cut, 10 against 30 with 7 hits gives 14/17
// instead of 14/40.
bool StoryIndex::mayShareEnough(const std::vector<quint8> &bits, qsizetype length, bool cut, const Link &link)
{
    const qsizetype other = qsizetype(link.lengthAndCut & ~kCutBit);
    const bool otherCut = (link.lengthAndCut & kCutBit) != 0;
    qsizetype hits = 0;
    for (const quint8 bit : bits)
        hits += qsizetype((link.characters[bit >> 6] >> (bit & 63)) & 1);
    // As isSameStory weighs them: the shorter one (the headline searched for among equals) cut
    // is weighed against the part of the longer it matches.
    const bool searchedShorter = length <= other;
    const qsizetype shorter = searchedShorter ? length : other;
    const qsizetype longer = searchedShorter ? other : length;
    // The hits count characters of the searched text, so they can exceed the row's length when the
    // searched text is the longer one.
    const qsizetype common = std::min(hits, shorter);
    const bool shorterCut = searchedShorter ? cut : otherCut;
    const double bound = shorterCut ? 2.0 * double(common) / double(shorter + common)
                                    : 2.0 * double(common) / double(shorter + longer);
    // A hair below the floor still passes: rounding must never turn away a pair isSameStory takes.
    return common > 0 && bound >= kStorySimilarityFloor - 1e-9;
}

void StoryIndex::add(qint64 id, qint64 story, qint64 time, const Headline &headline)
{
    const quint32 slot = m_firstSlot + quint32(m_entries.size());
    m_entries.push_back(Entry{id, story, time, headline});
    Link &link = m_links.emplace_back();
    std::fill(std::begin(link.next), std::end(link.next), kNone);
    // The length is capped at 31 bits to leave the top bit free for the cut mark.
    link.lengthAndCut = quint32(std::min<qsizetype>(headline.text.size(), ~kCutBit)) | (headline.cut ? kCutBit : 0);
    link.characters[0] = link.characters[1] = 0;
    for (const QChar c : headline.text) {
        const quint32 bit = characterBit(c);
        link.characters[bit >> 6] |= quint64(1) << (bit & 63);
    }
    const QList<quint64> keys = keysOf(headline);
    for (qsizetype k = 0; k < keys.size(); ++k) {
        auto head = m_heads.find(keys.at(k));
        if (head == m_heads.end()) {
            m_heads.insert(keys.at(k), slot);
        } else {
            // The new row points to the former head and takes its place, which keeps the chain
            // newest first.
            link.next[k] = head.value();
            head.value() = slot;
        }
    }
    m_lastId = std::max(m_lastId, id);
}

qint64 StoryIndex::findStory(const Headline &headline, qint64 notBefore) const
{
    m_lastChecked = 0;
    const QList<quint64> keys = keysOf(headline);
    if (keys.isEmpty())
        return 0;
    std::vector<quint8> bits;
    bits.reserve(size_t(headline.text.size()));
    for (const QChar c : headline.text)
        bits.push_back(quint8(characterBit(c)));
    // A row sharing several keys turns up in several chains; it is remembered here so that
    // isSameStory() sees it once.
    std::vector<quint32> checked;
    // The chains are walked side by side, a row of each in turn: the next row of one chain is
    // known only once its link is read, so walking one chain after the other waits on memory at
    // every row, while side by side the links of every chain are fetched at once.
    std::array<quint32, kKeys> cursor;
    const qsizetype chains = keys.size();
    // forgetBefore() leaves older slots standing in the links of newer rows, so a slot below
    // m_firstSlot ends the chain just as kNone does.
    auto linkAt = [this](quint32 slot) -> const Link * {
        return slot == kNone || slot < m_firstSlot ? nullptr : &m_links[slot - m_firstSlot];
    };
    for (qsizetype k = 0; k < chains; ++k) {
        const auto head = m_heads.constFind(keys.at(k));
        cursor[size_t(k)] = head == m_heads.cend() ? kNone : head.value();
        if (const Link *link = linkAt(cursor[size_t(k)]))
            __builtin_prefetch(link);
    }
    for (int walked = 0; walked < kChainLimit; ++walked) {
        bool any = false;
        for (qsizetype k = 0; k < chains; ++k) {
            const quint32 slot = cursor[size_t(k)];
            const Link *link = linkAt(slot);
            if (!link)
                continue;
            any = true;
            // Moved on before the row is judged: the continue below would otherwise meet the same
            // row in the next round.
            cursor[size_t(k)] = link->next[k];
            if (const Link *next = linkAt(link->next[k]))
                __builtin_prefetch(next);
            if (!mayShareEnough(bits, headline.text.size(), headline.cut, *link)
                || std::find(checked.begin(), checked.end(), slot) != checked.end())
                continue;
            checked.push_back(slot);
            const Entry &entry = m_entries[slot - m_firstSlot];
            // A row that is too old is passed over without ending the walk, and does not count as
            // checked.
            if (entry.time >= notBefore) {
                ++m_lastChecked;
                if (isSameStory(headline, entry.headline))
                    return entry.story;
            }
        }
        if (!any)
            break;
    }
    return 0;
}

void StoryIndex::forgetBefore(qint64 time)
{
    while (!m_entries.empty() && m_entries.front().time < time) {
        const Entry &entry = m_entries.front();
        const QList<quint64> keys = keysOf(entry.headline);
        for (const quint64 key : keys) {
            auto head = m_heads.find(key);
            // The head is the newest row of its chain, so it equals the oldest slot only when no
            // other row is left. Otherwise the key stays, with its newer head.
            if (head != m_heads.end() && head.value() == m_firstSlot)
                m_heads.erase(head);
        }
        m_entries.pop_front();
        m_links.pop_front();
        ++m_firstSlot;
    }
}

quint64 simHash64(const Headline &headline)
{
    std::array<int, 64> weights{};
    // Each distinct pair votes +1 or -1 on each bit. Votes 1, 1, 0 sum to +1 and set the bit; 1, 0
    // sum to 0 and leave it clear, as does a text without pairs.
    for (const quint64 pair : pairHashes(headline.text)) {
        for (int bit = 0; bit < 64; ++bit)
            weights[size_t(bit)] += (pair >> bit) & 1 ? 1 : -1;
    }
    quint64 hash = 0;
    for (int bit = 0; bit < 64; ++bit) {
        if (weights[size_t(bit)] > 0)
            hash |= quint64(1) << bit;
    }
    return hash;
}

} // namespace tarvic
