#include "crawljob.h"

#include "addresshelpers.h"
#include "contentstore.h"
#include "feedrows.h"
#include "healthstore.h"
#include "linkextraction.h"
#include "oledate.h"
#include "pagecharset.h"
#include "prowebcode.h"
#include "titlecleaner.h"
#include "wordlists.h"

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

// Opens the store again after each pause until it answers; false when the pauses are spent or
// the job must end.
bool reconnect(ContentStore &store, CrawlFlags &flags, JobKind kind)
{
    for (const std::chrono::milliseconds pause : kReconnectPauses) {
        const bool goOn = kind == JobKind::Scan ? flags.pauseUnlessStopping(pause) : flags.pauseWhileCollecting(pause);
        if (!goOn)
            return false;
        if (store.open())
            return true;
        // A damaged file does not mend itself.
        if (store.isDamaged())
            return false;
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

    ContentStore store(context.configDir, context.protector);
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
        recordHealth(store, page, end.report, fetchResult(fetcher, fetched));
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
            recordHealth(store, page, end.report, fetched.feed->error);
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

    for (const CrawlRow &link : std::as_const(rows)) {
        if (scan) {
            if (flags.stopping())
                return end.report;
        } else if (!flags.pauseWhileCollecting(context.linkPause)) {
            // Collection went off (or the program ends): the rows stored so far stay, the label
            // keeps its old counts.
            return end.report;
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
        const ContentRecord record{link.url, title, site,
                                   oledate::format(link.time.isValid() ? link.time : oledate::now()),
                                   page.name, page.topclass, page.editor};
        InsertResult result = connected ? store.insert(record) : InsertResult::Failed;
        // A row refused by a database that still answers is lost for its own reason; one lost
        // with the connection is tried again on a new connection. A database that could not be
        // opened for the page at all is tried again by the next page.
        if (result == InsertResult::Failed && connected && mayReconnect && !store.ping()) {
            connected = reconnect(store, flags, kind);
            if (connected)
                result = store.insert(record);
            else if (flags.stopping() || (!scan && !flags.periodicRunActive()))
                return end.report; // ended during the pause: the row is not lost to the database
            else
                mayReconnect = false;
        }
        switch (result) {
        case InsertResult::Stored:
            ++end.report.rowsStored;
            end.report.storedTitles.append(title);
            break;
        case InsertResult::Duplicate:
            break;
        case InsertResult::Failed:
            ++end.report.rowsFailed;
            end.report.databaseError = store.lastError();
            break;
        }
    }

    recordHealth(store, page, end.report, fetchResult(fetcher, fetched));
    store.checkpoint(ContentStore::kWriteAheadLogLimit);
    const int unread = store.listArticles(page.name, nullptr);
    const int total = store.countArticles(page.name);
    observer.updatePageCounts(page.name, unread, total);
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
