#pragma once

#include "taskfile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The monitor tree as OPML 2.0, the list format feed readers exchange subscriptions in.
namespace tarvic {

// The station's own attributes of a page (cycle, editor, keyword flag …) travel in this
// namespace, so a file the station wrote comes back without loss.
inline constexpr QStringView kOpmlStationNamespace = u"urn:x-tarvic:task";
inline constexpr QStringView kOpmlStationPrefix = u"tarvic";

// The whole tree as an OPML document (UTF-8): a category is an outline holding its items, a
// page an outline with `type` "rss" when it is a feed (`feed` "1", address in `xmlUrl`) or
// "link" (address in `htmlUrl`). Items that are neither are left out. The same tree always
// gives the same bytes.
QByteArray opmlDocument(const TaskTree &tree);

// Writes opmlDocument atomically; false with the reason in *error.
[[nodiscard]] bool saveOpml(const QString &file, const TaskTree &tree, QString *error = nullptr);

struct OpmlImport {
    TaskTree items; // as they are to be merged below the import target
    int skipped = 0; // outlines that are not a folder and have no address
    QString reason; // why the file is refused; empty when it was read

    bool isRead() const { return reason.isEmpty(); }
};

// Reads an OPML document as the station or a feed reader wrote it: folders may nest, a name
// may be in `title` instead of `text`, `type` may be missing (an outline with an address is a
// page). Pages of a document without the station's namespace get the defaults of a page added
// by hand (keyword monitoring on, no template text).
OpmlImport readOpml(const QByteArray &bytes);
OpmlImport loadOpml(const QString &file);

struct TaskMergeCount {
    int categories = 0;
    int pages = 0;
};

// Merges as the branch import merges into the tree: each element joins the item of the same
// name and address (letter case ignored) among those that were there before, or becomes a new
// last item; what it holds is merged below that item the same way. Counts what was added.
TaskMergeCount mergeTaskItems(TaskTree &into, const TaskTree &elements);

// What the operator is told after an import: what was added, and what could not be.
QString describeOpmlImport(const TaskMergeCount &added, int skipped);

} // namespace tarvic
