/*
 * Turns a task tree into an OPML document, reads one back, and merges imported items into an
 * existing tree. Export walks the tree recursively and puts page settings that OPML has no place
 * for under the station namespace. Import passes once through the XML, building the tree and
 * counting outlines it leaves out; a namespace declaration on the root decides whether settings
 * are read from the file or filled with defaults. Failures travel as a reason inside the result.
 */
#include "opml.h"

#include "atomicfile.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

const QString kNamespace = kOpmlStationNamespace.toString();

// The page attributes that have no place in OPML itself, in the order the task file writes them.
struct StationAttribute {
    QStringView name;
    // Pointer to the member that holds the value, so one table drives both export and import and a
    // new row takes effect in both.
    QString TaskNode::*field;
};
const StationAttribute kStationAttributes[] = {
    {u"lasttime", &TaskNode::lasttime}, {u"cycle", &TaskNode::cycle}, {u"editor", &TaskNode::editor},
    {u"weight", &TaskNode::weight},     {u"area", &TaskNode::area},   {u"str_area", &TaskNode::strArea},
    {u"keyword", &TaskNode::keyword},
};

bool isFeed(const TaskNode &node)
{
    return node.feed == u"1";
}

void writeOutline(QXmlStreamWriter &writer, const TaskTreeItem &item)
{
    const TaskNode &node = item.node;
    // A node of neither kind is left out together with everything below it.
    if (!node.isCategory() && !node.isPage())
        return;
    writer.writeStartElement(u"outline"_s);
    writer.writeAttribute(u"text"_s, node.name);
    if (node.isPage()) {
        writer.writeAttribute(u"type"_s, isFeed(node) ? u"rss"_s : u"link"_s);
        writer.writeAttribute(isFeed(node) ? u"xmlUrl"_s : u"htmlUrl"_s, node.value);
        for (const StationAttribute &attribute : kStationAttributes) {
            const QString &value = node.*attribute.field;
            // An empty setting is omitted; on import a missing attribute reads as empty again, so
            // nothing is lost.
            if (!value.isEmpty())
                writer.writeAttribute(kNamespace, attribute.name.toString(), value);
        }
    }
    // The task file holds nothing below a page.
    if (node.isCategory()) {
        for (const TaskTreeItem &child : item.children)
            writeOutline(writer, child);
    }
    writer.writeEndElement();
}

// Counts descendants at every depth but not the item itself, which mergeTaskItems adds separately.
// The bool from isPage or isCategory counts as 0 or 1.
int itemsBelow(const TaskTreeItem &item, bool pages)
{
    int count = 0;
    for (const TaskTreeItem &child : item.children)
        count += (pages ? child.node.isPage() : child.node.isCategory()) + itemsBelow(child, pages);
    return count;
}

QString attributeOf(const QXmlStreamAttributes &attributes, const QString &name)
{
    // Feed readers differ in the letter case of these names (xmlUrl, xmlurl).
    for (const QXmlStreamAttribute &attribute : attributes) {
        // Attributes in a namespace are passed over, so a foreign extension's own "text" cannot
        // stand in for the plain one.
        if (attribute.namespaceUri().isEmpty() && attribute.name().compare(name, Qt::CaseInsensitive) == 0)
            return attribute.value().toString();
    }
    return {};
}

class OpmlReader {
public:
    explicit OpmlReader(const QByteArray &bytes) : m_xml(bytes) {}

