#pragma once

#include <QString>

namespace tarvic::bench {

// Scores the extraction against hand-written labels: labelDir holds pages.tsv (page file,
// expected headline, expected publication time or empty) and <page>.txt with the body text a
// reader sees as the article. The pages are read from pageDir. Prints F1, precision and recall
// of character 4-gram shingles (one token per Chinese character, one per run of Latin letters or
// digits) overall and per page, the worst pages, the headline and time figures. 0 on success.
int scoreArticles(const QString &labelDir, const QString &pageDir, int worstShown = 8);

} // namespace tarvic::bench
