#pragma once

#include "crawlobserver.h"

#include <QString>

#include <cstdio>
#include <mutex>

namespace tarvic {

// The collector's screen: progress on stderr. On a terminal one line is rewritten in place; in a
// file or a pipe every event is a plain line of its own. Calls come from many workers at once.
class TerminalProgress : public CrawlObserver {
public:
    struct Totals {
        int pagesCrawled = 0;
        int pagesFailed = 0;
        int linksFound = 0;
        int rowsStored = 0;
    };

    explicit TerminalProgress(std::FILE *out = stderr);

    void showStatus(const QString &text) override;
    void stepProgress() override;
    void addPreviewRow(std::unique_ptr<ArticleRow> row) override;
    void updatePageCounts(const QString &pageName, int unread, int total) override;
    void jobFinished(const CrawlReport &report) override;

    Totals totals() const;
    // Clears the progress line and writes the summary.
    void finish(const QString &note = {});
    // A line of its own above the progress line.
    void message(const QString &text);

    static QString summaryText(const Totals &totals);

private:
    void writeLine(const QString &text); // callers hold m_mutex
    void redrawProgress(); // callers hold m_mutex

    std::FILE *m_out;
    bool m_isTerminal;
    bool m_finished = false;
    mutable std::mutex m_mutex;
    Totals m_totals;
    int m_linksDone = 0;
    QString m_lastPage;
};

} // namespace tarvic
