/*
 * Passes start and stop requests from two sets of buttons to the station and shows its run state
 * on both. Requests go out through the connections made in the constructor, and runStateChanged
 * comes back through showRunning(). The constructor applies no initial state.
 */
#include "runcontrols.h"

#include "core/station/station.h"
#include "statusarea.h"
#include "toolbuttonrow.h"

#include <QToolButton>

namespace tarvic {

RunControls::RunControls(Station &station, ToolButtonRow &tools, StatusArea &status, QObject *parent)
    : QObject(parent)
    , m_station(station)
    , m_tools(tools)
    , m_status(status)
{
    connect(tools.start, &QToolButton::clicked, this, [this] {
        m_station.startPeriodicRun();
        m_tools.start->setEnabled(false);
    });
    connect(tools.end, &QToolButton::clicked, this, [this] {
        m_station.stopPeriodicRun();
        m_tools.end->setEnabled(false);
    });
    connect(&status, &StatusArea::startRequested, &station, &Station::startPeriodicRun);
    connect(&status, &StatusArea::stopRequested, &station, &Station::stopPeriodicRun);
    connect(&station, &Station::runStateChanged, this, &RunControls::showRunning);
}

void RunControls::showRunning(bool running)
{
    // Exactly one tool button is enabled afterwards: end while running, start otherwise.
    m_status.setRunning(running);
    m_tools.start->setEnabled(!running);
    m_tools.end->setEnabled(running);
}

} // namespace tarvic
