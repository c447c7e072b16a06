#pragma once

#include <QObject>

class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace tarvic {

// The window's icon in the system tray with its menu (show and hide the window, quit) and its
// notices. Where the desktop has no tray there is none, and notices are only logged by their
// sender.
class StationTray : public QObject {
    Q_OBJECT

public:
    // The tray's menu is a child of window, so it follows the window's look.
    explicit StationTray(QWidget *window);

    // Shows the icon with the window's icon, when the desktop has a tray.
    void show(const QIcon &icon);
    void hide();
    void notify(const QString &caption, const QString &text);
    QSystemTrayIcon *icon() const { return m_tray; }

signals:
    // The menu's quit entry: leaving is the window's to decide.
    void quitRequested();

private:
    // The menu's show entry or a double click on the icon.
    void showWindow();

    QSystemTrayIcon *m_tray = nullptr;
    QWidget *m_window = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace tarvic
