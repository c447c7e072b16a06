/*
 * Checks the exchange of task trees as OPML: writing a tree, reading it back, reading lists from
 * other feed readers, refusing bad files and merging an import into an existing tree. Small
 * builders make categories, pages and documents in memory, and two flattening helpers turn a tree
 * into text for comparison. The import result carries the items, a count of skipped entries and a
 * reason for refusal, and the merge reports what it added.
 */
#include "core/config/opml.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// Makes a node with data "no", which marks a category. The children are taken by value and moved
// in, so nested calls can write a whole tree as one expression.
TaskTreeItem category(const QString &name, TaskTree children = {})
{
    TaskTreeItem item;
    item.node.name = name;
    item.node.data = u"no"_s;
    item.children = std::move(children);
    return item;
}

// Makes a node with data "yes" and the address in value. The other fields keep their defaults, so
// a test sets only those it is about.
TaskTreeItem page(const QString &name, const QString &address)
{
    TaskTreeItem item;
    item.node.name = name;
    item.node.data = u"yes"_s;
    item.node.value = address;
    return item;
}

// A tree as nested text: categories "name[...]", pages "name=address", feeds marked "(rss)".
QString shape(const TaskTree &items)
{
    // Recurses into the categories, so nesting shows up as brackets: an empty category named a
    // becomes "a[]". Cycle, weight and the like are left out, which keeps the expected texts
    // short.
    QStringList parts;
    for (const TaskTreeItem &item : items) {
        if (item.node.isCategory())
            parts.append(item.node.name + u'[' + shape(item.children) + u']');
        else
            parts.append(item.node.name + u'=' + item.node.value + (item.node.feed == u"1" ? u"(rss)"_s : QString()));
    }
    return parts.join(u',');
}

// Every field of every item, for comparing trees without loss.
QStringList fields(const TaskTree &items)
{
    // Lists a parent before its children but does not record the depth. Two trees with different
    // nesting can give the same list, so the round trip test compares the exported bytes as well.
    QStringList all;
    for (const TaskTreeItem &item : items) {
        const TaskNode &n = item.node;
        all << QStringList{n.name, n.data, n.value, n.lasttime, n.cycle, n.weight, n.editor, n.area, n.strArea,
                           n.keyword, n.feed}
                   .join(u'|');
        all << fields(item.children);
    }
    return all;
}

// Wraps the body in a complete document. The attributes of the root can be replaced, which one row
// uses for version 1.0.
QByteArray opml(const QByteArray &body, const QByteArray &rootAttributes = "version=\"2.0\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml " + rootAttributes
        + "><head><title>subscriptions</title><dateCreated>Mon, 14 Dec 2026 05:00:00 GMT</dateCreated></head><body>"
        + body + "</body></opml>";
}

} // namespace

// Apart from the missing file test, the documents are built in memory, so each case can be read
// next to its expected result.
class TestOpml : public QObject {
    Q_OBJECT

private slots:
    void roundTripLosesNothingAndExportsTheSameBytes()
    {
        // The name and the address hold characters that XML must escape inside an attribute: an
        // ampersand, angle brackets and quotes.
        TaskTreeItem full = page(u"北京 & <市>"_s, u"http://c.example/list?a=1&b=\"2\""_s);
        full.node.lasttime = u"24-01-01 00:00:00"_s;
        full.node.cycle = u"30"_s;
        full.node.editor = u"责任编辑：甲"_s;
        full.node.weight = u"5"_s;
        full.node.area = u"true"_s;
        // An XML reader turns a raw line break or tab in an attribute into a space. They come back
        // only if they are written as character references.
        full.node.strArea = u"第一行\n\t第二行 \"引号\""_s;
        full.node.keyword = u"false"_s;
        TaskTreeItem feed = page(u"要闻"_s, u"https://d.example/rss.xml"_s);
        feed.node.feed = u"1"_s;
        feed.node.keyword = u"true"_s;
        // No attribute of its own: it must not come back with the defaults of a foreign page.
        const TaskTreeItem bare = page(u"天津"_s, u"http://e.example/"_s);
        // Three levels of categories with the feed and the bare page at the bottom, then a
        // category without children, which has to return as a category and not as a page.
        const TaskTree tree{category(u"新闻"_s, {full, category(u"地方"_s, {category(u"华北"_s, {feed, bare})})}),
                            category(u"空类"_s)};

        // The first export is the reference. The tree read back and the merged tree must both
        // export to the same bytes, which also covers order and nesting.
        const QByteArray first = opmlDocument(tree);
        const OpmlImport back = readOpml(first);
        QVERIFY2(back.isRead(), qPrintable(back.reason));
        QCOMPARE(back.skipped, 0);
        QCOMPARE(fields(back.items), fields(tree));
        QCOMPARE(opmlDocument(back.items), first);

        // Imported into the tree it came from, it adds nothing and changes nothing.
        TaskTree merged = tree;
        const TaskMergeCount added = mergeTaskItems(merged, back.items);
        QCOMPARE(added.categories + added.pages, 0);
        QCOMPARE(opmlDocument(merged), first);

        // What feed readers look for: the feed's type and xmlUrl, the page's htmlUrl.
        QVERIFY(first.contains("<outline text=\"要闻\" type=\"rss\" xmlUrl=\"https://d.example/rss.xml\""));
        // The closing slash is part of the text, so the bare page must be written with no
        // attributes beyond these.
        QVERIFY(first.contains("<outline text=\"天津\" type=\"link\" htmlUrl=\"http://e.example/\"/>"));
    }

