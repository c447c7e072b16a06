#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace tarvic {

class AppearanceCommands;
class BrowserOpener;
class MonitorTransferCommands;
class MonitorTreeCommands;
class ResultPanel;
class SettingsCommands;
class SourceHealthMonitor;
class StationDocumentDialogs;

// The window's menu bar, built from its table of entries (each action named by its command id).
// Entries that belong to a room call it directly; what only the window can do (collection, the
// ways out, help, companions) is asked for by a signal.
class MainMenu : public QObject {
    Q_OBJECT

public:
    struct Rooms {
        QWidget *window = nullptr; // the parent of the dialogs opened from the menu
        SettingsCommands *settings = nullptr;
        // Null leaves the file entries of the monitor file and OPML disabled.
        MonitorTransferCommands *transfer = nullptr;
        MonitorTreeCommands *tree = nullptr;
        SourceHealthMonitor *health = nullptr;
        AppearanceCommands *appearance = nullptr;
        StationDocumentDialogs *documents = nullptr;
        ResultPanel *results = nullptr;
        BrowserOpener *browser = nullptr;
        // A deployment that names no feedback page in it has no such entry rather than one that
        // does nothing.
        QString globalFile;
    };

    MainMenu(QMenuBar &bar, Rooms rooms, QObject *parent = nullptr);

signals:
    void exitRequested();
    // The tree's selected page, scanned now.
    void scanRequested();
    void periodicRunRequested();
    void helpRequested();
    void companionRequested(const QString &name);

private:
    QAction *add(QMenu *menu, const QString &text, const char *id, std::function<void()> slot);
    void buildFileMenu(QMenuBar &bar);
    void buildTaskMenu(QMenuBar &bar);
    void buildSettingsMenus(QMenuBar &bar);
    void buildHelpMenu(QMenuBar &bar);

    Rooms m_rooms;
};

} // namespace tarvic