    // To be called once per reader, since the XML stream moves only forward. A non-empty reason
    // marks a failure.
    OpmlImport read()
    {
        OpmlImport result;
        if (!m_xml.readNextStartElement()) {
            result.reason = problem(u"文件中没有 XML 元素"_s);
            return result;
        }
        if (m_xml.name() != u"opml") {
            result.reason = u"不是 OPML 文件：根元素是 <%1>，应为 <opml>"_s.arg(m_xml.name());
            return result;
        }
        // The declarations belong to the element the reader stands on, so they must be read before
        // it moves past the root; readOutline depends on the flag.
        for (const QXmlStreamNamespaceDeclaration &declaration : m_xml.namespaceDeclarations())
            m_stationFile = m_stationFile || declaration.namespaceUri() == kNamespace;
        bool sawBody = false;
        while (m_xml.readNextStartElement()) {
            // Only the first body is read; a second one is skipped like the head.
            if (m_xml.name() == u"body" && !sawBody) {
                sawBody = true;
                readOutlines(result.items);
            } else {
                m_xml.skipCurrentElement();
            }
        }
        // An XML error also ends the loops above, so it is checked once here. The items read up to
        // that point are dropped rather than offered as half a tree.
        if (m_xml.hasError()) {
            result.items.clear();
            result.reason = problem(m_xml.errorString());
            return result;
        }
        // Well-formed XML can still hold nothing to import. m_outlines also counts skipped
        // outlines, so a file whose outlines were all skipped gets no reason, only a skipped
        // count.
        if (!sawBody)
            result.reason = u"OPML 文件没有 <body> 元素"_s;
        else if (m_outlines == 0)
            result.reason = u"OPML 文件中没有任何分类或订阅（<outline>）"_s;
        result.skipped = m_skipped;
        return result;
    }

private:
    QString problem(const QString &detail) const
    {
        // Line and column are given only when the XML reader itself reported the error.
        if (!m_xml.hasError())
            return u"文件无法读取："_s + detail;
        return u"OPML 文件格式错误（第 %1 行第 %2 列）：%3"_s.arg(m_xml.lineNumber()).arg(m_xml.columnNumber()).arg(detail);
    }

    // The outlines of the current element, into `into`; the reader ends on its end tag.
    void readOutlines(TaskTree &into)
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"outline")
                readOutline(into);
            else
                m_xml.skipCurrentElement();
        }
    }

    // Every way out must leave the reader on this outline's end tag, or the loop in readOutlines
    // would lose its place among the siblings.
    void readOutline(TaskTree &into)
    {
        ++m_outlines;
        // Taken before anything below is read, because the reader then moves on to other elements.
        const QXmlStreamAttributes attributes = m_xml.attributes();
        QString name = attributeOf(attributes, u"text"_s);
        if (name.isEmpty())
            name = attributeOf(attributes, u"title"_s);
        const QString type = attributeOf(attributes, u"type"_s).toLower();
        QString address = attributeOf(attributes, u"xmlUrl"_s);
        if (address.isEmpty())
            address = attributeOf(attributes, u"htmlUrl"_s);
        if (address.isEmpty())
            address = attributeOf(attributes, u"url"_s);

        // An address alone makes a page only when no type is given. An outline of type "include"
        // with a url is handled as a folder instead, and is skipped below if it has a name but no
        // children.
        const bool page = type == u"rss" || type == u"link" || (type.isEmpty() && !address.isEmpty());
        if (page) {
            // The type promises a page but there is no address to watch, so the outline is counted
            // as skipped along with its contents.
            if (address.isEmpty()) {
                ++m_skipped;
                m_xml.skipCurrentElement();
                return;
            }
            TaskTreeItem item;
            item.node.data = u"yes"_s;
            // A page without a name shows its address instead.
            item.node.name = name.isEmpty() ? address : name;
            item.node.value = address;
            if (type == u"rss")
                item.node.feed = u"1"_s;
            if (m_stationFile) {
                for (const StationAttribute &attribute : kStationAttributes)
                    item.node.*attribute.field = attributes.value(kNamespace, attribute.name.toString()).toString();
            } else {
                // A file from another program says nothing of these settings, so the page gets
                // fixed values; the remaining settings stay as TaskNode sets them.
                item.node.keyword = u"true"_s;
                item.node.area = u"false"_s;
            }
            into.push_back(std::move(item));
            // A page holds nothing in the task file; whatever a reader put below it is not imported.
            skipBelowPage();
            return;
        }
        // The children are read first, since whether this outline becomes a folder, dissolves into
        // its parent or is skipped depends on them.
        TaskTree children;
        readOutlines(children);
        if (name.isEmpty()) {
            // A folder without a name has nothing to be found by: its items join its parent.
            for (TaskTreeItem &child : children)
                into.push_back(std::move(child));
            return;
        }
        // An outline without a type is kept even when empty, so an empty category survives export
        // and import.
        if (!type.isEmpty() && children.empty()) {
            // Another kind of outline (an included file, a note) that leads to no page.
            ++m_skipped;
            return;
        }
        TaskTreeItem folder;
        folder.node.data = u"no"_s;
        folder.node.name = name;
        folder.children = std::move(children);
        into.push_back(std::move(folder));
    }

    void skipBelowPage()
    {
        // Counts only the outlines directly below the page; skipCurrentElement passes over deeper
        // ones uncounted.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"outline")
                ++m_skipped;
            m_xml.skipCurrentElement();
        }
    }

    QXmlStreamReader m_xml;
    bool m_stationFile = false;
    // Counts every outline that readOutline is called for, whether or not it is kept.
    int m_outlines = 0;
    int m_skipped = 0;
};

} // namespace

