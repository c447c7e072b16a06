/*
 * Reads, searches, changes and copies the XML file of monitored pages, where an element's name
 * carries its depth: node0, node1 and so on. The tree readers recurse through children whatever
 * their names, while the page table, the count, the check and the move share walkScannedLevels,
 * which follows exact names from node0 to node3. findPageByName covers the same levels but goes
 * level by level. Whole trees and single branches are written into a new document by
 * writeBranchElement, whereas moveTaskNode edits the loaded document and saves it back.
 */
#include "taskfile.h"

#include "atomicfile.h"
#include "configlog.h"
#include "gbk.h"
#include "leadingnumber.h"
#include "oledate.h"
#include "unreadablefiles.h"
#include "xmldocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <deque>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// The scheduler, the page count and the move look no deeper than node3.
constexpr int kDeepestScannedLevel = 3;

QString elementNameForDepth(int depth)
{
    return u"node"_s + QString::number(depth);
}

TaskNode readTaskNode(const XmlNode &node)
{
    TaskNode record;
    record.name = node.attribute(u"name");
    record.data = node.attribute(u"data");
    record.value = node.attribute(u"value");
    record.lasttime = node.attribute(u"lasttime");
    record.cycle = node.attribute(u"cycle");
    record.area = node.attribute(u"area");
    record.strArea = node.attribute(u"str_area");
    record.keyword = node.attribute(u"keyword");
    record.weight = node.attribute(u"weight");
    record.editor = node.attribute(u"editor");
    record.feed = node.attribute(u"feed");
    return record;
}

void readChildren(const XmlNode &parent, std::vector<TaskTreeItem> &into)
{
    // Every child node counts, comments and stray text too: the tree shows them as items with
    // empty labels, and the next whole save turns them into plain elements.
    for (XmlNode child = parent.firstChild(); !child.isNull(); child = child.nextSibling()) {
        TaskTreeItem item;
        item.node = readTaskNode(child);
        // Only categories are entered, so whatever stands inside another item does not reach the
        // tree.
        if (item.node.isCategory())
            readChildren(child, item.children);
        into.push_back(std::move(item));
    }
}

// Differs from readChildren in two ways: comments and stray text are passed over, and every
// element is entered, whether or not it is a category.
void readElements(const XmlNode &parent, std::vector<TaskTreeItem> &into)
{
    for (XmlNode child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        TaskTreeItem item;
        item.node = readTaskNode(child);
        readElements(child, item.children);
        into.push_back(std::move(item));
    }
}

// One element met by the depth-first walk of node0 ... node3.
struct ScannedElement {
    XmlNode element;
    int depth;
    // Refers to the walk's own list, which changes as soon as the visitor returns; a visitor that
    // keeps the names must copy them.
    const QStringList &ancestors; // names of the elements above it, outermost first
};

// Depth-first in document order over node0 elements of the document element, their node1
// elements, and so on down to node3, whatever their `data`. The visitor returns false to stop.
// `skip` (optional) is left out together with everything inside it.
bool walkScannedLevels(const XmlNode &parent, int depth, QStringList &ancestors,
                       const std::function<bool(const ScannedElement &)> &visit, const XmlNode &skip = {})
{
    // True means "go on", so reaching the depth limit ends this branch without stopping the walk
    // over its siblings.
    if (depth > kDeepestScannedLevel)
        return true;
    // Only the name that belongs to this depth is followed: a node2 standing directly under a
    // node0 is not met, nor is anything inside it.
    const QString tag = elementNameForDepth(depth);
    for (XmlNode element = parent.firstChildElement(tag); !element.isNull(); element = element.nextSiblingElement(tag)) {
        if (element == skip)
            continue;
        if (!visit(ScannedElement{element, depth, ancestors}))
            return false;
        // Added after the visit, so the visitor sees only the names above its element, and removed
        // before the stop is passed on, so the list is balanced on both ways out.
        ancestors.append(element.attribute(u"name"));
        const bool goOn = walkScannedLevels(element, depth + 1, ancestors, visit, skip);
        ancestors.removeLast();
        if (!goOn)
            return false;
    }
    return true;
}

