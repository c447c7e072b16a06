/*
 * Builds a throwaway dialog of sample widgets, styles it with the given sheet and returns a
 * grabbed picture of it. The left column is a titled group around a tree; the right column stacks
 * tabs above a button and a progress bar. The dialog lives on the stack and owns the widgets
 * through its layouts, so they go with it on return. Being widget code, it must run on the GUI
 * thread.
 */
#include "skinpreview.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

QPixmap renderSkinPreview(const QString &sheet, const QString &caption)
{
    // A dialog, as the station's windows are, so the sheet's window rules apply.
    QDialog sample;
    sample.setObjectName(u"skinPreview"_s);
    sample.setStyleSheet(sheet);

    auto *tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *root = new QTreeWidgetItem(tree, {u"所有监控页面"_s});
    new QTreeWidgetItem(root, {u"新闻"_s});
    new QTreeWidgetItem(root, {u"政务"_s});
    root->setExpanded(true);
    // Making a child current also selects it, so the picture shows the sheet's selected-row look.
    tree->setCurrentItem(root->child(0));
    auto *group = new QGroupBox(caption);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    groupLayout->addWidget(tree);

    auto *list = new QTreeWidget;
    list->setHeaderLabels({u"信息标题"_s, u"来源"_s});
    new QTreeWidgetItem(list, {u"今日要闻"_s, u"新闻"_s});
    new QTreeWidgetItem(list, {u"通知公告"_s, u"政务"_s});
    list->setRootIsDecorated(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *tabs = new QTabWidget;
    tabs->addTab(list, u"实时预览"_s);
    tabs->addTab(new QWidget, u"检索"_s);

    auto *button = new QPushButton(u"开始"_s);
    auto *progress = new QProgressBar;
    // With the default range of 0 to 100, 60 leaves both filled and empty bar visible.
    progress->setValue(60);
    progress->setTextVisible(false);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(button);
    bottom->addWidget(progress, 1);

    auto *right = new QVBoxLayout;
    right->addWidget(tabs, 1);
    right->addLayout(bottom);
    auto *layout = new QHBoxLayout(&sample);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(group);
    layout->addLayout(right, 1);

    // Sized before the grab, which takes the whole widget at its current size.
    sample.resize(kSkinPreviewSize);
    sample.ensurePolished();
    return sample.grab();
}

} // namespace tarvic
