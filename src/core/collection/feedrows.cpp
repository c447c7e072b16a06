/*
 * Turns what a page or a feed yielded into one common row type, so the job's later steps need not
 * know the source.
 */
#include "feedrows.h"

#include "core/config/oledate.h"

namespace tarvic {

QList<CrawlRow> rowsOfLinks(const LinkList &links)
{
    QList<CrawlRow> rows;
    rows.reserve(links.size());
    // Links carry no date, so the time stays invalid.
    links.forEach([&rows](const LinkItem &link) { rows.append(CrawlRow{link.title, link.url, {}}); });
    return rows;
}

QList<CrawlRow> rowsOfFeed(const FeedReading &feed, const QDateTime &now)
{
    const int thisYear = now.date().year();
    QList<CrawlRow> rows;
    rows.reserve(feed.items.size());
    for (const FeedItem &item : feed.items) {
        QDateTime time = item.published;
        // An undated item fails the first test and keeps its invalid time.
        if (time.isValid() && oledate::expandTwoDigitYear(time.date().year() % 100, thisYear) != time.date().year())
            time = {};
        rows.append(CrawlRow{item.title, item.url, time});
    }
    return rows;
}

} // namespace tarvic
