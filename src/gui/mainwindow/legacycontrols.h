#pragma once

class QCheckBox;
class QTreeWidget;
class QWidget;

namespace tarvic {

// Lists and switches of an earlier layout of the window (1004, 1005, 1021, 1022, 1046, 1047):
// kept under their ids for whatever looks them up by name, never shown or filled.
class LegacyControls {
public:
    explicit LegacyControls(QWidget *client);

    // Where they would stand: the boxes under the tree, the lists on the result pages.
    void layout(int treeLeft, int tabLeft, int top, int bottom);

private:
    QTreeWidget *m_previewList = nullptr; // 1004
    QTreeWidget *m_searchList = nullptr; // 1005
    QCheckBox *m_expandBox = nullptr; // 1021
    QCheckBox *m_collapseBox = nullptr; // 1022
};

} // namespace tarvic
