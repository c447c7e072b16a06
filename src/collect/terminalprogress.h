#pragma once

#include "collectorlog.h"
#include "core/collection/crawlobserver.h"

#include <QString>

#include <cstdio>
#include <mutex>

namespace tarvic {

// The collector's screen: progress on stderr. On a terminal one line is rewritten in place; in a
// file, a pipe or the journal every event is a line of its own, with its level (CollectorLog).
// Calls come from many workers at once.
class TerminalProgress : public CrawlObserver {
public:
    struct Totals {
        int pagesCrawled = 0;
        int pagesFailed = 0;
        int linksFound = 0;
        int rowsStored = 0;
        int rowsFailed = 0;
    };

    explicit TerminalProgress(CollectorLog &log, std::FILE *out = stderr);

    void showStatus(const QString &text) override;
    void stepProgress() override;
    void addPreviewRow(std::unique_ptr<ArticleRow> row) override;
    void updatePageCounts(const QString &pageName, int unread, int total) override;
    void jobFinished(const CrawlReport &report) override;

    Totals totals() const;
    // Clears the progress line and writes the summary.
    void finish(const QString &note = {});
    // A line of its own above the progress line.
    void message(const QString &text, CollectorLog::Level level = CollectorLog::Level::Notice);
    // The summary of the pages reported since the last pass ended, when there were any, followed
    // by note.
    void passEnded(const QString &note = {});
    // Pages were reported since the last pass ended.
    bool hasPassPages() const;

    static QString summaryText(const Totals &totals);

private:
    // A line in the log's form, on a terminal above the progress line; callers hold m_mutex.
    void emitLine(CollectorLog::Level level, const QString &text);
    // The same while the collector runs, then the progress line again.
    void writeLine(CollectorLog::Level level, const QString &text);
    void redrawProgress(); // callers hold m_mutex

    CollectorLog &m_log;
    std::FILE *m_out;
    bool m_isTerminal;
    bool m_finished = false;
    mutable std::mutex m_mutex;
    Totals m_totals;
    Totals m_passStart;
    bool m_databaseLost = false;
    int m_linksDone = 0;
    QString m_lastPage;
};

} // namespace tarvic
