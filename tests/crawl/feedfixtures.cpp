/*
 * Supplies three complete feed documents, in RSS 2.0, RSS 1.0 and Atom, as byte arrays for the
 * feed reader's test. Each mixes items that should be read with traps such as missing links or odd
 * dates. The expected titles, addresses and times are spelled out in that test, so a change here
 * needs a matching change there.
 */
#include "feedfixtures.h"

namespace tarvic::testing {

// CDATA, escaped markup, entities, a relative link, a guid, other schemes, duplicates.
QByteArray rss2Fixture()
{
    // The XML declaration follows the opening parenthesis directly, because XML allows nothing
    // before it, not even a line break. Of the seven items three are expected to survive.
    return QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/"><channel><title>频道</title><link>http://news.example.cn/</link>
<item><title><![CDATA[<b>关于做好</b>冬季&amp;安全生产]]></title><media:title>not this</media:title>
  <link> ../2026/a.htm </link><pubDate>Mon, 14 Dec 2026 08:30:00 +0800</pubDate></item>
<item><title>经济&amp;amp;社会&lt;i&gt;发展&lt;/i&gt;   &#36890;报</title><guid>http://news.example.cn/b.htm</guid></item>
<item><title>不是网页</title><link>mailto:office@example.cn</link></item>
<item><title>重复的地址</title><link>http://news.example.cn/2026/a.htm</link></item>
<item><title>固定链接以外的标识</title><guid isPermaLink="false">http://news.example.cn/c.htm</guid></item>
<item><link>http://news.example.cn/untitled.htm</link></item>
<item><title>协议相对</title><link>//cdn.example.cn/d.htm</link><pubDate>Sun, 13 Dec 26 23:00 GMT</pubDate></item>
</channel></rss>)");
}

// rdf:about and dc:date.
QByteArray rss1Fixture()
{
    // The first item has its address only in rdf:about; the second has a link as well, which
    // differs from its rdf:about so that the test can tell which one was used.
    return QByteArray(R"(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
         xmlns:dc="http://purl.org/dc/elements/1.1/">
<channel rdf:about="http://news.example.cn/"><title>频道</title><items/></channel>
<item rdf:about="http://news.example.cn/r1.htm"><title>只有标识</title><dc:date>2026-12-14T02:00:00Z</dc:date></item>
<item rdf:about="http://news.example.cn/r2.htm"><title>链接优先</title><link>r2-link.htm</link>
  <dc:date>2026-12-14</dc:date></item>
</rdf:RDF>)");
}

// xml:base at three levels, the three title types, published before updated, link relations.
QByteArray atomFixture()
{
    // Three of the four entries have a web page link; the last offers only a "self" link and is
    // expected to be dropped.
    return QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xml:base="http://other.example.cn/news/">
<title>部门动态</title>
<entry xml:base="2026/"><title type="html">&lt;span&gt;国务院&lt;/span&gt;常务会议 &amp;amp; 部署</title>
  <link rel="enclosure" href="a.mp3"/><link href="a.htm"/>
  <published>2026-12-14T09:15:00.250+09:00</published><updated>2026-12-15T00:00:00Z</updated></entry>
<entry><title type="text">a &lt; b 的比较</title><link rel="alternate" xml:base="/root/" href="b.htm"/>
  <updated>2026-12-13t23:00:00z</updated></entry>
<entry><title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">全文<b>检索</b></div></title>
  <link rel="alternate" href="../c.htm"/><published>not a date</published></entry>
<entry><title>没有网页链接</title><link rel="self" href="d.xml"/></entry>
</feed>)");
}

} // namespace tarvic::testing
