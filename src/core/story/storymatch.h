#pragma once

#include "headline.h"

namespace tarvic {

// Whether two normalised headlines tell one story. A wrong merge hides a story from the operator
// while a missed one only shows a reprint twice, so every doubt answers "no": the two must share
// most of their characters, and what differs must not be a number, a date, a place, a person's
// or an organisation's name or a verb that changes what happened ("被免" / "被查"). A headline a
// site cut short is the same story as its whole.
bool isSameStory(const Headline &a, const Headline &b);

// Share of the characters two headlines of one story have in common at least (twice the common
// subsequence over both lengths). Below it two headlines of one list page often are.
inline constexpr double kStorySimilarityFloor = 0.7;

} // namespace tarvic
