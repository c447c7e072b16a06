/*
 * Tests how task files, trees of categories and pages, are read, searched, rearranged and written.
 * Two XML texts serve as input for most reading and moving tests; each test writes its text to a
 * temporary folder and passes the path to the function under test. Results are compared in two
 * ways: as trees flattened to one line of text per item, or as elements looked up in the reloaded
 * XML, which also shows element names and attribute order. The tree and the page table follow
 * different rules about depth and about pages inside pages, and the scanned text is built to show
 * the differences.
 */
#include "configfixture.h"
#include "core/config/oledate.h"
#include "core/config/taskfile.h"
#include "core/config/xmldocument.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// A hand-edited task file: nesting beyond node3, a comment, duplicate names, an element of
// another name, a page at depth 0 with something dropped inside it.
const QString kScannedTree = QString::fromUtf8(
    "<config name=\"所有监控页面\">"
    "  <node0 name=\"A\" data=\"no\">"
    "    <node1 name=\"B\" data=\"no\">"
    "      <node2 name=\"C\" data=\"no\">"
    "        <node3 name=\"D\" data=\"no\">"
    "          <node4 name=\"Deep\" data=\"yes\" value=\"http://deep.example/\"/>"
    "        </node3>"
    "        <node3 name=\"P3\" data=\"yes\" value=\"http://p3.example/list/\"/>"
    "      </node2>"
    "      <node2 name=\"X\" data=\"yes\" value=\"http://x1.example/\" editor=\"Y\" cycle=\"30\"/>"
    "    </node1>"
    "    <!-- added by hand -->"
    "    <node1 name=\"Caps\" data=\"yes\" value=\"http://caps.example/\" keyword=\"TRUE\"/>"
    "  </node0>"
    "  <node0 name=\"E\" data=\"no\">"
    "    <node1 name=\"X\" data=\"yes\" value=\"https://x2.example/\" lasttime=\"24-05-13 10:30:00\" cycle=\"15分钟\" keyword=\"true\" editor=\"责任编辑：张三\"/>"
    "    <node1 name=\"Y\" data=\"yes\" value=\"http://y.example/\" cycle=\"abc\"/>"
    "    <other name=\"Stray\" data=\"yes\" value=\"http://stray.example/\"/>"
    "  </node0>"
    "  <node0 name=\"Top\" data=\"yes\" value=\"https://top.example/\">"
    "    <node1 name=\"Inside\" data=\"yes\" value=\"http://inside.example/\"/>"
    "  </node0>"
    "</config>");

// Input for the moves: a page at depth 1 with eleven attributes, one of them unknown to TaskNode's
// fields, a chain of categories 深, 更深, 最深 at depths 1 to 3, and a second top category that already
// holds a page. The &#10; in str_area is read as a newline.
const QString kMoveTree = QString::fromUtf8(
    "<config name=\"所有监控页面\">"
    "  <node0 name=\"新闻\" data=\"no\">"
    "    <node1 name=\"页面甲\" data=\"yes\" value=\"http://a.example/\" lasttime=\"24-05-13 10:30:00\" cycle=\"30\" editor=\"责任编辑：王\" weight=\"7\" area=\"true\" str_area=\"第一行&#10;第二行\" keyword=\"true\" custom=\"kept\"/>"
    "    <node1 name=\"深\" data=\"no\">"
    "      <node2 name=\"更深\" data=\"no\">"
    "        <node3 name=\"最深\" data=\"no\"/>"
    "      </node2>"
    "    </node1>"
    "  </node0>"
    "  <node0 name=\"政务\" data=\"no\">"
    "    <node1 name=\"已有\" data=\"yes\" value=\"http://b.example/\"/>"
    "  </node0>"
    "</config>");

