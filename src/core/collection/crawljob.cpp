#include "crawljob.h"

#include "core/crawl/addresshelpers.h"
#include "core/store/contentstore.h"
#include "feedrows.h"
#include "core/health/healthstore.h"
#include "core/crawl/linkextraction.h"
#include "core/config/oledate.h"
#include "core/crawl/pagecharset.h"
#include "core/crawl/prowebcode.h"
#include "core/store/storewriter.h"
#include "titlecleaner.h"
#include "core/config/wordlists.h"

#include <QDateTime>
#include <QSet>

#include <array>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

enum class JobKind { Periodic, Scan };

// Reports the end of the job to the observer on every way out.
class JobEnd {
public:
    JobEnd(CrawlObserver &observer, const QString &pageName) : m_observer(observer) { report.pageName = pageName; }
    ~JobEnd()
    {
        // Also runs while a raised error unwinds the job, where a second one would end the program.
        try {
            m_observer.jobFinished(report);
        } catch (...) {
        }
    }
    JobEnd(const JobEnd &) = delete;
    JobEnd &operator=(const JobEnd &) = delete;

    CrawlReport report;

private:
    CrawlObserver &m_observer;
};

// The page's text after the fetch and one zero-delay refresh. A refresh stub's text is followed
// by the target's text, each decoded by its own charset decision (the stub's on its header and
// its own first 1000 bytes): a stub and a target of different charsets both come out readable.
struct FetchedPage {
    QString text;
    QString pageUrl; // the monitored address, or the refresh target
    QString fetchedUrl; // the address finally fetched, after redirects
    bool gaveText = false; // the last fetch (the target's, after a refresh) delivered text
    QString error; // the fetcher's reason when the last fetch delivered nothing
    std::optional<FeedReading> feed; // the answer was a feed: its items, or why it could not be read
};

FetchedPage fetchWithRefresh(CProWebCode &fetcher, const QString &url)
{
    FetchedPage page;
    page.pageUrl = url;
    QByteArray body;
    fetcher.fetchPage(url, body);
    if (body.isEmpty()) {
        page.error = fetcher.errorText();
        return page;
    }
    page.gaveText = true;
    // Whatever body arrived (a transfer broken inside it keeps its complete lines) came from the
    // address finally fetched.
    page.fetchedUrl = fetcher.finalUrl();
    // A feed has no refresh and is no HTML: its bytes go to the feed reader as they came.
    if (isFeedAnswer(fetcher.contentType(), body)) {
        page.feed = readFeed(body, fetcher.contentCharset(), page.fetchedUrl);
        return page;
    }
    page.text = decodePageText(body, fetcher.contentCharset());

    const QString target = metaRefreshTarget(page.fetchedUrl, page.text);
    if (target.isEmpty())
        return page;
    QByteArray refreshed;
    const bool refreshComplete = fetcher.fetchPage(target, refreshed);
    page.gaveText = !refreshed.isEmpty();
    if (!page.gaveText)
        page.error = fetcher.errorText();
    page.pageUrl = target;
    page.fetchedUrl = refreshComplete || !refreshed.isEmpty() ? fetcher.finalUrl() : target;
    if (!refreshed.isEmpty())
        page.text += decodePageText(refreshed, fetcher.contentCharset());
    return page;
}

// A connection lost in the middle of a page (the server restarted, the network dropped) is opened
// again after these pauses, and the row is tried again on the new one. Once they are spent
// without a connection, the page's remaining rows fail at once with the last reason.
constexpr std::array kReconnectPauses{std::chrono::milliseconds(500), std::chrono::milliseconds(1000),
                                      std::chrono::milliseconds(2000), std::chrono::milliseconds(4000),
                                      std::chrono::milliseconds(8000)};

// The job's way to its database: the station's writer when the context has one, else a
// connection of the job's own. Each use runs on the connection's thread and returns its value.
class JobStore {
public:
    explicit JobStore(const CrawlContext &context)
        : m_writer(context.writer)
    {
        if (!m_writer)
            m_own.emplace(context.configDir, context.protector);
    }

    template<typename Work>
    auto use(Work work)
    {
        if (!m_writer)
            return work(*m_own);
        decltype(work(*m_own)) result{};
        m_writer->run([&](ContentStore &store) { result = work(store); });
        return result;
    }

    // Open and answering: a shared connection that is open already is kept.
    bool open()
    {
        return use([](ContentStore &store) { return store.isOpen() || store.open(); });
    }
    bool ping()
    {
        return use([](ContentStore &store) { return store.ping(); });
    }

private:
    StoreWriter *m_writer;
    std::optional<ContentStore> m_own;
};