bool walkScannedLevels(const XmlDocument &document, const std::function<bool(const ScannedElement &)> &visit,
                       const XmlNode &skip = {})
{
    QStringList ancestors;
    return walkScannedLevels(document.documentElement(), 0, ancestors, visit, skip);
}

// The first element of that name met by the walk, with its depth; a null element when none is.
std::pair<XmlNode, int> findScanned(const XmlDocument &document, const QString &name, const XmlNode &skip = {})
{
    // The depth of -1 goes with the null element; callers have to test the element before they use
    // the depth.
    std::pair<XmlNode, int> found{XmlNode(), -1};
    walkScannedLevels(document, [&](const ScannedElement &scanned) {
        if (scanned.element.attribute(u"name") != name)
            return true;
        found = {scanned.element, scanned.depth};
        return false;
    }, skip);
    return found;
}

MonitorPage makeMonitorPage(const XmlNode &element, const QStringList &ancestors)
{
    MonitorPage page;
    page.name = element.attribute(u"name");
    page.url = element.attribute(u"value");
    page.lasttime = oledate::parse(element.attribute(u"lasttime"));
    page.cycle = leadingNumber(element.attribute(u"cycle"));
    page.editor = element.attribute(u"editor");
    // The page's own name comes last: a page "News" in category "Press" inside "North" gives
    // North, Press and News joined by the separator.
    page.topclass = (QStringList(ancestors) << page.name).join(kTopclassSeparator);
    // Only the exact text "true" switches this on; a missing attribute or another spelling leaves
    // it off.
    page.useKeyword = element.attribute(u"keyword") == u"true";
    return page;
}

bool isPageElement(const XmlNode &element)
{
    return element.attribute(u"data") == u"yes";
}

// An empty value is left out of the file. It reads back as empty text, because a missing attribute
// does too.
void setIfNotEmpty(XmlNode &element, QStringView attribute, const QString &value)
{
    if (!value.isEmpty())
        element.setAttribute(attribute, value);
}

// One item and everything below it; the siblings are the caller's business (the whole save
// writes every top-level item, the branch export only the chosen one).
void writeBranchElement(const TaskTreeItem &item, XmlNode parent, int depth)
{
    // The name comes from the depth passed in, not from where the item stood in the tree. A branch
    // export starts at 0, so an item taken from the third level is written as node0 and its
    // children as node1.
    XmlNode element = parent.appendChildElement(elementNameForDepth(depth));
    const TaskNode &node = item.node;
    setIfNotEmpty(element, u"name", node.name);
    setIfNotEmpty(element, u"data", node.data);
    setIfNotEmpty(element, u"value", node.value);
    setIfNotEmpty(element, u"lasttime", node.lasttime);
    setIfNotEmpty(element, u"cycle", node.cycle);
    setIfNotEmpty(element, u"editor", node.editor);
    setIfNotEmpty(element, u"weight", node.weight);
    setIfNotEmpty(element, u"area", node.area);
    setIfNotEmpty(element, u"str_area", node.strArea);
    setIfNotEmpty(element, u"keyword", node.keyword);
    setIfNotEmpty(element, u"feed", node.feed);
    for (const TaskTreeItem &child : item.children)
        writeBranchElement(child, element, depth + 1);
}

XmlDocument newTaskDocument()
{
    XmlDocument document = XmlDocument::create(u"config");
    document.documentElement().setAttribute(u"name", kRootLabel);
    return document;
}

// A moved element keeps its whole content; what lies inside it is renamed for its new depth.
void renameForDepth(XmlNode element, int depth)
{
    // For example, a node2 holding a node3, moved to depth 1, becomes a node1 holding a node2.
    element.setName(elementNameForDepth(depth));
    // A child whose name does not start with "node" keeps its name, and its content is not
    // entered.
    for (XmlNode child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (child.name().startsWith(u"node"))
            renameForDepth(child, depth + 1);
}

} // namespace

// PageTable ----------------------------------------------------------------------------------

void PageTable::insertOrReplace(const MonitorPage &page)
{
    // The key is the name in GBK bytes, so both find methods must encode the same way. A later
    // page with an equal key replaces the earlier one.
    m_pages.insert_or_assign(gbk::encode(page.name), page);
}

const MonitorPage *PageTable::find(const QString &name) const
{
    const auto it = m_pages.find(gbk::encode(name));
    return it == m_pages.end() ? nullptr : &it->second;
}

