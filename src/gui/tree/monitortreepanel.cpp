/*
 * Builds the filter and the tree in the constructor and places them in layout(), which takes the
 * space available; right clicks go straight from the tree to the commands object.
 */
#include "monitortreepanel.h"

#include "cxtreectrl.h"
#include "monitortransfercommands.h"
#include "monitortreecommands.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

MonitorTreePanel::MonitorTreePanel(QWidget *client, const StationServices &services, StationState &state,
                                   QWidget *window)
    : QObject(window)
{
    // Created before its neighbours because siblings made later lie on top: the group box would
    // otherwise cover the tree.
    m_group = new QGroupBox(u"监控页面"_s, client);
    m_group->setObjectName(u"1058"_s);
    m_listFilterLabel = new QLabel(u"检索方式"_s, client);
    m_listFilter = new QComboBox(client);
    m_listFilter->setObjectName(u"1073"_s);
    m_listFilter->addItems({u"仅未读"_s, u"仅已读"_s, u"全部"_s});
    m_listFilter->setCurrentText(u"全部"_s);
    m_tree = new CXTreeCtrl(services.configDir.taskFile(), client);
    m_commands = new MonitorTreeCommands(*m_tree, services, state, window);
    if (services.files) {
        m_transferCommands = new MonitorTransferCommands(*m_tree, *services.prompts, *services.files, window);
        m_commands->setTransferCommands(m_transferCommands);
    }
    connect(m_tree, &QWidget::customContextMenuRequested, m_commands, &MonitorTreeCommands::showContextMenu);
}

// With top 0 and bottom 600 the group is 524 high and the tree runs from 54 to 514, ten pixels
// above the group's lower edge.
void MonitorTreePanel::layout(int left, int top, int width, int bottom)
{
    m_listFilterLabel->setGeometry(left + 8, top + 24, 54, 24);
    m_listFilter->setGeometry(left + 62, top + 22, 74, 26);
    m_group->setGeometry(left, top, width, (bottom - 76) - top);
    m_tree->setGeometry(left + 8, top + 54, width - 16, (bottom - 86) - (top + 54));
}

} // namespace tarvic
