#pragma once

#include <QObject>

class QToolButton;
class QWidget;

namespace tarvic {

// The row of tool buttons above the tree (1035–1043), built from one table. The window connects
// them to the rooms they command.
class ToolButtonRow : public QObject {
    Q_OBJECT

public:
    // The buttons are children of parent at their fixed places along its top edge.
    explicit ToolButtonRow(QWidget *parent);

    // Where the row ends: the search controls start to its right.
    static constexpr int kLeft = 6;
    static constexpr int kButtonWidth = 57;
    static constexpr int kRight = kLeft + 9 * (kButtonWidth + 1);

    QToolButton *start = nullptr; // 1035
    QToolButton *end = nullptr; // 1036
    QToolButton *setting = nullptr; // 1037
    QToolButton *addTemplate = nullptr; // 1038
    QToolButton *templateList = nullptr; // 1039
    QToolButton *exportSelected = nullptr; // 1042
    QToolButton *repost = nullptr; // 1043
    QToolButton *help = nullptr; // 1040
    QToolButton *quit = nullptr; // 1041
};

} // namespace tarvic
