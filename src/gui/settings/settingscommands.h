#pragma once

#include "gui/common/stationservices.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace tarvic {

class CDbSetupDlg;
class FileChooser;

// The main window's commands that open the settings dialogs. The dialogs write their files
// themselves; a database dialog whose settings tested good is passed on as databaseReady.
class SettingsCommands : public QObject {
    Q_OBJECT

public:
    // chooser: the file and folder choosers; the platform's dialogs when none is given.
    SettingsCommands(const StationServices &services, QWidget *window, FileChooser *chooser = nullptr);
    ~SettingsCommands() override;

    void openGlobalSettings();
    void openAutoRunPrompt();
    void openTimedBackup();
    void openKeywords();
    void openReplaceRules();
    void openEditors();
    // Modal, from the menu.
    void openDatabaseSetup();
    // Beside the window, without waiting: after a failed connection check. A dialog already open
    // this way is brought forward instead of a second one.
    void showDatabaseSetupBeside();
    CDbSetupDlg *databaseSetupBeside() const;

signals:
    // A database dialog, modal or beside the window, connected with the settings it wrote.
    void databaseReady();

private:
    std::unique_ptr<CDbSetupDlg> makeDatabaseSetup(QWidget *parent);

    const StationServices &m_services;
    QWidget *m_window;
    std::unique_ptr<FileChooser> m_ownChooser;
    FileChooser *m_chooser;
    QPointer<CDbSetupDlg> m_besideDialog;
};

} // namespace tarvic
