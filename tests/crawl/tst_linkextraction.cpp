/*
 * Feeds small pages to extractLinks and checks which links come out, under which title and with
 * which address. The pages are put together by anchor() and htmlPage(), and the resulting LinkList
 * is read back by title; stripScripts, anchorText and metaRefreshTarget are also tested directly.
 * Behaviour depends on two XML files in a temporary folder, reached through m_context. The site
 * rules are written once, while the keyword list is emptied and the keyword switch turned off
 * before each test, so the tests do not depend on their order.
 */
#include "core/config/gbk.h"
#include "core/crawl/linkextraction.h"
#include "core/crawl/pagecharset.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// The host of Page stands in no site rule, so it shows the default treatment. The host of OpenPage
// contains the opensite entry, which lets it link to other sites.
const QString Page = u"http://host/a/index.htm"_s;
const QString OpenPage = u"http://www.opensite.cn/news/index.htm"_s;

// Titles long enough for the filter (16 GBK bytes and more).
const QString T1 = u"第一条新闻标题内容"_s;
// Each of the three titles has 9 Chinese characters, which make 18 GBK bytes, so a test that uses
// them is not decided by the length limit.
const QString T2 = u"第二条新闻标题内容"_s;
const QString T3 = u"第三条新闻标题内容"_s;

// Address and title go in unescaped, so a row can pass entities or raw markup and has to do its
// own escaping.
QString anchor(const QString &href, const QString &title)
{
    return u"<a href=\""_s + href + u"\">"_s + title + u"</a>\n"_s;
}

QString htmlPage(const QString &body)
{
    return u"<html><head><title>t</title></head><body>\n"_s + body + u"</body></html>\n"_s;
}

// Gives the titles in the order the list walks them, which is by GBK bytes and not by place on the
// page. Expected lists with several titles must be written in that order.
QStringList titles(const LinkList &links)
{
    QStringList result;
    links.forEach([&](const LinkItem &item) { result.append(item.title); });
    return result;
}

} // namespace

