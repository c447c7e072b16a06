/*
 * Checks the path of a feed from a page that announces it, through recognising an answer as a
 * feed, to its items and their publication times. Most tests are tables whose rows pair raw bytes
 * or text with the expected result. The larger feeds come from the fixtures, the short ones are
 * written in the row itself. Items are compared as "title|address" strings, so one list comparison
 * covers content, order and dropped entries, and times are compared separately.
 */
#include "core/crawl/feeddiscovery.h"
#include "feedfixtures.h"
#include "core/crawl/feedreader.h"
#include "core/config/gbk.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// Relative links resolve against this address: "../2026/a.htm" leaves /feeds/ and becomes
// /2026/a.htm, while "/x.htm" starts at the host.
const QString kFeedUrl = u"http://news.example.cn/feeds/main.xml"_s;

// QTimeZone takes its offset in seconds, so 8 hours are passed as 28800 and -5 as -18000.
QDateTime at(int y, int mo, int d, int h, int mi, int s, int offsetHours)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(offsetHours * 3600));
}

// One expected item, "title|address".
QStringList itemTexts(const FeedReading &reading)
{
    QStringList texts;
    for (const FeedItem &item : reading.items)
        texts.append(item.title + u'|' + item.url);
    return texts;
}

} // namespace

class TestFeedReader : public QObject {
    Q_OBJECT

private slots:
    void detectsFeedsByTypeOrRoot_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("feed");
        const QByteArray rss = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel/></rss>";
        // A feed type is enough by itself: the body here is HTML, and in the next row it is empty.
        QTest::newRow("rss type") << QByteArray("application/rss+xml; charset=utf-8") << QByteArray("<html/>") << true;
        QTest::newRow("atom type") << QByteArray("Application/Atom+XML") << QByteArray() << true;
        QTest::newRow("text/xml with rss root") << QByteArray("text/xml") << rss << true;
        // With no type the root element decides, and the search for it has to pass a byte order
        // mark, a comment that mentions <html>, and a doctype with an internal subset.
        QTest::newRow("no type, BOM, comment, doctype with subset, RDF root")
            << QByteArray()
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- <html> --><!DOCTYPE rdf:RDF [<!ENTITY x \"y\">]>"
                          "\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>")
            << true;
        // The element is left open, so recognition must work from the start tag and not need a
        // complete document.
        QTest::newRow("octet-stream with atom root") << QByteArray("application/octet-stream")
                                                     << QByteArray("<feed xmlns=\"http://www.w3.org/2005/Atom\">") << true;
        // The reverse case: text/html wins over a body that is a genuine feed.
        QTest::newRow("html type keeps the HTML path") << QByteArray("text/html; charset=GBK") << rss << false;
        QTest::newRow("xml that is no feed") << QByteArray("application/xml") << QByteArray("<?xml version=\"1.0\"?><html>")
                                             << false;
        QTest::newRow("an HTML page without type") << QByteArray() << QByteArray("<!DOCTYPE html><html><body>") << false;
        // The root has to come first; text ahead of it rules the feed out, even though <rss>
        // follows.
        QTest::newRow("text before the root") << QByteArray("text/plain") << QByteArray("rss <rss>") << false;
    }
    void detectsFeedsByTypeOrRoot()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, feed);
        QCOMPARE(isFeedAnswer(contentType, body), feed);
    }

    void readsItemsOfEachKind_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("httpCharset");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QList<QDateTime>>("times");

        // Four of the fixture's seven items are dropped: the mailto link, the repeated address,
        // the guid that is no permanent link, and the item without a title. The second one kept
        // has no date, hence the invalid time in the middle.
        QTest::newRow("RSS 2.0: CDATA, escaped markup, entities, relative, guid, other schemes, duplicates")
            << rss2Fixture()
            << QByteArray() << QStringList{u"关于做好冬季&安全生产|http://news.example.cn/2026/a.htm"_s,
                                           u"经济&社会发展 通报|http://news.example.cn/b.htm"_s,
                                           u"协议相对|http://cdn.example.cn/d.htm"_s}
            << QList<QDateTime>{at(2026, 12, 14, 8, 30, 0, 8), {}, at(2026, 12, 13, 23, 0, 0, 0)};

        // The header says utf-8 but the document declares GB2312; the title is readable only if
        // the declaration wins.
        QTest::newRow("RSS 2.0 in GBK, declared GB2312")
            << QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?><rss version=\"2.0\"><channel><item><title>"
                          + gbk::encode(u"省政府办公厅通知"_s)
                          + "</title><link>/x.htm?id=1&amp;p=2</link><pubDate>Tue, 1 Dec 2026 10:00:00 EST</pubDate>"
                            "</item></channel></rss>")
            << QByteArray("utf-8")
            << QStringList{u"省政府办公厅通知|http://news.example.cn/x.htm?id=1&p=2"_s}
            << QList<QDateTime>{at(2026, 12, 1, 10, 0, 0, -5)};

        // With no declaration in the document, the charset from the header is what makes the title
        // readable.
        QTest::newRow("RSS 2.0 in GBK, charset from the header only")
            << QByteArray("<rss version=\"2.0\"><channel><item><title>" + gbk::encode(u"市场监管局公告"_s)
                          + "</title><link>http://news.example.cn/y.htm</link></item></channel></rss>")
            << QByteArray("GBK") << QStringList{u"市场监管局公告|http://news.example.cn/y.htm"_s}
            << QList<QDateTime>{{}};

        // The second item shows that a link goes before rdf:about, and that it resolves against
        // /feeds/. Its date has no time of day and is read as midnight local time.
        QTest::newRow("RSS 1.0: rdf:about, dc:date")
            << rss1Fixture()
            << QByteArray() << QStringList{u"只有标识|http://news.example.cn/r1.htm"_s,
                                           u"链接优先|http://news.example.cn/feeds/r2-link.htm"_s}
            << QList<QDateTime>{at(2026, 12, 14, 2, 0, 0, 0), QDateTime(QDate(2026, 12, 14), QTime(0, 0))};

        // The bases add up: /news/ and 2026/ lead to /news/2026/a.htm, the link's own base /root/
        // replaces the path, and "../c.htm" climbs out of /news/. In the first entry the fraction
        // .250 is dropped; the last time is invalid because its text is no date.
        QTest::newRow("Atom: xml:base, title types, published before updated, alternate link")
            << atomFixture()
            << QByteArray() << QStringList{u"国务院常务会议 & 部署|http://other.example.cn/news/2026/a.htm"_s,
                                           u"a < b 的比较|http://other.example.cn/root/b.htm"_s,
                                           u"全文检索|http://other.example.cn/c.htm"_s}
            << QList<QDateTime>{at(2026, 12, 14, 9, 15, 0, 9), at(2026, 12, 13, 23, 0, 0, 0), {}};
    }
    void readsItemsOfEachKind()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, httpCharset);
        QFETCH(QStringList, items);
        QFETCH(QList<QDateTime>, times);
        const FeedReading reading = readFeed(body, httpCharset, kFeedUrl);
        QVERIFY2(reading.error.isEmpty(), qPrintable(reading.error));
        QCOMPARE(itemTexts(reading), items);
        // The loop runs over the expected times, so a row must not list more times than items.
        for (qsizetype i = 0; i < times.size(); ++i) {
            QCOMPARE(reading.items.at(i).published.isValid(), times.at(i).isValid());
            if (times.at(i).isValid()) {
                QCOMPARE(reading.items.at(i).published, times.at(i));
                // Comparing two QDateTime values compares the instants only, so a time left in the
                // feed's own zone would pass the line above; the conversion to local time needs
                // its own check.
                QCOMPARE(reading.items.at(i).published.timeSpec(), Qt::LocalTime);
            }
        }
    }

    // What the station's fetcher delivers: every line followed by "\r\n".
    void linesEndingInCarriageReturnsStillRead()
    {
        // The line break inside the title must come out as a single blank, and the doubled
        // carriage return between elements must not disturb the parser.
        const QByteArray body = "<rss version=\"2.0\">\r\n<channel><item><title>第一\r\n行</title>\r\r\n"
                                "<link>http://news.example.cn/z.htm</link></item></channel></rss>\r\n";
        const FeedReading reading = readFeed(body, {}, kFeedUrl);
        QCOMPARE(itemTexts(reading), QStringList{u"第一 行|http://news.example.cn/z.htm"_s});
    }

    void malformedFeedsFailWithTheirReason_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        // The newline puts the unclosed item on the second line, and the message has to name that
        // line. The first item is complete but is not returned either.
        QTest::newRow("unclosed element")
            << QByteArray("<rss version=\"2.0\"><channel><item><title>半截</title><link>http://a.cn/1</link></item>\n<item>")
            << u"第2行"_s;
        // XML predefines only five entities and nbsp is not among them, so the message must name
        // it.
        QTest::newRow("HTML entity undeclared in XML")
            << QByteArray("<rss><channel><item><title>a&nbsp;b</title></item></channel></rss>") << u"nbsp"_s;
        QTest::newRow("not a feed root") << QByteArray("<html><body>x</body></html>") << u"<html>"_s;
        QTest::newRow("empty") << QByteArray() << u"订阅源格式错误"_s;
        // A thousand million "lol"s if expanded: the reader refuses rather than filling memory.
        QTest::newRow("entity expansion bomb") << QByteArray("<!DOCTYPE rss [<!ENTITY a0 \"lollollollollollollollollollol\"><!ENTITY a1 \"&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;\"><!ENTITY a2 \"&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;\"><!ENTITY a3 \"&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;\"><!ENTITY a4 \"&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;\"><!ENTITY a5 \"&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;\"><!ENTITY a6 \"&a5;&a5;&a5;&a5;&a5;&a5;&a5;&a5;&a5;&a5;\"><!ENTITY a7 \"&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;\"><!ENTITY a8 \"&a7;&a7;&a7;&a7;&a7;&a7;&a7;&a7;&a7;&a7;\"><!ENTITY a9 \"&a8;&a8;&a8;&a8;&a8;&a8;&a8;&a8;&a8;&a8;\">]><rss><channel><item><title>&a9;</title><link>http://a.cn/1</link></item></channel></rss>") << u"订阅源格式错误"_s;
    }
    void malformedFeedsFailWithTheirReason()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        const FeedReading reading = readFeed(body, {}, kFeedUrl);
        // Every failure begins with the same words and a blank; the row's reason then checks the
        // detail. Rows that repeat those words as their reason leave the detail open.
        QVERIFY2(reading.error.startsWith(u"订阅源格式错误 "_s), qPrintable(reading.error));
        QVERIFY2(reading.error.contains(reason), qPrintable(reading.error));
        // A failed reading hands over no items at all, not the ones read before the error.
        QVERIFY(reading.items.isEmpty());
    }

    void fiftyThousandItemsAreAllRead()
    {
        QByteArray body = "<rss version=\"2.0\"><channel>";
        // The number in each address keeps the items distinct; equal addresses would be dropped as
        // duplicates and the count would fall short.
        for (int i = 0; i < 50000; ++i)
            body += "<item><title>第" + QByteArray::number(i) + "条</title><link>/n/" + QByteArray::number(i)
                + ".htm</link></item>\n";
        body += "</channel></rss>";
        const FeedReading reading = readFeed(body, {}, kFeedUrl);
        QVERIFY2(reading.error.isEmpty(), qPrintable(reading.error));
        QCOMPARE(reading.items.size(), 50000);
        // The last address shows that the end of the feed was reached in order: the count starts
        // at 0, so item 50000 is number 49999.
        QCOMPARE(reading.items.last().url, u"http://news.example.cn/n/49999.htm"_s);
    }

    void publicationTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: not a time
        // Expected for texts that name no zone: they are taken as local time, whatever the zone of
        // the machine that runs the test.
        const QDateTime local(QDate(2026, 12, 14), QTime(8, 30));
        QTest::newRow("RFC 822") << u"Mon, 14 Dec 2026 08:30:00 +0800"_s << at(2026, 12, 14, 8, 30, 0, 8);
        QTest::newRow("RFC 822 GMT, no day name") << u"14 Dec 2026 00:30:00 GMT"_s << at(2026, 12, 14, 0, 30, 0, 0);
        // The year 26 is read as 2026, the missing seconds as 0, and PST as eight hours behind
        // UTC.
        QTest::newRow("RFC 822 two-digit year, no seconds, US zone")
            << u"Sun, 13 Dec 26 19:30 PST"_s << at(2026, 12, 13, 19, 30, 0, -8);
        QTest::newRow("RFC 822 offset with colon, long month") << u"Mon, 14 December 2026 08:30:00 +08:00"_s
                                                                << at(2026, 12, 14, 8, 30, 0, 8);
        QTest::newRow("RFC 822 without zone is local") << u"Mon, 14 Dec 2026 08:30:00"_s << local;
        // The half second is dropped. The comparison works in milliseconds, so keeping it would
        // fail here.
        QTest::newRow("RFC 3339 Z with fraction") << u"2026-12-14T00:30:00.5Z"_s << at(2026, 12, 14, 0, 30, 0, 0);
        // 19:30 at five hours behind UTC is 00:30 UTC on the following day, so the expected date
        // is the 14th.
        QTest::newRow("RFC 3339 negative offset") << u"2026-12-13T19:30:00-05:00"_s << at(2026, 12, 14, 0, 30, 0, 0);
        QTest::newRow("blank for T, no zone: local") << u" 2026-12-14 08:30:00 "_s << local;
        // QTime has no second 60, so a leap second is read as second 59.
        QTest::newRow("leap second") << u"2026-12-31T23:59:60Z"_s << at(2026, 12, 31, 23, 59, 59, 0);
        // November has 30 days; the date must be refused, not carried over into December.
        QTest::newRow("no such day") << u"Mon, 31 Nov 2026 08:30:00 GMT"_s << QDateTime();
        QTest::newRow("no such month") << u"2026-13-01T00:00:00Z"_s << QDateTime();
        // An unknown zone name makes the whole time invalid; it does not fall back to local time.
        QTest::newRow("unknown zone") << u"Mon, 14 Dec 2026 08:30:00 XYZ"_s << QDateTime();
        QTest::newRow("words") << u"昨天"_s << QDateTime();
    }
    void publicationTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = parseFeedTime(text);
        // Validity is compared first, since for the rows that are not times there is no value to
        // compare.
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(parsed, expected);
    }

    void pagesAnnounceFeeds_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QStringList>("feeds"); // "title|address"
        // The blanks around the first title are trimmed, and the second link has no title, so the
        // kind of feed, "Atom", stands in. Attribute names and values match in either case, and a
        // charset after the type does no harm.
        QTest::newRow("RSS and Atom, relative, in document order")
            << QByteArray("<html><head><link rel=\"stylesheet\" href=\"a.css\">"
                          "<link rel=\"alternate\" type=\"application/rss+xml\" title=\" 要闻 \" href=\"rss/news.xml\">"
                          "<link REL=\"Alternate\" TYPE=\"Application/Atom+XML; charset=utf-8\" href=\"/atom.xml\">"
                          "</head><body></body></html>")
            << QStringList{u"要闻|http://gov.example.cn/portal/rss/news.xml"_s, u"Atom|http://gov.example.cn/atom.xml"_s};
        // The base element moves "all.xml" to /feeds/ on the other host, which makes the second
        // link a duplicate. "alternate home" counts because rel is a list of words; rel "feed",
        // the HTML type and the ftp address do not.
        QTest::newRow("base href, duplicates, other types and schemes, rel lists")
            << QByteArray("<html><head><base href=\"http://cdn.example.cn/feeds/\">"
                          "<link rel=\"alternate home\" type=\"application/rss+xml\" href=\"all.xml\">"
                          "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"http://cdn.example.cn/feeds/all.xml\">"
                          "<link rel=\"alternate\" type=\"text/html\" href=\"en.htm\">"
                          "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"ftp://cdn.example.cn/x.xml\">"
                          "<link rel=\"feed\" type=\"application/rss+xml\" href=\"other.xml\">"
                          "</head></html>")
            << QStringList{u"RSS|http://cdn.example.cn/feeds/all.xml"_s};
        // An ordinary link in the body is no announcement, even when its text says RSS.
        QTest::newRow("a page announcing nothing") << QByteArray("<html><body><a href=\"rss.xml\">RSS</a></body></html>")
                                                   << QStringList{};
    }
    void pagesAnnounceFeeds()
    {
        QFETCH(QByteArray, html);
        QFETCH(QStringList, feeds);
        QStringList found;
        for (const AnnouncedFeed &feed : announcedFeeds(u"http://gov.example.cn/portal/index.htm"_s, html))
            found.append(feed.title + u'|' + feed.url);
        QCOMPARE(found, feeds);
    }
};

// A main function without a GUI is enough here. The .moc file is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFeedReader)
#include "tst_feedreader.moc"
