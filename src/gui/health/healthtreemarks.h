#pragma once

#include "core/health/healthreport.h"

#include <QIcon>

class QTreeWidgetItem;

namespace tarvic {

class CXTreeCtrl;

// The monitor tree's view of the report: a flagged page's icon carries a warning mark and its
// tooltip the reason; a category's icon carries the number of flagged pages below it and its
// tooltip their names. Marks of pages that are well again are taken off.
void markTreeHealth(CXTreeCtrl &tree, const QList<HealthReportRow> &rows);

// The mark of an item, for tests and the drag picture: empty when it has none, else the state's
// word of a page ("失败") or the count of a category ("2").
QString treeHealthMark(const QTreeWidgetItem *item);

} // namespace tarvic