// Opens the store again after each pause until it answers; false when the pauses are spent or
// the job must end.
bool reconnect(JobStore &store, CrawlFlags &flags, JobKind kind)
{
    for (const std::chrono::milliseconds pause : kReconnectPauses) {
        const bool goOn = kind == JobKind::Scan ? flags.pauseUnlessStopping(pause) : flags.pauseWhileCollecting(pause);
        if (!goOn)
            return false;
        // Another job on the shared connection may have opened it again meanwhile.
        const auto reopen = [](ContentStore &contentStore) {
            if (contentStore.ping() || contentStore.open())
                return 1;
            // A damaged file does not mend itself.
            return contentStore.isDamaged() ? -1 : 0;
        };
        const int state = store.use(reopen);
        if (state != 0)
            return state > 0;
    }
    return false;
}

// What the fetch came to, as the page's health record keeps it: the HTTP status of a page that
// gave text, else the fetcher's reason.
QString fetchResult(const CProWebCode &fetcher, const FetchedPage &fetched)
{
    const bool hasStatus = fetcher.statusCode() != CProWebCode::NoStatus;
    if (fetched.gaveText || fetched.error.isEmpty())
        return hasStatus ? QString::number(fetcher.statusCode()) : u"没有响应"_s;
    return fetched.error;
}

// One finished pass into the page's health record; a pass cut short by a stop says nothing.
void recordHealth(ContentStore &store, const MonitorPage &page, const CrawlReport &report, const QString &result)
{
    if (!store.isOpen())
        return;
    const PassOutcome pass{QDateTime::currentDateTimeUtc(), report.fetched, result, report.linksFound, report.rowsStored};
    // A failed record is logged by the health store; the rows of the pass are stored all the same.
    (void)SourceHealthStore(store).recordPass(page.name, page.url, pass);
}

// A row waiting for its page's transaction, with the title the report names it by.
struct PendingRow {
    ContentRecord record;
    QString title;
};

