#pragma once

// What the HTML benchmarks share: the floor every page reader is measured against, and one
// line of rates per measured step.

#include <QByteArray>

#include <libxml/HTMLparser.h>

#include <cstdio>

namespace tarvic::bench {

// libxml2 reading the page into a tree and nothing else.
inline void bareParse(const QByteArray &utf8)
{
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR
        | HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT;
    xmlDoc *doc = htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8", options);
    xmlFreeDoc(doc);
}

// "<what> N pages/s N ms/page N MB/s (s)", the label padded to labelWidth so a benchmark's lines
// align.
inline void reportRate(const char *what, int labelWidth, qint64 pages, qint64 bytes, qint64 nanos)
{
    const double seconds = double(nanos) / 1e9;
    std::printf("%-*s %9.1f pages/s %8.3f ms/page %8.2f MB/s  (%.3f s)\n", labelWidth, what,
                double(pages) / seconds, seconds * 1e3 / double(pages), double(bytes) / 1e6 / seconds, seconds);
}

} // namespace tarvic::bench
