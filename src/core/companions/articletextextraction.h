#pragma once

#include "articleexchange.h"

#include <QString>
#include <QStringView>

#include <chrono>

namespace tarvic {

// What one run of the text extractor gave: the article's text, or why there is none.
struct ArticleTextResult {
    bool ok = false;
    QString text; // paragraphs separated by CR LF, as the extractor wrote them
    QString failure; // the reason, for the operator, when not ok
};

// The name the text extractor is started by. An operator may put an extractor of their own in its
// place: the station relies on the two exchange files only.
inline constexpr QStringView kTextExtractorProgram = u"yjzz1";

// Runs the text extractor for one article address: writes the address to temp/nei.txt, removes
// the temp/body.txt of an earlier run, starts the extractor (the program directory first, then
// PATH), waits for it to end and reads the text it wrote. Blocks for as long as the extractor
// runs, at most `timeout`: call it beside the window. Two runs at once would share the exchange
// files, so callers run one at a time.
class ArticleTextExtraction {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{60000};
    // A text file larger than this is cut here.
    static constexpr qint64 kMaxTextBytes = 999999;

    explicit ArticleTextExtraction(QString programDir, std::chrono::milliseconds timeout = kDefaultTimeout,
                                   QString program = kTextExtractorProgram.toString());

    ArticleTextResult run(const QString &address) const;

private:
    QString m_programDir;
    ArticleExchangeFiles m_files;
    std::chrono::milliseconds m_timeout;
    QString m_program;
};

} // namespace tarvic
