#pragma once

#include "core/store/articleservice.h"
#include "core/alerts/keywordmatcher.h"

#include <QString>

namespace tarvic {

// What the search button runs for the texts of the mode list, the keyword field and the period
// field. No mode chosen searches by keyword; the keyword is taken as it stands, the untouched
// placeholder included; a period that is not a number is 0 days. "按预警" lists the rows whose
// title is an alert by these keywords.
ArticleQuery searchQueryFor(const QString &mode, const QString &keyword, const QString &period,
                            const KeywordMatcher &alerts = KeywordMatcher());

// The rows a tree listing shows for the text of the list filter: "仅未读", "仅已读", else all.
ReadFilter listFilterFor(const QString &filter);

} // namespace tarvic
