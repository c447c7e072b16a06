/*
 * Puts the window's icon and menu into the system tray and passes notices to it. The icon exists
 * only after show() has found a tray; until then hide() and notify() do nothing.
 */
#include "stationtray.h"

#include <QMenu>
#include <QSystemTrayIcon>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

StationTray::StationTray(QWidget *window) : QObject(window), m_window(window) {}

void StationTray::show(const QIcon &icon)
{
    // A second call keeps the existing icon and menu.
    if (m_tray || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(icon, this);
    // The tray icon does not take ownership of its context menu, so the window owns it.
    m_menu = new QMenu(m_window);
    QAction *show = m_menu->addAction(u"显示(&R)"_s, this, &StationTray::showWindow);
    show->setObjectName(u"32784"_s);
    QAction *hide = m_menu->addAction(u"隐藏(&H)"_s, m_window, &QWidget::hide);
    hide->setObjectName(u"32785"_s);
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(u"退出(Q)"_s, this, &StationTray::quitRequested);
    quit->setObjectName(u"32786"_s);
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            showWindow();
    });
    m_tray->show();
    m_tray->showMessage(QString(), u"TipInfo"_s, QSystemTrayIcon::Information);
}

void StationTray::showWindow()
{
    // A hidden or minimised window has to be shown again before it can be activated.
    m_window->showNormal();
    m_window->activateWindow();
}

void StationTray::hide()
{
    if (m_tray)
        m_tray->hide();
}

void StationTray::notify(const QString &caption, const QString &text)
{
    if (m_tray)
        m_tray->showMessage(caption, text, QSystemTrayIcon::Warning);
}

} // namespace tarvic
