#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace tarvic {

// A feed an HTML page announces with <link rel="alternate" type="application/rss+xml"> (or
// atom+xml).
struct AnnouncedFeed {
    QString title; // the link's title, else "RSS" or "Atom"
    QString url; // absolute, http or https
};

// The feeds a page announces, in document order, one per address. utf8Html is the decoded page;
// relative addresses resolve against its <base href>, else against pageUrl.
QList<AnnouncedFeed> announcedFeeds(const QString &pageUrl, QByteArrayView utf8Html);

// What an address turned out to be when the operator typed it into the add-page dialog.
struct FeedDiscovery {
    bool isFeed = false; // the address itself answers with a feed
    QList<AnnouncedFeed> feeds; // an HTML page's announced feeds
    QString error; // the fetcher's reason when nothing arrived
};

// Fetches the address and looks for feeds. Blocks for as long as the fetch takes (at most
// timeout): run it beside the window.
FeedDiscovery discoverFeeds(const QString &url, int timeoutMs = 20000);

} // namespace tarvic