// The stored page can be changed through this pointer, but its key stays the one it was inserted
// under, even if the name is changed.
MonitorPage *PageTable::find(const QString &name)
{
    const auto it = m_pages.find(gbk::encode(name));
    return it == m_pages.end() ? nullptr : &it->second;
}

// Reading ------------------------------------------------------------------------------------

TaskTree loadTaskTree(const QString &taskFile, XmlReadError *error)
{
    TaskTree tree;
    const XmlDocument document = XmlDocument::load(taskFile, error);
    if (!document.isNull())
        readChildren(document.documentElement(), tree);
    return tree;
}

bool loadPageTable(const QString &taskFile, PageTable &table)
{
    XmlReadError error;
    const XmlDocument document = XmlDocument::load(taskFile, &error);
    // A null document without a read error counts as success and leaves the table as it was; only
    // a real read error gives false.
    if (document.isNull())
        return !error.isError();
    // Pages are added in document order on top of what the table already holds, so of several
    // pages with the same name the last one stays.
    walkScannedLevels(document, [&table](const ScannedElement &scanned) {
        if (isPageElement(scanned.element))
            table.insertOrReplace(makeMonitorPage(scanned.element, scanned.ancestors));
        return true;
    });
    return true;
}

int countPages(const QString &taskFile)
{
    const XmlDocument document = XmlDocument::load(taskFile);
    if (document.isNull())
        return 0;
    int count = 0;
    // Counts elements, not names: two pages with the same name count twice here but take one place
    // in a PageTable.
    walkScannedLevels(document, [&count](const ScannedElement &scanned) {
        if (isPageElement(scanned.element))
            ++count;
        return true;
    });
    return count;
}

// The shallowest match wins: a page at node1 is found before one of the same name at node3, even
// if the latter comes first in the file. The output page is written only when the result is true.
bool findPageByName(const QString &taskFile, const QString &name, MonitorPage &page)
{
    const XmlDocument document = XmlDocument::load(taskFile);
    if (document.isNull())
        return false;
    // Level by level: every node0 first, then every node1 below them, and so on.
    struct Pending {
        XmlNode element;
        QStringList ancestors;
    };
    std::deque<Pending> level;
    for (XmlNode element = document.documentElement().firstChildElement(u"node0"); !element.isNull();
         element = element.nextSiblingElement(u"node0"))
        level.push_back({element, {}});
    // The round for depth 3 still collects node4 elements, but the loop ends before they are
    // examined.
    for (int depth = 0; depth <= kDeepestScannedLevel && !level.empty(); ++depth) {
        for (const Pending &pending : level) {
            // A category with the wanted name is passed over, and the search goes on below it.
            if (isPageElement(pending.element) && pending.element.attribute(u"name") == name) {
                page = makeMonitorPage(pending.element, pending.ancestors);
                return true;
            }
        }
        std::deque<Pending> next;
        const QString tag = elementNameForDepth(depth + 1);
        for (const Pending &pending : level) {
            const QStringList ancestors = QStringList(pending.ancestors) << pending.element.attribute(u"name");
            for (XmlNode child = pending.element.firstChildElement(tag); !child.isNull();
                 child = child.nextSiblingElement(tag))
                next.push_back({child, ancestors});
        }
        level = std::move(next);
    }
    return false;
}

// Writing ------------------------------------------------------------------------------------

bool moveTaskNode(const QString &taskFile, const QString &movedName, const QString &targetName)
{
    // The root label is not an element: a drop there cannot be recorded.
    if (targetName == kRootLabel)
        return false;
    // All changes are made in memory, so each refusal before the final save leaves the file as it
    // was.
    XmlDocument document = XmlDocument::load(taskFile);
    if (document.isNull())
        return false;

    // Names need not be unique: the first match in document order is moved, be it a page or a
    // category.
    const XmlNode moved = findScanned(document, movedName).first;
    if (moved.isNull())
        return false;

    // The first element of that name outside the moved one decides; it must be a category
    // above depth 3, since only categories hold children and node3 is the deepest level the
    // scheduler reads.
    auto [target, targetDepth] = findScanned(document, targetName, moved);
    // A target at depth 2 is accepted and the moved element becomes a node3; a target at depth 3
    // is refused, as its child would be a node4 that the walk never reaches.
    if (target.isNull() || targetDepth >= kDeepestScannedLevel || target.attribute(u"data") != u"no")
        return false;

    if (!target.moveToFirstChild(moved))
        return false;
    // Needed because the walk finds elements by the name for their depth; with its old name the
    // branch would no longer be met at its new place.
    renameForDepth(moved, targetDepth + 1);
    return document.save(taskFile);
}

