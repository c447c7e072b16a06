#pragma once

#include <QString>

#include <optional>

namespace tarvic {

// The share of the monitored pages that one of several collectors takes, so that N collectors on
// N machines can work from one task file into one database without fetching a page twice. A page
// belongs to shard (hash of its name mod N) + 1; the hash is FNV-1a over the name's UTF-8 bytes,
// the same on every machine and in every version.
struct PageShard {
    int index = 1; // 1..count
    int count = 1;

    bool owns(const QString &pageName) const;
    static quint32 hashOf(const QString &pageName);
    // "K/N" with 1 <= K <= N; nothing for any other text.
    static std::optional<PageShard> parse(const QString &text);
};

} // namespace tarvic