    void readsWhatFeedReadersExport_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("skipped");

        // The first entry has both addresses. The expected result takes xmlUrl, the feed, over
        // htmlUrl, the site behind it.
        QTest::newRow("flat subscription list")
            << opml("<outline text=\"CNET News.com\" title=\"CNET News.com\" type=\"rss\" version=\"RSS2\" "
                    "htmlUrl=\"http://news.example.com/\" xmlUrl=\"http://news.example.com/rss.xml\" description=\"Tech news\"/>"
                    "<outline text=\"Scripting News\" type=\"rss\" xmlUrl=\"http://scripting.example.com/rss.xml\"/>")
            << u"CNET News.com=http://news.example.com/rss.xml(rss),Scripting News=http://scripting.example.com/rss.xml(rss)"_s
            << 0;
        QTest::newRow("nested folders")
            << opml("<outline text=\"政务\"><outline text=\"部委\" title=\"部委\">"
                    "<outline text=\"国务院\" type=\"rss\" xmlUrl=\"http://gov.example/rss\"/></outline>"
                    "<outline text=\"省厅\" type=\"rss\" xmlUrl=\"http://prov.example/feed\"/></outline>")
            << u"政务[部委[国务院=http://gov.example/rss(rss)],省厅=http://prov.example/feed(rss)]"_s << 0;
        // The title stands in for a missing text, and an entry with neither is named by its
        // address. Without a type the page is not marked as a feed, although its address came from
        // xmlUrl.
        QTest::newRow("title without text, no type, version 1.0")
            << opml("<outline title=\"博客\"><outline title=\"某人\" xmlUrl=\"http://blog.example/atom.xml\"/>"
                    "<outline htmlUrl=\"http://site.example/\"/></outline>",
                    "version=\"1.0\"")
            << u"博客[某人=http://blog.example/atom.xml,http://site.example/=http://site.example/]"_s << 0;
        // The attribute xmlurl and the type RSS are matched without regard to case, as the
        // expected feed mark shows. A link may give its address in url.
        QTest::newRow("link outline with url, feed xmlurl in other case")
            << opml("<outline text=\"首页\" type=\"link\" url=\"http://home.example/\"/>"
                    "<outline text=\"新闻\" type=\"RSS\" xmlurl=\"http://home.example/rss\"/>")
            << u"首页=http://home.example/,新闻=http://home.example/rss(rss)"_s << 0;
        QTest::newRow("folder without a name gives its items to its parent")
            << opml("<outline><outline text=\"甲\" type=\"rss\" xmlUrl=\"http://a.example/rss\"/></outline>")
            << u"甲=http://a.example/rss(rss)"_s << 0;
        // The three skipped entries are the include, the feed without an address and the note
        // below a feed. The first outline has no address or type and becomes an empty category, so
        // it is not counted.
        QTest::newRow("what leads to no page is counted, not imported")
            << opml("<outline text=\"说明\"/><outline text=\"文件\" type=\"include\" url=\"http://x.example/more.opml\"/>"
                    "<outline text=\"坏\" type=\"rss\"/>"
                    "<outline text=\"乙\" type=\"rss\" xmlUrl=\"http://b.example/rss\"><outline text=\"注\"/></outline>")
            << u"说明[],乙=http://b.example/rss(rss)"_s << 3;
    }

    void readsWhatFeedReadersExport()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);
        QFETCH(int, skipped);
        const OpmlImport read = readOpml(document);
        QVERIFY2(read.isRead(), qPrintable(read.reason));
        QCOMPARE(shape(read.items), expected);
        QCOMPARE(read.skipped, skipped);
    }

    void pagesOfOtherReadersGetTheDefaultsOfAPageAddedByHand()
    {
        const OpmlImport read = readOpml(opml("<outline text=\"甲\" type=\"rss\" xmlUrl=\"http://a.example/rss\"/>"));
        // Checked before the items are indexed, because reading element 0 of an empty tree would
        // be undefined.
        QCOMPARE(read.items.size(), std::size_t(1));
        // The document says nothing about keyword or area, so both values come from the import.
        // The round trip test holds the other side, where a page of the program's own keeps its
        // empty fields.
        QCOMPARE(read.items[0].node.keyword, u"true"_s);
        QCOMPARE(read.items[0].node.area, u"false"_s);
    }

    void badFilesAreRefusedWithAReason_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("reason");
        // The outline is still open when body closes on the third line, and that line number must
        // reach the reason. The expected text stops there, since the parser's own wording may
        // follow.
        QTest::newRow("not well-formed")
            << QByteArray("<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body>\n<outline text=\"a\"></body></opml>")
            << u"OPML 文件格式错误（第 3 行"_s;
        QTest::newRow("empty") << QByteArray() << u"OPML 文件格式错误"_s;
        // Well-formed XML, but of the program's other format. The reason names both the root found
        // and the root wanted, so a user who picked the wrong file can tell.
        QTest::newRow("task file") << QByteArray("<config name=\"x\"><node0 name=\"a\" data=\"no\"/></config>")
                                   << u"根元素是 <config>，应为 <opml>"_s;
        QTest::newRow("no body") << QByteArray("<opml version=\"2.0\"><head/></opml>") << u"没有 <body>"_s;
        // Here the head and body are present and only the entries are missing. An import with
        // nothing in it is refused, not reported as a success with zero items.
        QTest::newRow("empty body") << opml("") << u"没有任何分类或订阅"_s;
    }

    void badFilesAreRefusedWithAReason()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, reason);
        const OpmlImport read = readOpml(document);
        QVERIFY(!read.isRead());
        QVERIFY2(read.reason.contains(reason), qPrintable(read.reason));
        // A refused import must hand over no items, so nothing half read can be merged by a
        // caller.
        QVERIFY(read.items.empty());
    }

    void missingFileIsRefusedWithAReason()
    {
        QTemporaryDir dir;
        // The folder exists but the file was never made, so opening it is the step that fails.
        // Only the start of the reason is fixed.
        const OpmlImport read = loadOpml(dir.filePath(u"none.opml"_s));
        QVERIFY(!read.isRead());
        QVERIFY2(read.reason.startsWith(u"文件无法打开"_s), qPrintable(read.reason));
    }

    void mergesByNameAndAddress()
    {
        // The tree holds a category and a page that the import brings again, so the merge has to
        // join the first and drop the second.
        TaskTree tree{category(u"新闻"_s, {page(u"国内"_s, u"http://a.example/"_s)}), page(u"首页"_s, u"http://h.example/"_s)};
        const TaskTree incoming{
            category(u"新闻"_s, {page(u"国内"_s, u"HTTP://A.example/"_s), page(u"国内"_s, u"http://b.example/"_s),
                                 category(u"地方"_s, {page(u"北京"_s, u"http://c.example/"_s)})}),
            page(u"首页"_s, u"http://h.example/"_s),
            // Twice in one file: both are added, as the branch import adds them.
            page(u"新页"_s, u"http://n.example/"_s), page(u"新页"_s, u"http://n.example/"_s)};
        // The address in capitals counts as the one already there, and the stored spelling stays.
        // The page with the same name but another address is new.
        const TaskMergeCount added = mergeTaskItems(tree, incoming);
        // Existing items keep their place, and the additions follow them in the order of the
        // import.
        QCOMPARE(shape(tree), u"新闻[国内=http://a.example/,国内=http://b.example/,地方[北京=http://c.example/]],"
                              u"首页=http://h.example/,新页=http://n.example/,新页=http://n.example/"_s);
        QCOMPARE(added.categories, 1);
        // The four are the second address in the first category, the page inside the new category,
        // and the new page twice. Repeats inside the import are not compared with each other.
        QCOMPARE(added.pages, 4);
        // The skipped count is passed in separately, because the merge knows nothing of entries
        // dropped while reading. The 2 is chosen here to bring out the second sentence.
        QCOMPARE(describeOpmlImport(added, 2), u"导入 OPML 完成：新增 1 个分类、4 个监控页。\n2 个条目没有网址，未导入。"_s);
    }
};

QTEST_GUILESS_MAIN(TestOpml)
#include "tst_opml.moc"
