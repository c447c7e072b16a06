#pragma once

#include <cstdint>
#include <cstring>

namespace tarvic {

// Where the run of ASCII bytes that begins at p ends (end when it runs to the end). Runs of ASCII
// are the bulk of every page, Chinese ones too, and are looked at eight bytes at a step.
inline const unsigned char *asciiRunEnd(const unsigned char *p, const unsigned char *end)
{
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0)
            break;
        p += 8;
    }
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

} // namespace tarvic
