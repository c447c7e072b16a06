#pragma once

#include "xmldocument.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// The monitor task file config/task.xml: the operator's tree of categories and monitored pages.
namespace tarvic {

// The record of one task-file element; the monitor tree keeps one per item.
struct TaskNode {
    int unreadCount = 0; // set by list loading, 0 when read from the file
    int totalCount = 0;
    QString name;
    QString data; // "yes" page, "no" category, empty for the root item
    QString value; // page address
    QString lasttime; // "%y-%m-%d %H:%M:%S"
    QString cycle; // minutes
    QString weight;
    QString editor;
    QString area; // "true" when the page's template text is in use
    QString strArea; // attribute str_area
    QString keyword; // "true" when keyword monitoring is on for the page
    QString feed; // "1" when the operator took the page as a feed (collection still goes by the answer)

    bool isCategory() const { return data == u"no"; }
    bool isPage() const { return data == u"yes"; }
};

// One item of the tree as read from the file, with its children in document order.
struct TaskTreeItem {
    TaskNode node;
    std::vector<TaskTreeItem> children;
};
using TaskTree = std::vector<TaskTreeItem>; // the items below the root label

// The scheduler's parsed form of one page element.
struct MonitorPage {
    QString name;
    QString url;
    double lasttime = 0.0; // OLE date; day 0 when empty or unparseable
    int cycle = 0; // minutes
    QString editor;
    QString topclass; // ancestor names and the page's own, joined with "{+}"
    bool useKeyword = false;
};

// Page name -> page, ordered by the name's bytes in the Chinese code page (GBK).
class PageTable {
public:
    void insertOrReplace(const MonitorPage &page);
    const MonitorPage *find(const QString &name) const;
    MonitorPage *find(const QString &name);
    bool isEmpty() const { return m_pages.empty(); }
    std::size_t size() const { return m_pages.size(); }

    // Entries in key order.
    template <typename F>
    void forEach(F &&visit)
    {
        for (auto &entry : m_pages)
            visit(entry.second);
    }
    template <typename F>
    void forEach(F &&visit) const
    {
        for (const auto &entry : m_pages)
            visit(entry.second);
    }

private:
    std::map<QByteArray, MonitorPage> m_pages;
};

inline constexpr QStringView kTopclassSeparator = u"{+}";
inline constexpr QStringView kRootLabel = u"所有监控页面";

// Every child node of the document element, comments included, nested records in document
// order; only categories' children are read. Empty when the file is missing or cannot be read;
// `error` (optional) tells the second from the first.
TaskTree loadTaskTree(const QString &taskFile, XmlReadError *error = nullptr);

// Adds every page element of depths 0 to 3 (data exactly "yes") to the table; a name seen
// again replaces its entry; entries are never removed. False when the file exists but cannot be
// read (the table is left as it was).
bool loadPageTable(const QString &taskFile, PageTable &table);

// The page elements of depths 0 to 3; 0 for a missing file.
int countPages(const QString &taskFile);

// The first page element of depths 0 to 3 named `name`, level by level (the scan of the
// current page); false when there is none.
bool findPageByName(const QString &taskFile, const QString &name, MonitorPage &page);

// Records a drag-and-drop move: the first element named movedName (depths 0 to 3, depth first)
// becomes the first child of the first element named targetName outside it, keeping every
// attribute and whatever it holds, renamed for its new depth. A target that is not a category (a
// page, the root label, an element at depth 3) or a name that is not found leaves the file
// unchanged. True when the file was written.
[[nodiscard]] bool moveTaskNode(const QString &taskFile, const QString &movedName, const QString &targetName);

// The whole-tree writer: the tree as the task file holds it. An existing file that cannot be read
// is set aside first (task.xml.unreadable-<yyMMddHHmmss>). True when the file was written.
[[nodiscard]] bool saveTaskTree(const QString &taskFile, const TaskTree &tree);

// The branch export: one item with everything below it, as element "node0" under `config`.
[[nodiscard]] bool saveTaskBranch(const QString &file, const TaskTreeItem &item);

// A file to import: a branch export or a whole task file. Every element below the document
// element, whatever its name or kind, with every element it holds (comments and text are not
// items). Nothing when the file is missing or not well-formed.
std::optional<TaskTree> loadBranchFile(const QString &file);

// A file chosen to replace the task file, as read before anything is replaced.
struct TaskFileCheck {
    QString reason; // why it is not a task file; empty when it is one
    int pages = 0; // page elements of depths 0 to 3, as CountPages counts them

    bool isTaskFile() const { return reason.isEmpty(); }
};

// A task file is readable XML whose document element is `config` and holds at least one
// category or page (an element whose `data` is "no" or "yes"); the other settings files of the
// station, a branch of another program or a cut-short file are not.
TaskFileCheck checkTaskFile(const QString &file);

// Copies the task file to <backupFolder>/task-<yyMMddHHmmss>.xml (then "-2", "-3"… within one
// second: a copy already there is never replaced), making the folder. The copy's path; empty
// (logged) when no copy could be made.
QString keepTaskFileCopy(const QString &taskFile, const QString &backupFolder, const QDateTime &now);

// Replaces `target` with a byte copy of `source`, atomically: a failed copy leaves the target as
// it was. False (logged) when the source cannot be read or the target written.
bool replaceFileWithCopy(const QString &source, const QString &target);

} // namespace tarvic