bool saveTaskTree(const QString &taskFile, const TaskTree &tree)
{
    // Has to come before the save, which replaces what is at this path; when it fails, nothing is
    // written.
    if (!setAsideIfUnreadable(taskFile, oledate::now()))
        return false;
    XmlDocument document = newTaskDocument();
    for (const TaskTreeItem &item : tree)
        writeBranchElement(item, document.documentElement(), 0);
    return document.save(taskFile);
}

bool saveTaskBranch(const QString &file, const TaskTreeItem &item)
{
    XmlDocument document = newTaskDocument();
    writeBranchElement(item, document.documentElement(), 0);
    return document.save(file);
}

std::optional<TaskTree> loadBranchFile(const QString &file)
{
    const XmlDocument document = XmlDocument::load(file);
    // No value means the document could not be loaded, while a document without elements gives an
    // empty tree. The name of the document element is not checked here.
    if (document.isNull())
        return std::nullopt;
    TaskTree tree;
    readElements(document.documentElement(), tree);
    return tree;
}

TaskFileCheck checkTaskFile(const QString &file)
{
    TaskFileCheck check;
    XmlReadError error;
    const XmlDocument document = XmlDocument::load(file, &error);
    if (document.isNull()) {
        // The two messages tell a file that was found but not readable as XML or text from one
        // that gave no document and no read error.
        check.reason = error.isError() ? u"文件无法读取："_s + error.describe() : u"文件不存在或无法打开"_s;
        return check;
    }
    const XmlNode root = document.documentElement();
    if (root.name() != u"config") {
        check.reason = u"根元素是 <%1>，监控文件的根元素是 <config>"_s.arg(root.name());
        return check;
    }
    bool holdsItems = false;
    // Looks only at direct children of the document element, under any name, and stops at the
    // first that is a page or a category.
    for (XmlNode child = root.firstChildElement(); !child.isNull() && !holdsItems; child = child.nextSiblingElement()) {
        const QString data = child.attribute(u"data");
        holdsItems = data == u"yes" || data == u"no";
    }
    if (!holdsItems) {
        check.reason = u"文件中没有监控页或分类（data 为 yes 或 no 的元素）"_s;
        return check;
    }
    // The count follows the node0 to node3 names, unlike the test above, so a file with nothing
    // but empty categories passes with 0 pages.
    walkScannedLevels(document, [&check](const ScannedElement &scanned) {
        if (isPageElement(scanned.element))
            ++check.pages;
        return true;
    });
    return check;
}

QString keepTaskFileCopy(const QString &taskFile, const QString &backupFolder, const QDateTime &now)
{
    if (!QDir().mkpath(backupFolder)) {
        qCWarning(lcConfig) << "cannot make the backup folder" << backupFolder;
        return {};
    }
    // The stamp is exact to the second, so names sort by time within a century.
    const QString stem = QDir(backupFolder).filePath(u"task-"_s + now.toString(u"yyMMddHHmmss"_s));
    QString target = stem + u".xml";
    // A second copy within the same second gets "-2" before the extension, the next "-3", so an
    // earlier copy is not overwritten.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + u'-' + QString::number(n) + u".xml";
    // The path is returned only once the copy is written; an empty string tells the caller that
    // there is no backup.
    return replaceFileWithCopy(taskFile, target) ? target : QString();
}

bool replaceFileWithCopy(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcConfig) << "cannot read" << source << in.errorString();
        return false;
    }
    // Read whole before the target is opened: a file copied onto itself stays intact.
    const QByteArray bytes = in.readAll();
    // Closed before the write, since the source may be the very file that is about to be replaced.
    in.close();
    QString error;
    if (!writeFileAtomically(target, bytes, &error)) {
        qCWarning(lcConfig).noquote() << error;
        return false;
    }
    return true;
}

} // namespace tarvic