QByteArray opmlDocument(const TaskTree &tree)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    writer.writeStartElement(u"opml"_s);
    // Written right after the start of opml so that the declaration sits on the root, the one
    // place where the import looks for it.
    writer.writeNamespace(kNamespace, kOpmlStationPrefix.toString());
    writer.writeAttribute(u"version"_s, u"2.0"_s);
    writer.writeStartElement(u"head"_s);
    // No creation date: an unchanged tree is exported to the same bytes.
    writer.writeTextElement(u"title"_s, kRootLabel.toString());
    writer.writeEndElement();
    writer.writeStartElement(u"body"_s);
    for (const TaskTreeItem &item : tree)
        writeOutline(writer, item);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}

bool saveOpml(const QString &file, const TaskTree &tree, QString *error)
{
    return writeFileAtomically(file, opmlDocument(tree), error);
}

OpmlImport readOpml(const QByteArray &bytes)
{
    // The result holds its own copies of the strings, so it outlives the temporary reader.
    return OpmlReader(bytes).read();
}

OpmlImport loadOpml(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        OpmlImport result;
        result.reason = u"文件无法打开：%1"_s.arg(in.errorString());
        return result;
    }
    return readOpml(in.readAll());
}

// Merges level by level: an element with the same name and address as an item already there,
// ignoring case, is not added, and its children are merged into that item. The item's own settings
// stay as they are.
TaskMergeCount mergeTaskItems(TaskTree &into, const TaskTree &elements)
{
    TaskMergeCount added;
    // Only the items that were there before are matched: two equal elements of one file are both added.
    const std::size_t existing = into.size();
    for (const TaskTreeItem &element : elements) {
        // existing doubles as the mark for "no match", being one past the last index compared. An
        // index stays good while push_back grows the tree, where a reference might not.
        std::size_t match = existing;
        for (std::size_t i = 0; i < existing && match == existing; ++i) {
            const TaskNode &node = into[i].node;
            if (node.name.compare(element.node.name, Qt::CaseInsensitive) == 0
                && node.value.compare(element.node.value, Qt::CaseInsensitive) == 0)
                match = i;
        }
        if (match == existing) {
            into.push_back(element);
            // The element went in with its whole subtree, so it counts together with everything
            // below it: a category holding two pages adds one category and two pages.
            added.categories += element.node.isCategory() + itemsBelow(element, false);
            added.pages += element.node.isPage() + itemsBelow(element, true);
            continue;
        }
        // Only the children can bring something new here, so the matched element itself is not
        // counted.
        const TaskMergeCount below = mergeTaskItems(into[match].children, element.children);
        added.categories += below.categories;
        added.pages += below.pages;
    }
    return added;
}

QString describeOpmlImport(const TaskMergeCount &added, int skipped)
{
    QString text = u"导入 OPML 完成：新增 %1 个分类、%2 个监控页。"_s.arg(added.categories).arg(added.pages);
    if (added.categories == 0 && added.pages == 0)
        text += u"\n文件中的分类和监控页都已在监控树中。"_s;
    if (skipped > 0)
        text += u"\n%1 个条目没有网址，未导入。"_s.arg(skipped);
    return text;
}

} // namespace tarvic
