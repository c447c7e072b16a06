#pragma once

#include "core/crawl/feedreader.h"
#include "core/crawl/linkextraction.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tarvic {

// One row a crawl job previews and stores: a link of an HTML page or an item of a feed.
struct CrawlRow {
    QString title;
    QString url;
    QDateTime time; // the item's publication time; invalid for "when it is stored"
};

// The links of a page, in the order the station stores them.
QList<CrawlRow> rowsOfLinks(const LinkList &links);

// The items of a feed, in the feed's order. A publication time the station's two-digit year
// would read back in another century (an item of 1970 would come back as 2070) is dropped: the
// row takes the time it is stored, as an item without a date does.
QList<CrawlRow> rowsOfFeed(const FeedReading &feed, const QDateTime &now);

} // namespace tarvic
