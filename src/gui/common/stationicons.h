#pragma once

#include <QIcon>

// The program's icons, painted at run time so that no image file has to ship with it.
namespace tarvic::icons {

enum class Tool { Start, End, Setting, AddTemplate, TemplateList, Export, Repost, Help, Quit };

QIcon application();
QIcon tool(Tool kind);
QIcon treeRoot();
QIcon treeCategory();
QIcon treePage();
// Small images of the tree's context menu.
QIcon menuAdd();
QIcon menuScan();
QIcon menuRefresh();
QIcon menuEdit();
QIcon menuDelete();
QIcon menuClear();
// Small images of the result lists' context menu.
QIcon menuViewText();
QIcon menuProcess();
QIcon menuExport();
QIcon menuAppend();
QIcon menuRepost();

} // namespace tarvic::icons