CrawlReport crawlPage(const MonitorPage &page, const CrawlContext &context, JobKind kind)
{
    const bool scan = kind == JobKind::Scan;
    CrawlObserver &observer = context.observer;
    CrawlFlags &flags = context.flags;
    JobEnd end(observer, page.name);

    observer.showStatus(page.name + u".."_s);
    const TitleCleaner cleaner(scan ? TitleCleaner::Kind::PageScan : TitleCleaner::Kind::PeriodicJob,
                               readReplaceRules(context.configDir.replaceFile()));
    FetchOptions fetchOptions;
    fetchOptions.abortFlag = &flags.stopFlag();
    CProWebCode fetcher(fetchOptions);

    JobStore store(context);
    bool connected = scan && store.open();

    // The source of every row is the monitored address's host, whatever refresh or redirect led
    // elsewhere.
    const QString host = siteHost(page.url);
    const QString site = scan ? u"http://"_s + host : host;

    FetchedPage fetched = fetchWithRefresh(fetcher, page.url);
    end.report.fetchError = fetched.error;
    if (flags.stopping())
        return end.report;
    if (fetched.text.isEmpty() && !fetched.feed) {
        // A periodic job opens its store only for the links; the failure needs it too.
        if (!scan)
            store.open();
        const QString result = fetchResult(fetcher, fetched);
        store.use([&](ContentStore &contentStore) { return recordHealth(contentStore, page, end.report, result), true; });
        return end.report;
    }
    end.report.fetched = fetched.gaveText;

    QList<CrawlRow> rows;
    if (fetched.feed) {
        // A feed that cannot be read fails its pass like a page that did not arrive.
        if (!fetched.feed->error.isEmpty()) {
            end.report.fetched = false;
            end.report.fetchError = fetched.feed->error;
            if (!scan)
                store.open();
            store.use([&](ContentStore &contentStore) {
                return recordHealth(contentStore, page, end.report, fetched.feed->error), true;
            });
            return end.report;
        }
        rows = rowsOfFeed(*fetched.feed, oledate::now());
    } else {
        LinkList links;
        extractLinks(fetched.pageUrl, fetched.text, page.useKeyword,
                     ExtractionContext::fromConfigDir(context.configDir, flags.useKeyword()), links,
                     fetched.fetchedUrl);
        rows = rowsOfLinks(links);
    }
    end.report.linksFound = int(rows.size());
    if (!scan)
        connected = store.open();

    // Spent once a reconnection failed: the rest of the page fails at once.
    bool mayReconnect = true;
    QSet<QString> titles;
    if (scan)
        for (const CrawlRow &link : std::as_const(rows))
            titles.insert(link.title);

    QList<PendingRow> pending;
    // Stores the pending rows in one transaction and counts each; false when the job ended
    // while it waited for a lost connection (the rows not stored are then not counted: they
    // were not lost to the database).
    const auto storePending = [&]() -> bool {
        if (pending.isEmpty())
            return true;
        QList<ContentRecord> records;
        records.reserve(pending.size());
        for (const PendingRow &row : std::as_const(pending))
            records.append(row.record);
        QString lastError;
        const auto insertRecords = [&lastError](const QList<ContentRecord> &batch) {
            return [&lastError, &batch](ContentStore &contentStore) {
                QList<InsertResult> results = contentStore.isOpen()
                    ? contentStore.insertPage(batch)
                    : QList<InsertResult>(batch.size(), InsertResult::Failed);
                lastError = contentStore.lastError();
                return results;
            };
        };
        QList<InsertResult> results = connected ? store.use(insertRecords(records))
                                                : QList<InsertResult>(records.size(), InsertResult::Failed);
        if (!connected)
            lastError = store.use([](ContentStore &contentStore) { return contentStore.lastError(); });
        const bool anyFailed = results.contains(InsertResult::Failed);
        // Rows refused by a database that still answers are lost for their own reasons; those
        // lost with the connection are tried again on a new connection. A database that could
        // not be opened for the page at all is tried again by the next page.
        bool ended = false;
        if (anyFailed && connected && mayReconnect && !store.ping()) {
            connected = reconnect(store, flags, kind);
            if (connected) {
                QList<qsizetype> again;
                QList<ContentRecord> retry;
                for (qsizetype i = 0; i < results.size(); ++i) {
                    if (results.at(i) == InsertResult::Failed) {
                        again.append(i);
                        retry.append(records.at(i));
                    }
                }
                const QList<InsertResult> retried = store.use(insertRecords(retry));
                for (qsizetype i = 0; i < again.size(); ++i)
                    results[again.at(i)] = retried.value(i, InsertResult::Failed);
            } else if (flags.stopping() || (!scan && !flags.periodicRunActive())) {
                ended = true;
            } else {
                mayReconnect = false;
            }
        }
        for (qsizetype i = 0; i < results.size(); ++i) {
            switch (results.at(i)) {
            case InsertResult::Stored:
                ++end.report.rowsStored;
                end.report.storedTitles.append(pending.at(i).title);
                break;
            case InsertResult::Duplicate:
                break;
            case InsertResult::Failed:
                if (!ended) {
                    ++end.report.rowsFailed;
                    end.report.databaseError = lastError;
                }
                break;
            }
        }
        pending.clear();
        return !ended;
    };

    for (const CrawlRow &link : std::as_const(rows)) {
        if (scan) {
            if (flags.stopping()) {
                storePending();
                return end.report;
            }
        } else {
            // With a pause between links each row is stored before it, as it comes.
            if (context.linkPause.count() > 0 && !storePending())
                return end.report;
            if (!flags.pauseWhileCollecting(context.linkPause)) {
                // Collection went off (or the program ends): the rows stored so far stay, the
                // label keeps its old counts.
                storePending();
                return end.report;
            }
        }
        observer.stepProgress();
        const QString title = cleaner.clean(link.title);
        if (scan || flags.showResult()) {
            observer.addPreviewRow(std::make_unique<ArticleRow>(
                ArticleRow{0, link.url, title, false, site,
                           link.time.isValid() ? link.time.toString(u"yyyy-MM-dd HH:mm:ss"_s) : QString(),
                           page.name, page.editor}));
        }
        if (scan && titles.contains(link.url))
            continue;
        pending.append({ContentRecord{link.url, title, site,
                                      oledate::format(link.time.isValid() ? link.time : oledate::now()),
                                      page.name, page.topclass, page.editor},
                        title});
    }
    if (!storePending())
        return end.report;

    const QString result = fetchResult(fetcher, fetched);
    const auto [unread, total] = store.use([&](ContentStore &contentStore) {
        recordHealth(contentStore, page, end.report, result);
        contentStore.checkpoint(ContentStore::kWriteAheadLogLimit);
        return std::pair{contentStore.listArticles(page.name, nullptr), contentStore.countArticles(page.name)};
    });
    // Counts that cannot be read show as 0, as the label of a page without a database always has
    // (the reason is in the store's log).
    observer.updatePageCounts(page.name, unread.value(), total.value());
    return end.report;
}

} // namespace

QString pageLabel(const QString &pageName, int unread, int total)
{
    return pageName + u"(%1/%2)"_s.arg(unread).arg(total);
}

CrawlReport runCrawlJob(const CrawlJob &job, const CrawlContext &context)
{
    return crawlPage(job, context, JobKind::Periodic);
}

CrawlReport scanPageJob(const MonitorPage &page, const CrawlContext &context)
{
    return crawlPage(page, context, JobKind::Scan);
}

} // namespace tarvic
