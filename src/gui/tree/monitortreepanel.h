#pragma once

#include "gui/common/stationservices.h"

#include <QObject>

class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;

namespace tarvic {

class CXTreeCtrl;
class MonitorTransferCommands;
class MonitorTreeCommands;

// The left of the window: the 监控页面 group (1058) with the list filter (1073) and the monitor
// tree (1002), and the tree's commands (its transfers only where the program chooses files).
class MonitorTreePanel : public QObject {
    Q_OBJECT

public:
    // The controls go on `client`; the commands' dialogs open over `window`.
    MonitorTreePanel(QWidget *client, const StationServices &services, StationState &state, QWidget *window);

    CXTreeCtrl *tree() const { return m_tree; }
    QComboBox *listFilter() const { return m_listFilter; }
    MonitorTreeCommands *commands() const { return m_commands; }
    MonitorTransferCommands *transferCommands() const { return m_transferCommands; }

    // The group and the tree reach down to `bottom`, the band of the run buttons.
    void layout(int left, int top, int width, int bottom);

private:
    QGroupBox *m_group = nullptr;
    QLabel *m_listFilterLabel = nullptr;
    QComboBox *m_listFilter = nullptr;
    CXTreeCtrl *m_tree = nullptr;
    MonitorTreeCommands *m_commands = nullptr;
    MonitorTransferCommands *m_transferCommands = nullptr;
};

} // namespace tarvic
