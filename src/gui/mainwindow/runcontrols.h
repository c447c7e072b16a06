#pragma once

#include <QObject>

namespace tarvic {

class Station;
class StatusArea;
class ToolButtonRow;

// The start and stop of the periodic collection: the tool buttons 开始 and 结束 and the status
// band's own, kept in step with the station's run state. A tool button that was pressed stays
// disabled until the station says the run started or stopped.
class RunControls : public QObject {
    Q_OBJECT

public:
    RunControls(Station &station, ToolButtonRow &tools, StatusArea &status, QObject *parent = nullptr);

    void showRunning(bool running);

private:
    Station &m_station;
    ToolButtonRow &m_tools;
    StatusArea &m_status;
};

} // namespace tarvic