// One line per item, indented by depth, with every text of its record.
void flatten(const std::vector<TaskTreeItem> &items, int depth, QStringList &out)
{
    // Each item comes before its children, so line order is document order and the indent alone
    // shows the parent. For the page X at depth 2, cycle 30 lands in the fifth field and editor Y
    // in the seventh.
    for (const TaskTreeItem &item : items) {
        const TaskNode &n = item.node;
        out << QString(depth * 2, u' ')
                + QStringList{n.name, n.data, n.value, n.lasttime, n.cycle, n.weight, n.editor, n.area, n.strArea, n.keyword}.join(u'|')
                + u'#' + QString::number(n.unreadCount) + u'/' + QString::number(n.totalCount);
        flatten(item.children, depth + 1, out);
    }
}

// Top items start without indent; the config root has no line, as a TaskTree holds just the items
// below it.
QStringList flatten(const TaskTree &tree)
{
    QStringList out;
    flatten(tree, 0, out);
    return out;
}

// The first element below `parent` named `name`, depth first.
XmlNode findByName(const XmlNode &parent, const QString &name)
{
    // Element steps pass over comments and text. A child is tested before its own descendants, and
    // parent itself is not tested, so with duplicate names the first in document order is
    // returned.
    for (XmlNode child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.attribute(u"name") == name)
            return child;
        if (XmlNode found = findByName(child, name); !found.isNull())
            return found;
    }
    // A null node tells the caller, including the recursive call above, that nothing in this
    // branch matched.
    return {};
}

// Takes both parts by value and moves them in, so a test can build nested trees in one expression
// and still reuse a named TaskNode such as sparse.
TaskTreeItem item(TaskNode node, std::vector<TaskTreeItem> children = {})
{
    return TaskTreeItem{std::move(node), std::move(children)};
}

// The data text "no" is what marks a category; pages carry "yes".
TaskNode category(const QString &name)
{
    TaskNode n;
    n.name = name;
    n.data = u"no"_s;
    return n;
}

} // namespace

class TestTaskFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString taskFile(const QString &name, const QString &body)
    {
        const QString path = m_dir.filePath(name);
        writeConfigXml(path, body);
        return path;
    }

