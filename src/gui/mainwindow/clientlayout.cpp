/*
 * Places the window's parts at fixed coordinates and repeats this at each resize of the client
 * widget, which it learns of as an event filter.
 */
#include "clientlayout.h"

#include "gui/tree/monitortreepanel.h"
#include "legacycontrols.h"
#include "searchcontrols.h"
#include "statusarea.h"
#include "toolbuttonrow.h"

#include <QEvent>
#include <QWidget>

namespace tarvic {
namespace {

constexpr int kLeftX = ToolButtonRow::kLeft;
constexpr int kLeftWidth = 240;
constexpr int kPanelTop = 72;
constexpr int kTabLeft = 252;

} // namespace

ClientLayout::ClientLayout(QWidget *client, Parts parts)
    : QObject(client)
    , m_client(client)
    , m_parts(parts)
{
    client->installEventFilter(this);
}

bool ClientLayout::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the base call returns false, so the client still handles its own
    // resize.
    if (watched == m_client && event->type() == QEvent::Resize)
        place(m_client->rect());
    return QObject::eventFilter(watched, event);
}

void ClientLayout::place(const QRect &rect)
{
    const int width = rect.width();
    const int bottom = rect.height();
    m_parts.tree->layout(kLeftX, kPanelTop, kLeftWidth, bottom);
    m_parts.legacy->layout(kLeftX, kTabLeft, kPanelTop, bottom);
    m_parts.status->layout(width, bottom);
    m_parts.healthButton->setGeometry(644, bottom - 24, 118, 18);
    // At a client width of 1060 the tabs are 806 wide, from 252 to 1058, which leaves 2 pixels at
    // the right.
    m_parts.resultTabs->setGeometry(kTabLeft, kPanelTop, width - 254, bottom - 143);
    m_parts.search->layout(width);
}

} // namespace tarvic
