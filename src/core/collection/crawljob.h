#pragma once

#include "core/config/configdir.h"
#include "crawlflags.h"
#include "crawlobserver.h"
#include "jobqueue.h"
#include "core/config/passwordprotector.h"

#include <chrono>

namespace tarvic {

class StoreWriter;

// What a crawl job needs besides its page: where the configuration lives, how to reach the
// screen, and the switches it watches.
struct CrawlContext {
    ConfigDir configDir;
    PasswordProtector protector;
    CrawlObserver &observer;
    CrawlFlags &flags;
    std::chrono::milliseconds linkPause{800};
    // The station's one connection for writing, shared by its workers; without it the job
    // opens a connection of its own.
    StoreWriter *writer = nullptr;
};

// A worker's job for one page of periodic collection: fetch (following one zero-delay refresh),
// decode, extract, then per link a pause, the collection test, a progress step, a preview row
// while show_result is on, and the insert; at the end the page's label with its unread and total
// counts. The rows gathered between two pauses (without pauses: all the page's rows) are stored
// in one transaction. Never raises on purpose; the worker drops whatever it might raise all the same.
CrawlReport runCrawlJob(const CrawlJob &job, const CrawlContext &context);

// The scan of one page on request: the store is opened before the fetch, no pause, no collection
// test, every link previewed, befrom "http://" + host, and a link whose address equals the title
// of a link of the same page is previewed but not stored.
CrawlReport scanPageJob(const MonitorPage &page, const CrawlContext &context);

// "name(A/B)": the label a page's tree item takes after a crawl.
QString pageLabel(const QString &pageName, int unread, int total);

} // namespace tarvic