// Runs the tests on one shared context; a test that needs other files works on a copy of it.
class TestLinkExtraction : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ExtractionContext m_context;

    // Stops the whole program on failure, because a QVERIFY in a helper would return only from the
    // helper and the test would go on with old rules. Truncating matters as the keyword file is
    // rewritten many times. The file is closed on return, before an extraction reads it.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write the fixture");
    }

    // The names are encoded as GBK to agree with the declared encoding, and are not escaped for
    // XML. An empty list still writes a well-formed file without keywords.
    void writeKeywords(const QStringList &names)
    {
        QByteArray xml = "<?xml version='1.0' encoding='GB2312'?>\n<config>\n";
        for (const QString &name : names)
            xml += "<keyword name=\"" + gbk::encode(name) + "\" weight=\"1\"/>\n";
        writeFile(u"keyword.xml"_s, xml + "</config>\n");
    }

    // The text is taken by value because extractLinks changes its argument; a test that wants to
    // see the changed text calls extractLinks itself. With no fetchedUrl, links are resolved
    // against pageUrl.
    LinkList extract(const QString &pageUrl, QString text, bool pageUseKeyword = false,
                     const QString &fetchedUrl = {})
    {
        LinkList links;
        extractLinks(pageUrl, text, pageUseKeyword, m_context, links, fetchedUrl);
        return links;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        writeFile(u"siterules.xml"_s,
                  "<?xml version='1.0' encoding='GB2312'?>\n<config>\n"
                  "<utf8site host=\"utf8.example.cn\"/><utf8site host=\"\"/>\n"
                  "<scanengine host=\"scan.example.cn\"/>\n"
                  "<rawtextsite host=\"/raw/\"/>\n"
                  "<opensite host=\"opensite.cn\"/><opensite host=\"\"/>\n"
                  "<plaintitlesite host=\"plain.example.cn\"/>\n"
                  "</config>\n");
        m_context.keywordFile = m_dir.filePath(u"keyword.xml"_s);
        m_context.siteRulesFile = m_dir.filePath(u"siterules.xml"_s);
    }

    // Qt Test calls this before each test function and each data row, so a keyword list left by
    // one row does not reach the next.
    void init()
    {
        writeKeywords({});
        m_context.useKeyword = false;
    }

    void siteRulesAreRead()
    {
        const SiteRules rules = SiteRules::load(m_context.siteRulesFile);
        QCOMPARE(rules.utf8Sites[0], u"utf8.example.cn"_s);
        QCOMPARE(rules.scanEngineHost, u"scan.example.cn"_s);
        QCOMPARE(rules.rawTextSite, u"/raw/"_s);
        QCOMPARE(rules.openSites[0], u"opensite.cn"_s);
        QCOMPARE(rules.plainTitleSite, u"plain.example.cn"_s);
        // The entry is opensite.cn, so a subdomain counts as the open site too.
        QVERIFY(rules.isOpenSite(u"news.opensite.cn"));
        QVERIFY(!rules.isOpenSite(u"host")); // the empty entries match nothing
        // A missing rules file gives empty rules and no failure.
        QVERIFY(SiteRules::load(m_dir.filePath(u"missing.xml"_s)).scanEngineHost.isEmpty());
    }

    void firstAddressOfATitleWins()
    {
        // The same title is offered twice with different addresses; the one earlier on the page
        // stays and the later one is dropped.
        const LinkList links = extract(Page, htmlPage(anchor(u"one.htm"_s, T1) + anchor(u"two.htm"_s, T1)));
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.url(T1), u"http://host/a/one.htm"_s);
    }

    void titlesWalkInGbkOrder()
    {
        // In Unicode 中 (U+4E2D) comes before 啊 (U+554A); in GBK 啊 (B0A1) comes before 中 (D6D0).
        LinkList links;
        QVERIFY(links.insert(u"中文标题"_s, u"http://h/1"_s));
        QVERIFY(links.insert(u"啊标题"_s, u"http://h/2"_s));
        QVERIFY(links.insert(u"ASCII title"_s, u"http://h/3"_s));
        // A second insert under a known title returns false and leaves the first address in place,
        // as the last check confirms.
        QVERIFY(!links.insert(u"啊标题"_s, u"http://h/4"_s));
        // ASCII comes first because its bytes are below 0x80, while the first byte of a Chinese
        // character in GBK is above it.
        QCOMPARE(titles(links), (QStringList{u"ASCII title"_s, u"啊标题"_s, u"中文标题"_s}));
        QCOMPARE(links.url(u"啊标题"_s), u"http://h/2"_s);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("pageUrl");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("kept");
        // 7 Chinese characters and one ASCII character make 15 bytes; one more makes 16.
        QTest::newRow("15 bytes") << Page << u"x.htm"_s << u"七个中文字符啊a"_s << false;
        QTest::newRow("16 bytes") << Page << u"x.htm"_s << u"八个中文字符啊啊"_s << true;
        // The limit counts bytes and not characters: 16 letters pass just as 8 Chinese characters
        // do.
        QTest::newRow("16 ASCII") << Page << u"x.htm"_s << u"abcdefghijklmnop"_s << true;
        QTest::newRow("other site") << Page << u"http://other/x.htm"_s << T1 << false;
        QTest::newRow("javascript") << Page << u"javascript:go()"_s << T1 << false;
        // The address contains the own host, so it is not the host that gets this link dropped.
        QTest::newRow("mailto") << Page << u"mailto:a@host"_s << T1 << false;
        QTest::newRow("style sheet") << Page << u"s.css"_s << T1 << false;
        QTest::newRow("download") << Page << u"f.zip"_s << T1 << false;
        // This title has 22 bytes and the next one 24, so both are long enough and fall because of
        // their wording.
        QTest::newRow("more") << Page << u"x.htm"_s << u"更多新闻内容请点击这里"_s << false;
        QTest::newRow("licence") << Page << u"x.htm"_s << u"互联网新闻信息服务许可证"_s << false;
        // "(" in an own-site address fails the own-site test, and the open-site test checks the
        // same address list.
        QTest::newRow("( own site") << Page << u"show(1).htm"_s << T1 << false;
        QTest::newRow("( on open site") << OpenPage << u"show(1).htm"_s << T1 << false;
        // "ICP备" is junk on the own site only; an open site passes it through its own list.
        QTest::newRow("ICP备 own site") << Page << u"x.htm"_s << u"京ICP备12345678号"_s << false;
        QTest::newRow("ICP备 on open site") << OpenPage << u"x.htm"_s << u"京ICP备12345678号"_s << true;
        // This title and the one before have 17 bytes each and differ only in case: the open
        // site's own list lets "ICP备" through but not "icp备".
        QTest::newRow("icp备 on open site") << OpenPage << u"x.htm"_s << u"京icp备12345678号"_s << false;
        // "Google" is junk only where an open site links elsewhere.
        QTest::newRow("Google own site") << Page << u"x.htm"_s << u"Google发布新的搜索服务"_s << true;
        QTest::newRow("Google from open site") << OpenPage << u"http://other/x.htm"_s << u"Google发布新的搜索服务"_s << false;
        // The same link from Page is dropped in the row "other site"; only the page it stands on
        // differs.
        QTest::newRow("elsewhere from open site") << OpenPage << u"http://other/x.htm"_s << T1 << true;
        QTest::newRow("https own site") << u"https://www.host.cn/a/"_s << u"https://news.host.cn/x.htm"_s << T1 << true;
    }
    void filter()
    {
        QFETCH(QString, pageUrl);
        QFETCH(QString, href);
        QFETCH(QString, title);
        QFETCH(bool, kept);
        const LinkList links = extract(pageUrl, htmlPage(anchor(href, title)));
        // The lookup is by exact title, so a title altered on the way would also count as missing.
        // The rows therefore use titles that the title cleaning leaves alone.
        QCOMPARE(links.contains(title), kept);
    }

    void keywordGate_data()
    {
        QTest::addColumn<bool>("useKeyword");
        QTest::addColumn<bool>("pageUseKeyword");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<bool>("kept");
        // With both switches on, an empty list matches no title and drops the link; it does not
        // mean that there is no filter.
        QTest::newRow("both on, list empty") << true << true << QStringList() << false;
        // The keyword occurs inside T1, and that is enough to keep the link.
        QTest::newRow("both on, list filled") << true << true << QStringList{u"新闻"_s} << true;
        // Either switch alone turns the gate off, and then the empty list does no harm.
        QTest::newRow("global off") << false << true << QStringList() << true;
        QTest::newRow("page off") << true << false << QStringList() << true;
    }
    void keywordGate()
    {
        QFETCH(bool, useKeyword);
        QFETCH(bool, pageUseKeyword);
        QFETCH(QStringList, keywords);
        QFETCH(bool, kept);
        writeKeywords(keywords);
        m_context.useKeyword = useKeyword;
        const LinkList links = extract(Page, htmlPage(anchor(u"x.htm"_s, T1)), pageUseKeyword);
        QCOMPARE(links.contains(T1), kept);
    }

    void missingKeywordFileIsAnEmptyList()
    {
        // Changes a copy, so the shared context keeps its real keyword file for the other tests.
        ExtractionContext context = m_context;
        context.useKeyword = true;
        context.keywordFile = m_dir.filePath(u"nothing.xml"_s);
        QString text = htmlPage(anchor(u"x.htm"_s, T1));
        LinkList links;
        extractLinks(Page, text, true, context, links);
        // A file that cannot be found acts like the empty list above: with both switches on,
        // nothing passes.
        QVERIFY(links.isEmpty());
    }

    void documentAddresses_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << u"news/1.htm"_s << u"http://host/a/news/1.htm"_s;
        QTest::newRow("root-relative") << u"/news/1.htm"_s << u"http://host/news/1.htm"_s;
        QTest::newRow("parent") << u"../news/1.htm"_s << u"http://host/news/1.htm"_s;
        // Backslashes become slashes before the address is resolved, so this link is root-relative
        // and loses the /a/ folder.
        QTest::newRow("backslashes") << u"\\news\\1.htm"_s << u"http://host/news/1.htm"_s;
        QTest::newRow("absolute") << u"http://host/b/2.htm"_s << u"http://host/b/2.htm"_s;
        // The blank is encoded as %20, while the quote is removed altogether.
        QTest::newRow("blank and quote") << u"my news'.htm"_s << u"http://host/a/my%20news.htm"_s;
        // The about:blank prefix is cut off, and the rest, news/1.htm, is resolved like any
        // relative link.
        QTest::newRow("about prefix") << u"about:blanknews/1.htm"_s << u"http://host/a/news/1.htm"_s;
        QTest::newRow("entity") << u"list.asp?a=1&amp;b=2"_s << u"http://host/a/list.asp?a=1&b=2"_s;
        // A link without path is the page itself, not its folder.
        QTest::newRow("empty") << QString() << Page;
        QTest::newRow("bare #") << u"#"_s << Page;
        QTest::newRow("fragment only") << u"#comments"_s << Page;
        QTest::newRow("./ segment") << u"./hlj/201706/t1.html"_s << u"http://host/a/hlj/201706/t1.html"_s;
        QTest::newRow("trailing bare #") << u"news/1.htm#"_s << u"http://host/a/news/1.htm"_s;
        QTest::newRow("absolute with ./ and #") << u"http://host/b/./2.htm#"_s << u"http://host/b/2.htm"_s;
        // The scheme is recognised in either case but kept as written, not lowered.
        QTest::newRow("upper case scheme") << u"HTTP://host/b/2.htm"_s << u"HTTP://host/b/2.htm"_s;
        QTest::newRow("http in the query") << u"go.asp?to=http://host/x"_s << u"http://host/a/go.asp?to=http://host/x"_s;
    }
    void documentAddresses()
    {
        QFETCH(QString, href);
        QFETCH(QString, expected);
        const LinkList links = extract(Page, htmlPage(anchor(href, T1)));
        QCOMPARE(links.url(T1), expected);
    }

    void onlyWebAddressesAreKept_data()
    {
        QTest::addColumn<QString>("pageUrl");
        QTest::addColumn<QString>("href");
        // Links that the filter would otherwise keep: they name the site or come from an open site.
        QTest::newRow("file, open site") << OpenPage << u"file:///etc/passwd#http://opensite.cn/"_s;
        QTest::newRow("smb, open site") << OpenPage << u"smb://server/share?http://x"_s;
        QTest::newRow("ssh, open site") << OpenPage << u"ssh://root@opensite.cn"_s;
        QTest::newRow("file, own site") << Page << u"file:///etc/passwd"_s;
        // The host is the page's own, so the scheme alone decides here.
        QTest::newRow("ftp, own site") << Page << u"ftp://host/pub/x.htm"_s;
        QTest::newRow("data, own site") << Page << u"data:text/html,host"_s;
    }
    void onlyWebAddressesAreKept()
    {
        QFETCH(QString, pageUrl);
        QFETCH(QString, href);
        // The second anchor is an ordinary link. Its title in the result shows that the page was
        // read and that just the first link was dropped.
        const LinkList links = extract(pageUrl, htmlPage(anchor(href, T1) + anchor(u"x.htm"_s, T2)));
        QCOMPARE(titles(links), QStringList{T2});
    }

    void relativeLinksFollowTheFetchedAddress()
    {
        // Redirected from host/a/ to host/b/c/: links resolve as a browser would, while the own
        // site stays the monitored page's.
        const LinkList links = extract(Page, htmlPage(anchor(u"1.htm"_s, T1)), false,
                                       u"http://host/b/c/list.htm"_s);
        QCOMPARE(links.url(T1), u"http://host/b/c/1.htm"_s);
    }

    void documentTitles_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // Blanks at both ends vanish, and the line feed and tab between the two elements become a
        // single blank.
        QTest::newRow("white space collapsed")
            << u"<a href=\"x.htm\">\n  <b>第一条新闻</b>\n\t<span>标题内容</span>  </a>"_s
            << u"第一条新闻 标题内容"_s;
        QTest::newRow("bullet and quote removed") << u"<a href=\"x.htm\">●第一条'新闻标题内容</a>"_s << T1;
        // Entities are decoded in the title. Its 7 Chinese characters and two brackets make
        // exactly 16 bytes, the least that passes the filter.
        QTest::newRow("entities") << u"<a href=\"x.htm\">&lt;第一条&gt;新闻标题</a>"_s << u"<第一条>新闻标题"_s;
        QTest::newRow("upper-case tag") << u"<A HREF=\"x.htm\">第一条新闻标题内容</A>"_s << T1;
        QTest::newRow("script inside left out")
            << u"<a href=\"x.htm\">第一条新闻<script>var x = 1;</script>标题内容</a>"_s << u"第一条新闻标题内容"_s;
    }
    void documentTitles()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        const LinkList links = extract(Page, htmlPage(html));
        QCOMPARE(titles(links), QStringList{expected});
    }

    void hostileMarkupLosesNoLink_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("links");
        QString fonts;
        // The first 1000 anchors each follow a new unclosed font tag, and the last two come after
        // all of them. The number in each title keeps the titles distinct, since equal ones would
        // collapse into one link; the shortest has 17 bytes.
        for (int i = 0; i < 1002; ++i)
            fonts += (i < 1000 ? u"<font color=red>"_s : QString()) + anchor(u"%1.htm"_s.arg(i), u"第%1条新闻标题内容"_s.arg(i));
        QTest::newRow("1000 unclosed font tags") << fonts << 1002;
        // The NUL is added as a QChar, as a string literal could be cut short at that point. Links
        // after it must be found too, hence three.
        QTest::newRow("NUL inside an attribute")
            << u"<a href=\"1.htm\" title=\"a"_s + QChar(0) + u"b\">"_s + T1 + u"</a>"_s + anchor(u"2.htm"_s, T2)
                   + anchor(u"3.htm"_s, T3)
            << 3;
        QTest::newRow("NUL in a title") << anchor(u"1.htm"_s, T1 + QChar(0)) + anchor(u"2.htm"_s, T2) << 2;
        // The title lies below 100000 open elements, so a reader that called itself once per level
        // could run out of stack here.
        QTest::newRow("title below 100000 levels")
            << u"<a href=\"1.htm\">"_s + u"<span>"_s.repeated(100000) + T1 + u"</a>"_s << 1;
    }
    void hostileMarkupLosesNoLink()
    {
        QFETCH(QString, body);
        QFETCH(int, links);
        const LinkList found = extract(Page, htmlPage(body));
        QCOMPARE(int(titles(found).size()), links);
        // The font rows have no title equal to T1, and a NUL may change one, so an empty address
        // is accepted. If T1 is found, its address must be intact.
        QVERIFY(found.url(T1).isEmpty() || found.url(T1) == u"http://host/a/1.htm"_s);
    }

    void plainTitleSiteDropsAngleBrackets()
    {
        const QString page = u"http://plain.example.cn/bbs/"_s;
        // 12 + 4 bytes pass the filter; without ">" 12 bytes stay, more than 8.
        // 4 + 12 bytes pass too; without ">" only 4 bytes stay, too short.
        const LinkList links = extract(page, htmlPage(anchor(u"1.htm"_s, u"论坛标题一二&gt;&gt;&gt;&gt;"_s)
                                                     + anchor(u"2.htm"_s, u"论坛&gt;&gt;&gt;&gt;&gt;&gt;&gt;&gt;&gt;&gt;&gt;&gt;"_s)));
        QCOMPARE(titles(links), QStringList{u"论坛标题一二"_s});
    }

    void anchorsWithoutHrefAreNoLinks()
    {
        // The title is long enough to pass, so it is the missing href that matters. An empty href
        // is different: it gives the address of the page itself.
        const LinkList links = extract(Page, htmlPage(u"<a name=\"top\">"_s + T1 + u"</a>"_s));
        QVERIFY(links.isEmpty());
    }

    void gbkAndUtf8PagesGiveTheSameLinks()
    {
        // The character 镕 is in GBK but not in GB2312, so a page that declares gb2312 has to be
        // decoded with the wider GBK table. The UTF-8 copy carries the same gb2312 declaration and
        // must still be recognised as UTF-8.
        const QString html = u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                             "</head><body>"_s
            + anchor(u"1.htm"_s, T1) + anchor(u"2.htm"_s, u"朱镕基考察新闻报道"_s) + u"</body></html>"_s;
        for (const QByteArray &bytes : {gbk::encode(html), html.toUtf8()}) {
            const LinkList links = extract(Page, decodePageText(bytes, {}));
            QCOMPARE(titles(links), (QStringList{T1, u"朱镕基考察新闻报道"_s}));
        }
    }

    void textIsReplacedByTheStrippedText()
    {
        // The script holds a complete anchor with a title of its own. It must not become a link,
        // so scripts have to go before the anchors are looked for.
        QString text = htmlPage(u"<script>document.write('<a href=\"s.htm\">脚本写出的新闻标题</a>')</script>"_s
                                + anchor(u"x.htm"_s, T1));
        LinkList links;
        // The text is passed by reference and comes back without its scripts, so a caller that
        // needs the fetched page must keep a copy.
        extractLinks(Page, text, false, m_context, links);
        QVERIFY(!text.contains(u"<script>"));
        QCOMPARE(titles(links), QStringList{T1});

        // The pages of the UTF-8 sites keep their scripts.
        QString kept = htmlPage(u"<script>var a;</script>"_s);
        extractLinks(u"http://utf8.example.cn/"_s, kept, false, m_context, links);
        QVERIFY(kept.contains(u"<script>var a;</script>"));
    }

    void stripScripts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blocks removed") << u"a<script>x</script>b<script src=\"y.js\"></script>c"_s << u"abc"_s;
        // Tags are matched in lower case only, so a block in capitals stays.
        QTest::newRow("capitals kept") << u"a<SCRIPT>x</SCRIPT>b"_s << u"a<SCRIPT>x</SCRIPT>b"_s;
        // Without an end tag nothing is cut, which keeps the rest of the page.
        QTest::newRow("unclosed kept") << u"a<script>x"_s << u"a<script>x"_s;
        // Collection stops at a block that holds a document type; later copies of a collected
        // block still go.
        QTest::newRow("doctype stops")
            << u"<script>x</script>1<script>'<!DOCTYPE'</script>2<script>y</script>3<script>x</script>"_s
            << u"1<script>'<!DOCTYPE'</script>2<script>y</script>3"_s;
        // A block ends at the first "/script>", even without the "<" before it. The cut therefore
        // runs from the first <script> to the "/script>" inside the written string, and
        // "')</script>" is left over.
        QTest::newRow("script writing a script")
            << u"a<script>document.write('<script src=x.js>/script>')</script>b"_s << u"a')</script>b"_s;
    }
    void stripScripts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The namespace is needed because the plain name would find this test slot and not the
        // function under test.
        QCOMPARE(tarvic::stripScripts(text), expected);
    }

    void anchorText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"新闻标题</a>rest"_s << u"新闻标题"_s;
        QTest::newRow("tags removed") << u"<font color=red>新闻</font><b>标题</b></a>"_s << u"新闻标题"_s;
        // Without a closing tag or a new anchor to end it, the text counts as empty and is not
        // read to the end of the page.
        QTest::newRow("no end") << u"新闻标题"_s << QString();
        // An href inside the text means that the position was not behind a finished opening tag,
        // and the result is empty.
        QTest::newRow("href inside") << u"x href=\"y\">新闻标题</a>"_s << QString();
        // A new opening anchor ends the text just as a closing tag does.
        QTest::newRow("inner opening") << u"新闻标题<a>别的</a>"_s << u"新闻标题"_s;
        // Three GBK bytes are the least that count as text: 中 makes two and x one, so both give
        // nothing, while abc passes.
        QTest::newRow("two bytes") << u"中</a>"_s << QString();
        QTest::newRow("one byte") << u"x</a>"_s << QString();
        QTest::newRow("three bytes") << u"abc</a>"_s << u"abc"_s;
    }
    void anchorText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString full = u"<a href=x>"_s + text;
        // The prefix <a href=x> is 10 characters long, so position 10 is the first character of
        // the row's text.
        QCOMPARE(tarvic::anchorText(full, 10), expected);
    }

    void textScan()
    {
        // The host matches the scanengine entry, so the page is scanned as text and not parsed as
        // a document. That is why entities come out differently here than in documentTitles.
        const QString page = u"http://scan.example.cn/s?wd=x"_s;
        // The addresses stand in double quotes, in single quotes and without quotes, and the scan
        // has to find the end of each.
        const QString html =
            u"<div><a href=\"http://scan.example.cn/n/1.htm\" target=_blank>&quot;新闻&quot; 标题 内容&nbsp;</a>\n"
            "<a href='http://scan.example.cn/n/2.htm'>第二条&#149;新闻&gt;标题</a>\n"
            "<a href=/n/3.htm>第三条<em>新闻</em>标题内容</a>\n"
            "<a href=\"http://scan.example.cn/n/4.htm\">&quot;新闻&quot; 标题 内容</a>\n"
            "<a href='#'>回到本页的链接标题内容</a>\n"
            "<a href=./n/5.htm>第五条新闻标题内容</a>\n"
            "<a href=\"file:///scan.example.cn/6.htm\">第六条新闻标题内容</a></div>"_s;
        const LinkList links = extract(page, html);
        // Only the part after the ampersand is replaced; blanks go.
        QCOMPARE(links.url(u"&“新闻&“标题内容"_s), u"http://scan.example.cn/n/1.htm"_s);
        // Of "&#149;" the ampersand stays and the rest becomes "?", while "&gt;" disappears
        // completely.
        QCOMPARE(links.url(u"第二条&?新闻标题"_s), u"http://scan.example.cn/n/2.htm"_s);
        QCOMPARE(links.url(u"第三条新闻标题内容"_s), u"http://scan.example.cn/n/3.htm"_s);
        // The link "#" leads to the page itself, as it does in the document path.
        QCOMPARE(links.url(u"回到本页的链接标题内容"_s), page);
        QCOMPARE(links.url(u"第五条新闻标题内容"_s), u"http://scan.example.cn/n/5.htm"_s);
        QCOMPARE(links.size(), 5); // the fourth repeats the first title; the file link goes
    }

    void textScanKeepsScriptsOnRawPages()
    {
        // The address matches both the scanengine and the rawtextsite entry: the first selects the
        // text scan, the second leaves the text as it was.
        const QString page = u"http://scan.example.cn/raw/list"_s;
        const QString html = u"<script>x</script><a href=\"http://scan.example.cn/1.htm\">"_s + T1 + u"</a>"_s;
        QString text = html;
        LinkList links;
        extractLinks(page, text, false, m_context, links);
        // Compared with the untouched copy, this shows that the script is still there; the link
        // after it is found all the same.
        QCOMPARE(text, html);
        QCOMPARE(links.size(), 1);
    }

    void metaRefresh_data()
    {
        QTest::addColumn<QString>("pageUrl");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The marker is matched as written, in capitals and with a delay of 0. The rows in lower
        // case and with a delay of 5 yield no target.
        const QString marker = u"<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"0; URL="_s;
        QTest::newRow("relative") << u"http://host/a/b.htm"_s << marker + u"list.htm\">"_s << u"http://host/a/list.htm"_s;
        // The target ends at a quote or at ">", whichever the page has, so a missing closing quote
        // does no harm.
        QTest::newRow("ends at >") << u"http://host/a/b.htm"_s << marker + u"list.htm>"_s << u"http://host/a/list.htm"_s;
        // Unlike an ordinary link on this page, a refresh may lead to another host.
        QTest::newRow("absolute") << u"http://host/a/b.htm"_s << marker + u"http://other/x.htm\">"_s << u"http://other/x.htm"_s;
        QTest::newRow("https") << u"https://host/a/b.htm"_s << marker + u"https://other/x\">"_s << u"https://other/x"_s;
        QTest::newRow("https relative") << u"https://host/a/b.htm"_s << marker + u"/x.htm\">"_s << u"https://host/x.htm"_s;
        QTest::newRow("lower case marker") << u"http://host/"_s << u"<meta http-equiv=\"refresh\" content=\"0; url=x.htm\">"_s << QString();
        QTest::newRow("delayed") << u"http://host/"_s << u"<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"5; URL=x.htm\">"_s << QString();
        QTest::newRow("no end") << u"http://host/"_s << marker + u"x.htm"_s << QString();
        // An empty target or a bare fragment would lead back to the same page, so neither gives an
        // address.
        QTest::newRow("empty target") << u"http://host/a/b.htm"_s << marker + u"\">"_s << QString();
        QTest::newRow("fragment only") << u"http://host/a/b.htm"_s << marker + u"#top\">"_s << QString();
        QTest::newRow("./ segment") << u"http://host/a/b.htm"_s << marker + u"./c/list.htm\">"_s << u"http://host/a/c/list.htm"_s;
        QTest::newRow("file") << u"http://host/a/b.htm"_s << marker + u"file:///etc/passwd\">"_s << QString();
        QTest::newRow("smb with http inside") << u"http://host/a/b.htm"_s << marker + u"smb://s/x?http://host/\">"_s << QString();
    }
    void metaRefresh()
    {
        QFETCH(QString, pageUrl);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(metaRefreshTarget(pageUrl, text), expected);
    }
};

QTEST_GUILESS_MAIN(TestLinkExtraction)
#include "tst_linkextraction.moc"
