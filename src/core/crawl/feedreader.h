#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

namespace tarvic {

// One item of a feed as the station stores it: its address (absolute, http or https), its title
// (decoded, markup removed, white space collapsed; the replace rules are the crawl job's), and
// its publication time in local time, invalid when the item gave none that can be read.
struct FeedItem {
    QString title;
    QString url;
    QDateTime published;
};

struct FeedReading {
    // Empty when the feed was read; else "订阅源格式错误 " and what was wrong, and no items.
    QString error;
    // In the feed's order, one per address (the first wins). Items without an http(s) address
    // or without a title are left out.
    QList<FeedItem> items;
};

// Whether an answer is a feed (RSS 2.0, RSS 1.0 or Atom): by its Content-Type, or, when the type
// says nothing about the content (XML, plain text, binary, none), by the document's root element.
// An HTML page is never taken for a feed.
bool isFeedAnswer(QByteArrayView contentType, QByteArrayView body);

// Reads a feed's body. The charset is the XML declaration's, else httpCharset (the header's),
// else the station's page rules decide; relative item addresses resolve against feedUrl and any
// xml:base on the way to them. Never raises: a body that is not well-formed XML, or whose root is
// no feed, gives an error.
FeedReading readFeed(QByteArrayView body, QByteArrayView httpCharset, const QString &feedUrl);

// The publication times of feeds: RFC 822 (RSS pubDate, "Mon, 14 Dec 2026 08:00:00 +0800", two-
// or four-digit year, with or without seconds and day name, zone as offset, UT/GMT/Z or a US zone
// name) and RFC 3339 (Atom, dc:date, "2026-12-14T08:00:00+08:00", fractions, "Z", a blank for
// "T"); either kind is tried for either field, as feeds mix them. A time without a zone is
// taken as local time. Invalid when the text is neither.
QDateTime parseFeedTime(QStringView text);

// An address of a feed or of a page's feed link made absolute against `base` (RFC 3986, with the
// station's textual resolution as the fallback); empty when it is not an http or https address.
QString resolveItemAddress(const QString &address, const QString &base);

} // namespace tarvic