private slots:
    void treeReadsEveryChildNodeButNotInsidePages()
    {
        const TaskTree tree = loadTaskTree(taskFile(u"tree.xml"_s, kScannedTree));
        // The tree reader is bounded neither by depth nor by element name: Deep is a node4 and
        // Stray is an element called other, and both appear. Even the comment takes an item, with
        // all texts empty.
        const QStringList expected{
            u"A|no||||||||#0/0"_s,
            u"  B|no||||||||#0/0"_s,
            u"    C|no||||||||#0/0"_s,
            u"      D|no||||||||#0/0"_s,
            u"        Deep|yes|http://deep.example/|||||||#0/0"_s,
            u"      P3|yes|http://p3.example/list/|||||||#0/0"_s,
            u"    X|yes|http://x1.example/||30||Y|||#0/0"_s,
            u"  |||||||||#0/0"_s, // the comment
            u"  Caps|yes|http://caps.example/|||||||TRUE#0/0"_s,
            u"E|no||||||||#0/0"_s,
            u"  X|yes|https://x2.example/|24-05-13 10:30:00|15分钟||责任编辑：张三|||true#0/0"_s,
            u"  Y|yes|http://y.example/||abc|||||#0/0"_s,
            u"  Stray|yes|http://stray.example/|||||||#0/0"_s,
            u"Top|yes|https://top.example/|||||||#0/0"_s, // a page's children are not read
        };
        QCOMPARE(flatten(tree), expected);
    }

    void treeOfMissingOrBrokenFileIsEmpty()
    {
        QVERIFY(loadTaskTree(m_dir.filePath(u"absent.xml"_s)).empty());
        const QString broken = m_dir.filePath(u"broken.xml"_s);
        // Ends inside the node0 start tag. What was readable before that point is not returned as
        // a partial tree.
        writeBytes(broken, "<?xml version=\"1.0\" encoding=\"GB2312\"?><config><node0 name=\"A\"");
        QVERIFY(loadTaskTree(broken).empty());
    }

    void pageTableTakesDepthsZeroToThree()
    {
        const QString path = taskFile(u"pages.xml"_s, kScannedTree);
        PageTable table;
        loadPageTable(path, table);

        QStringList names;
        table.forEach([&names](const MonitorPage &page) { names << page.name; });
        // Unlike the tree, the table looks inside pages, so Inside, which stands below the page
        // Top, has an entry. The names come out in key order, not file order.
        QCOMPARE(names, (QStringList{u"Caps"_s, u"Inside"_s, u"P3"_s, u"Top"_s, u"X"_s, u"Y"_s}));
        // P3, Caps, Y, Top, Inside and two pages named X make 7, while the table has 6 entries
        // because both X share one key.
        QCOMPARE(countPages(path), 7); // both X pages count, Deep and Stray do not

        // Two pages named X: the later one in the file wins.
        const MonitorPage *x = table.find(u"X"_s);
        QVERIFY(x);
        QCOMPARE(x->url, u"https://x2.example/"_s);
        // The path joins the names from depth 0 down to the page itself with {+}, so a page at
        // depth 0 has just its own name.
        QCOMPARE(x->topclass, u"E{+}X"_s);
        // The file says "15分钟": the leading digits are used and the rest is ignored. For Y the
        // text "abc" has no leading digits and gives 0.
        QCOMPARE(x->cycle, 15);
        QCOMPARE(x->useKeyword, true);
        QCOMPARE(x->editor, u"责任编辑：张三"_s);
        // The two-digit year 24 is read as 2024.
        QCOMPARE(oledate::toDateTime(x->lasttime), QDateTime(QDate(2024, 5, 13), QTime(10, 30)));

        // The editor of the first X names page Y: keys come from names only.
        QCOMPARE(table.find(u"Y"_s)->url, u"http://y.example/"_s);
        QCOMPARE(table.find(u"Y"_s)->cycle, 0);
        // Y has no lasttime attribute, and a missing time becomes day zero.
        QCOMPARE(table.find(u"Y"_s)->lasttime, oledate::kDayZero);

        QCOMPARE(table.find(u"P3"_s)->topclass, u"A{+}B{+}C{+}P3"_s);
        // Caps has keyword "TRUE"; the comparison is case-sensitive, so only lower-case "true"
        // switches it on.
        QCOMPARE(table.find(u"Caps"_s)->useKeyword, false);
        QCOMPARE(table.find(u"Top"_s)->topclass, u"Top"_s);
        QCOMPARE(table.find(u"Inside"_s)->topclass, u"Top{+}Inside"_s);
        QVERIFY(!table.find(u"Deep"_s));
        QVERIFY(!table.find(u"Stray"_s));
    }

    void pageTableKeepsEntriesAcrossLoads()
    {
        PageTable table;
        loadPageTable(taskFile(u"first.xml"_s, kScannedTree), table);
        const QString second = taskFile(u"second.xml"_s,
            u"<config><node0 name=\"N\" data=\"no\"><node1 name=\"Y\" data=\"yes\" value=\"http://new.example/\"/></node0></config>"_s);
        // Loading adds to the table without clearing it. The new Y replaces the old entry, path
        // included, so the size stays at 6, and the absent file that follows changes nothing.
        loadPageTable(second, table);
        loadPageTable(m_dir.filePath(u"absent.xml"_s), table);
        QCOMPARE(table.size(), std::size_t(6));
        QCOMPARE(table.find(u"Y"_s)->url, u"http://new.example/"_s);
        QCOMPARE(table.find(u"Y"_s)->topclass, u"N{+}Y"_s);
        QCOMPARE(countPages(m_dir.filePath(u"absent.xml"_s)), 0);
    }

    void pageTableIsOrderedByGbkBytes()
    {
        // Unicode puts 一 (U+4E00) before 啊 (U+554A); GBK puts 啊 (B0A1) before 一 (D2BB).
        PageTable table;
        // Inserted out of order on purpose, so the order checked below can come only from the
        // table.
        for (const QString &name : {u"一"_s, u"啊"_s, u"b"_s, u"B"_s}) {
            MonitorPage page;
            page.name = name;
            table.insertOrReplace(page);
        }
        QStringList names;
        table.forEach([&names](const MonitorPage &page) { names << page.name; });
        // ASCII letters are single bytes below the GBK lead bytes and differ by case: B is 0x42, b
        // is 0x62.
        QCOMPARE(names, (QStringList{u"B"_s, u"b"_s, u"啊"_s, u"一"_s}));
    }

    void findPageByNameSearchesLevelByLevel()
    {
        const QString path = taskFile(u"find.xml"_s, kScannedTree);
        MonitorPage page;
        // Depth first, the X inside A (depth 2) comes first; level by level, the one in E (depth 1).
        QVERIFY(findPageByName(path, u"X"_s, page));
        QCOMPARE(page.url, u"https://x2.example/"_s);
        QCOMPARE(page.topclass, u"E{+}X"_s);
        QVERIFY(findPageByName(path, u"P3"_s, page));
        QCOMPARE(page.topclass, u"A{+}B{+}C{+}P3"_s);
        QVERIFY(!findPageByName(path, u"C"_s, page)); // a category
        QVERIFY(!findPageByName(path, u"Deep"_s, page)); // below node3
        QVERIFY(!findPageByName(m_dir.filePath(u"absent.xml"_s), u"X"_s, page));
    }

    void moveKeepsEveryAttributeAndBecomesFirstChild()
    {
        const QString path = taskFile(u"move.xml"_s, kMoveTree);
        // The loaded document is a temporary that ends with this statement, so the attribute list
        // is kept and not a node.
        const auto before = findByName(XmlDocument::load(path).documentElement(), u"页面甲"_s).attributes();
        QCOMPARE(before.size(), 11); // one the station does not know of, too

        QVERIFY(moveTaskNode(path, u"页面甲"_s, u"政务"_s));
        const XmlDocument after = XmlDocument::load(path);
        const XmlNode target = findByName(after.documentElement(), u"政务"_s);
        const XmlNode moved = target.firstChildElement();
        // The target is a node0, so its new child is a node1, the same name as before the move.
        QCOMPARE(moved.name(), u"node1"_s);
        QCOMPARE(moved.attributes(), before);
        QCOMPARE(moved.nextSiblingElement().attribute(u"name"), u"已有"_s);
        // 深 is now the first child of 新闻, and the count below is still 2: the page was taken out
        // of its old place, not copied.
        QCOMPARE(findByName(after.documentElement(), u"新闻"_s).firstChildElement().attribute(u"name"), u"深"_s);
        QCOMPARE(countPages(path), 2);

        // One level deeper the element is renamed for its new depth.
        QVERIFY(moveTaskNode(path, u"页面甲"_s, u"更深"_s));
        const XmlDocument deeperDocument = XmlDocument::load(path);
        const XmlNode deeper = findByName(deeperDocument.documentElement(), u"页面甲"_s);
        QCOMPARE(deeper.name(), u"node3"_s);
        QCOMPARE(deeper.parent().attribute(u"name"), u"更深"_s);
        QCOMPARE(deeper.nextSiblingElement().attribute(u"name"), u"最深"_s);
        PageTable table;
        loadPageTable(path, table);
        QCOMPARE(table.find(u"页面甲"_s)->topclass, u"新闻{+}深{+}更深{+}页面甲"_s);
        QCOMPARE(table.find(u"页面甲"_s)->cycle, 30);
    }

    void moveCarriesWhatACategoryHolds()
    {
        const QString path = taskFile(u"movecat.xml"_s, kMoveTree);
        QVERIFY(moveTaskNode(path, u"深"_s, u"政务"_s));
        const TaskTree tree = loadTaskTree(path);
        // The whole branch goes along and stands before 已有. 深 leaves one depth-1 place for
        // another, so its descendants keep their depths and 最深 is still a node3.
        QCOMPARE(flatten(tree), (QStringList{
            u"新闻|no||||||||#0/0"_s,
            u"  页面甲|yes|http://a.example/|24-05-13 10:30:00|30|7|责任编辑：王|true|第一行\n第二行|true#0/0"_s,
            u"政务|no||||||||#0/0"_s,
            u"  深|no||||||||#0/0"_s,
            u"    更深|no||||||||#0/0"_s,
            u"      最深|no||||||||#0/0"_s,
            u"  已有|yes|http://b.example/|||||||#0/0"_s,
        }));
        const XmlDocument document = XmlDocument::load(path);
        QCOMPARE(findByName(document.documentElement(), u"最深"_s).name(), u"node3"_s);
    }

    void refusedMovesLeaveTheFileByteIdentical_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("target");
        // 已有 has data "yes"; a page cannot take children through a move.
        QTest::newRow("onto a page") << u"页面甲"_s << u"已有"_s;
        // This text is the name of the config root, which is not a category item, so it does not
        // count as a target.
        QTest::newRow("onto the root label") << u"页面甲"_s << u"所有监控页面"_s;
        // 最深 is a node3; a child would have to be a node4, below the depths the page table reads.
        QTest::newRow("onto a depth-3 element") << u"页面甲"_s << u"最深"_s;
        QTest::newRow("moved not found") << u"无此页"_s << u"政务"_s;
        QTest::newRow("target not found") << u"页面甲"_s << u"无此类"_s;
        // 更深 lies inside 深, so carrying this out would cut the branch loose from the root.
        QTest::newRow("into its own descendant") << u"深"_s << u"更深"_s;
        QTest::newRow("onto itself") << u"政务"_s << u"政务"_s;
    }
    void refusedMovesLeaveTheFileByteIdentical()
    {
        QFETCH(QString, moved);
        QFETCH(QString, target);
        const QString path = taskFile(u"refused.xml"_s, kMoveTree);
        // Comparing raw bytes also catches a refused move that still rewrites the file with the
        // same content but another layout.
        const QByteArray before = readBytes(path);
        QVERIFY(!moveTaskNode(path, moved, target));
        QCOMPARE(readBytes(path), before);
    }

    void moveOnAMissingFileCreatesNothing()
    {
        const QString path = m_dir.filePath(u"nothing.xml"_s);
        QVERIFY(!moveTaskNode(path, u"a"_s, u"b"_s));
        QVERIFY(!QFile::exists(path));
    }

    void saveWritesTheLayoutAndReadsBackIdentical()
    {
        TaskNode page;
        page.name = u"朱镕基讲话 €"_s;
        page.data = u"yes"_s;
        // The & and < would break the XML if written unescaped, as would the quotes in strArea,
        // whose newline and tab would also be read back as spaces.
        page.value = u"https://www.example.cn/list?a=1&b=<2>"_s;
        page.lasttime = u"24-05-13 10:30:00"_s;
        page.cycle = u"30"_s;
        page.editor = u"责任编辑：王"_s;
        page.weight = u"5"_s;
        page.area = u"true"_s;
        page.strArea = u"模板第一行\n\t\"第二行\""_s;
        page.keyword = u"false"_s;
        page.feed = u"1"_s;
        page.unreadCount = 3; // counters never reach the file
        TaskNode sparse;
        sparse.name = u"简页"_s;
        sparse.data = u"yes"_s;
        sparse.value = u"http://s.example/"_s;
        TaskNode topPage = sparse;
        topPage.name = u"顶层页"_s;

        TaskTree tree;
        // Gives each depth a case: a category as node0, below it a full page, an empty category
        // and a subcategory as node1, and the sparse page as node2.
        tree.push_back(item(category(u"新闻"_s), {item(page), item(category(u"空类"_s)), item(category(u"子类"_s), {item(sparse)})}));
        // It stays in the expected tree below, so an item without any text must survive the save
        // and be read back as an item.
        tree.push_back(item(TaskNode{})); // what a comment became
        tree.push_back(item(topPage));

        const QString path = m_dir.filePath(u"saved.xml"_s);
        QVERIFY(saveTaskTree(path, tree));

        const QByteArray bytes = readBytes(path);
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
        QVERIFY(bytes.contains("&#x9555;")); // 镕 lies outside GB2312
        const XmlDocument document = XmlDocument::load(path);
        const XmlNode root = document.documentElement();
        QCOMPARE(root.name(), u"config"_s);
        QCOMPARE(root.attribute(u"name"), u"所有监控页面"_s);

        const XmlNode written = findByName(root, page.name);
        QCOMPARE(written.name(), u"node1"_s);
        QStringList order;
        for (const auto &attribute : written.attributes())
            order << attribute.first;
        // The file has a fixed attribute order of its own: editor comes before weight here, the
        // reverse of the order in which flatten prints them.
        QCOMPARE(order, (QStringList{u"name"_s, u"data"_s, u"value"_s, u"lasttime"_s, u"cycle"_s, u"editor"_s,
                                     u"weight"_s, u"area"_s, u"str_area"_s, u"keyword"_s, u"feed"_s}));
        const XmlNode writtenSparse = findByName(root, sparse.name);
        QCOMPARE(writtenSparse.name(), u"node2"_s);
        // Just name, data and value were set.
        QCOMPARE(writtenSparse.attributes().size(), 3); // empty texts are left out
        QCOMPARE(findByName(root, u"顶层页"_s).name(), u"node0"_s);

        TaskTree expected = tree;
        // Index 0, 0 is the full page. Its counter of 3 is not stored, so it reads back as 0, and
        // flatten would show the difference.
        expected[0].children[0].node.unreadCount = 0;
        QCOMPARE(flatten(loadTaskTree(path)), flatten(expected));
        // The flattened lines do not contain feed, so it is compared on its own.
        QCOMPARE(loadTaskTree(path)[0].children[0].node.feed, u"1"_s);
        // The full page, the sparse page and the top page; the empty item and the categories are
        // not counted.
        QCOMPARE(countPages(path), 3);
    }

    void branchExportStartsAtNode0()
    {
        TaskNode sparse;
        sparse.name = u"页"_s;
        sparse.data = u"yes"_s;
        // The branch holds two pages of the same name at different depths, which a tree may do
        // although a page table could keep only one.
        const TaskTreeItem branch = item(category(u"子类"_s), {item(sparse), item(category(u"孙类"_s), {item(sparse)})});
        const QString path = m_dir.filePath(u"branch.xml"_s);
        QVERIFY(saveTaskBranch(path, branch));
        const XmlDocument document = XmlDocument::load(path);
        const XmlNode first = document.documentElement().firstChildElement();
        QCOMPARE(first.name(), u"node0"_s);
        QVERIFY(first.nextSiblingElement().isNull());
        QCOMPARE(document.documentElement().attribute(u"name"), u"所有监控页面"_s);
        QCOMPARE(flatten(loadTaskTree(path)), flatten(TaskTree{branch}));
        // Element names follow the depth within the branch: 子类 is node0, 孙类 is node1, and the page
        // in it node2, wherever the branch stood in its tree.
        QCOMPARE(findByName(first, u"孙类"_s).firstChildElement().name(), u"node2"_s);
    }

    void saveToAnUnwritablePlaceFails()
    {
        // The missing parent folders are not created; the save reports false instead.
        QVERIFY(!saveTaskTree(m_dir.filePath(u"no/such/folder/task.xml"_s), TaskTree{item(category(u"A"_s))}));
    }
};

QTEST_GUILESS_MAIN(TestTaskFile)
#include "tst_taskfile.moc"
