/*
 * Pins down how addresses found on pages are resolved, split, escaped and classified before they
 * are fetched or stored. The tests come in pairs: a slot ending in _data fills a table, and Qt
 * Test runs the slot of the same name once for each row. Every row is plain text in and an
 * expected value out, with no network or files, so the tables double as the specification of the
 * helpers. A change of behaviour in a helper should show up as a changed row.
 */
#include "core/crawl/addresshelpers.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

class TestAddressHelpers : public QObject {
    Q_OBJECT

private slots:
    void resolveUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("expected");
        // The page name y.htm goes first, leaving /x/w/; "../" then drops w, which gives /x/z.htm.
        QTest::newRow("one level up") << u"http://host/x/w/y.htm"_s << u"../z.htm"_s << u"http://host/x/z.htm"_s;
        // Three steps up from /x/w/ are one more than there are directories; the surplus step is
        // ignored and the host stays.
        QTest::newRow("clamped at the host") << u"http://host/x/w/y.htm"_s << u"../../../z.htm"_s << u"http://host/z.htm"_s;
        QTest::newRow("root-relative") << u"http://host/x/y.htm"_s << u"/z.htm"_s << u"http://host/z.htm"_s;
        QTest::newRow("same directory") << u"http://host/x/y.htm"_s << u"z.htm"_s << u"http://host/x/z.htm"_s;
        // A base without any path gets the missing slash, so the host and the file name do not run
        // together.
        QTest::newRow("bare host") << u"http://host"_s << u"z.htm"_s << u"http://host/z.htm"_s;
        QTest::newRow("quote removed") << u"http://host/a/"_s << u"it's.htm"_s << u"http://host/a/its.htm"_s;
        QTest::newRow("https one level up") << u"https://host/x/w/y.htm"_s << u"../z.htm"_s << u"https://host/x/z.htm"_s;
        QTest::newRow("https root-relative") << u"https://host/x/"_s << u"/z.htm?a=1"_s << u"https://host/z.htm?a=1"_s;
        QTest::newRow("https bare host") << u"https://host"_s << u"z.htm"_s << u"https://host/z.htm"_s;
        QTest::newRow("scheme-relative takes the page's scheme") << u"https://a.cn/x/y.htm"_s << u"//b.cn/z.htm"_s << u"https://b.cn/z.htm"_s;
        // An address that names its own host takes only the scheme from the base; its "../" is
        // left in place.
        QTest::newRow("scheme-relative on http") << u"http://a.cn/"_s << u"//b.cn/../z.htm"_s << u"http://b.cn/../z.htm"_s;
        // "./" segments go, so one article is not stored under two spellings.
        QTest::newRow("leading ./") << u"http://host/c1/"_s << u"./hlj/201706/t1.html"_s << u"http://host/c1/hlj/201706/t1.html"_s;
        QTest::newRow("./ inside and repeated") << u"http://host/c1/"_s << u"a/././b/./z.htm"_s << u"http://host/c1/a/b/z.htm"_s;
        // Here "../" leads from /a/b/ to /a/, and the "./" after it adds nothing.
        QTest::newRow("./ after ../") << u"http://host/a/b/"_s << u".././z.htm"_s << u"http://host/a/z.htm"_s;
        QTest::newRow("./ at the root") << u"http://host/x.htm"_s << u"/./z.htm"_s << u"http://host/z.htm"_s;
        // Only the path is tidied: a "/./" after the question mark is data for the server and must
        // survive.
        QTest::newRow("./ in the query stays") << u"http://host/a/"_s << u"s.asp?p=/./x"_s << u"http://host/a/s.asp?p=/./x"_s;
        // An empty fragment is cut, while a named one, as in the next row, is kept.
        QTest::newRow("trailing bare # goes") << u"http://host/a/"_s << u"z.htm#"_s << u"http://host/a/z.htm"_s;
        QTest::newRow("fragment stays") << u"http://host/a/"_s << u"z.htm#top"_s << u"http://host/a/z.htm#top"_s;
    }
    void resolveUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, relative);
        QFETCH(QString, expected);
        // The qualified name is needed because this slot has the same name as the helper and would
        // hide it inside the class. The same holds for siteHost() and baseDirectory() below.
        QCOMPARE(tarvic::resolveUrl(base, relative), expected);
    }

    void siteHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("port kept") << u"http://host:8080/a"_s << u"host:8080"_s;
        // Without a scheme the text comes back whole, path included, so the result is a host only
        // for full addresses.
        QTest::newRow("no scheme") << u"host/a"_s << u"host/a"_s;
        QTest::newRow("no path") << u"http://host"_s << u"host"_s;
        // The scheme is matched in either case, but the host keeps its own spelling.
        QTest::newRow("upper case scheme") << u"HTTP://HOST/a/b"_s << u"HOST"_s;
        QTest::newRow("https") << u"https://www.host.cn/a/b.htm"_s << u"www.host.cn"_s;
        QTest::newRow("https upper case") << u"HTTPS://host/x"_s << u"host"_s;
    }
    void siteHost()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(tarvic::siteHost(url), expected);
    }

    void baseDirectory_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("page") << u"http://host/a/b.htm"_s << u"http://host/a/"_s;
        QTest::newRow("directory") << u"http://host/a/"_s << u"http://host/a/"_s;
        QTest::newRow("https") << u"https://host/a/b.htm?x=1"_s << u"https://host/a/"_s;
        // A page with nothing after the host has the site's root as its directory.
        QTest::newRow("bare host") << u"http://host"_s << u"http://host/"_s;
        QTest::newRow("bare https host") << u"https://host:8443"_s << u"https://host:8443/"_s;
        // Without a scheme nothing is cut off, not even the file name.
        QTest::newRow("no scheme") << u"host/a/b.htm"_s << u"host/a/b.htm"_s;
    }
    void baseDirectory()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(tarvic::baseDirectory(url), expected);
    }

    void nonAsciiIsSentAsGbkEscapes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // Each of these characters is two bytes in GBK: the first becomes D0 C2, the second CE C5,
        // and every byte gets an escape of its own.
        QTest::newRow("path") << u"http://host/新闻/list.htm"_s << u"http://host/%D0%C2%CE%C5/list.htm"_s;
        QTest::newRow("query") << u"http://host/s.asp?q=政务&p=1"_s << u"http://host/s.asp?q=%D5%FE%CE%F1&p=1"_s;
        // The second byte, 46, is the ASCII letter F, yet it is escaped as well, because it is
        // half of a character.
        QTest::newRow("gbk only character") << u"http://host/镕.htm"_s << u"http://host/%E9%46.htm"_s;
        QTest::newRow("escapes stay") << u"http://host/%E6%96%B0.htm?a=%20"_s << u"http://host/%E6%96%B0.htm?a=%20"_s;
        // Escaping starts after the host, so a host in Chinese characters passes through as it is.
        QTest::newRow("host stays") << u"http://新闻.example/政"_s << u"http://新闻.example/%D5%FE"_s;
        QTest::newRow("host only") << u"http://新闻.example"_s << u"http://新闻.example"_s;
        // A QString holds this character as a surrogate pair; it has to be encoded as one
        // character, which gives the four bytes 95 32 82 36.
        QTest::newRow("beyond the BMP") << u"http://host/𠀀"_s << u"http://host/%95%32%82%36"_s;
    }
    void nonAsciiIsSentAsGbkEscapes()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(percentEncodeInCodePage(url), expected);
    }

    void schemes_data()
    {
        // The two flags differ for addresses such as file: or ssh:, which have a scheme but do not
        // count as absolute; in these rows only http and https do.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("scheme");
        QTest::addColumn<bool>("absolute");
        QTest::newRow("http") << u"http://host/a"_s << true << true;
        QTest::newRow("https") << u"https://host/a"_s << true << true;
        QTest::newRow("upper case") << u"HTTP://HOST/a"_s << true << true;
        QTest::newRow("root-relative") << u"/a/b.htm"_s << false << false;
        QTest::newRow("scheme-relative") << u"//host/a"_s << false << false;
        QTest::newRow("empty") << QString() << false << false;
        // "http://" further on makes no address absolute.
        QTest::newRow("file with http in the fragment") << u"file:///etc/passwd#http://x"_s << true << false;
        QTest::newRow("smb with http in the query") << u"smb://server/share?http://x"_s << true << false;
        QTest::newRow("relative with http in the query") << u"go.asp?to=http://x/"_s << false << false;
        QTest::newRow("ssh") << u"ssh://root@host"_s << true << false;
        QTest::newRow("data") << u"data:text/html,x"_s << true << false;
        // A colon marks a scheme only when no slash comes before it and the text starts with a
        // letter, as the next row shows.
        QTest::newRow("colon after a slash") << u"a/b:c.htm"_s << false << false;
        QTest::newRow("digit first") << u"1:2.htm"_s << false << false;
    }
    void schemes()
    {
        QFETCH(QString, address);
        QFETCH(bool, scheme);
        QFETCH(bool, absolute);
        QCOMPARE(hasScheme(address), scheme);
        QCOMPARE(isAbsoluteAddress(address), absolute);
    }
};

QTEST_GUILESS_MAIN(TestAddressHelpers)
#include "tst_addresshelpers.moc"
