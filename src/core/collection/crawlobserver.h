#pragma once

#include "core/store/articlerow.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tarvic {

// What one crawl job did, for progress reports.
struct CrawlReport {
    QString pageName;
    bool fetched = false; // the page (or its refresh target) gave text
    int linksFound = 0;
    int rowsStored = 0;
    // Rows lost because the database failed (not refused duplicates), with the last reason.
    int rowsFailed = 0;
    QString databaseError;
    QString fetchError; // why the page gave no text, as the fetcher says it
    QStringList storedTitles = {}; // the titles of the rows stored, in order
};

// How the crawl engine reaches the user interface. Every call comes from the job's own thread
// and returns only once the receiver has taken it (the desktop program answers on its
// user-interface thread, the collector on the terminal); the engine never holds a lock while
// calling. The engine's destructor waits for the jobs to end: a receiver that blocks a job until
// the user-interface thread answers must stop blocking once CollectionEngine::stopWorkers() has
// been called, before the engine is destroyed on that thread.
class CrawlObserver {
public:
    virtual ~CrawlObserver() = default;

    // The "last run" status text: the page name followed by "..".
    virtual void showStatus(const QString &text) = 0;
    // One step of the crawl progress bar, per link.
    virtual void stepProgress() = 0;
    // A row for the top of the live preview list; the receiver takes ownership.
    virtual void addPreviewRow(std::unique_ptr<ArticleRow> row) = 0;
    // The page's unread and total rows: every tree item of that name shows them.
    virtual void updatePageCounts(const QString &pageName, int unread, int total) = 0;
    // At the end of every job, successful or not.
    virtual void jobFinished(const CrawlReport &report) { Q_UNUSED(report); }
};

} // namespace tarvic
