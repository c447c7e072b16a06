#pragma once

#include "textblocks.h"

#include <QString>

namespace tarvic {

struct HeadlineChoice {
    QString text;
    int block = -1; // the block that shows it, -1 when it came from the page's head
};

// The headline: an <h1> (or, without one, an <h2>) before the text that the page's <title> or its
// og:title repeats; else og:title; else the longest part of <title> between site separators.
HeadlineChoice findHeadline(const TextLayout &layout, int firstTextBlock);

// The first date (with its time of day when one follows) written in text, empty when none:
// "2024-05-13 10:30", "2024年5月13日", "May 13, 2024 at 10:30 a.m.", "13 May 2024".
QString findDateText(const QString &text);

// The publication time as the page shows it: a date (and time) in the lines between the headline
// and the text, else a <time> element, else the article's publication metadata.
QString findPublishedAt(const TextLayout &layout, int headlineBlock, int firstTextBlock);

} // namespace tarvic
