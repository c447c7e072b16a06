/*
 * Opens the settings dialogs for the main window and hands each the files and services it needs.
 * Most are built on the stack, run modally through the prompts and gone on return. The database
 * dialog can also stand open beside the window; that one is kept in m_besideDialog, reused while
 * it exists and deleted after closing. Both forms come from makeDatabaseSetup(), which passes
 * their databaseReady signal on.
 */
#include "settingscommands.h"

#include "cdbsetupdlg.h"
#include "dingshisavedlg.h"
#include "gui/common/filechooser.h"
#include "globalsetting.h"
#include "gui/common/guilog.h"
#include "gui/mainwindow/onautotipsdlg.h"
#include "gui/mainwindow/userprompts.h"
#include "wordlistdialogs.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// A given chooser is borrowed and must outlive this object; with null, one is made and owned here.
// m_chooser is set from m_ownChooser, so m_ownChooser must be declared first in the class.
SettingsCommands::SettingsCommands(const StationServices &services, QWidget *window, FileChooser *chooser)
    : QObject(window)
    , m_services(services)
    , m_window(window)
    , m_ownChooser(chooser ? nullptr : std::make_unique<WidgetFileChooser>())
    , m_chooser(chooser ? chooser : m_ownChooser.get())
{
}

SettingsCommands::~SettingsCommands()
{
    // The dialog beside the window uses this object's chooser: it goes first.
    delete m_besideDialog.data();
}

// Null while no dialog stands beside the window.
CDbSetupDlg *SettingsCommands::databaseSetupBeside() const
{
    return m_besideDialog;
}

// A new dialog is built for each call, so it shows what the files hold now. Living on the stack,
// it must be finished when runModal() returns.
void SettingsCommands::openGlobalSettings()
{
    GlobalSetting dialog(m_services.configDir, m_services.protector, *m_services.prompts, m_window);
    m_services.prompts->runModal(dialog);
}

void SettingsCommands::openAutoRunPrompt()
{
    onautotips dialog(m_services.configDir.autoRunFile(), m_window);
    m_services.prompts->runModal(dialog);
}

void SettingsCommands::openTimedBackup()
{
    CDingshi_sava_Dlg dialog(m_services.configDir.backupSettingsFile(), *m_services.prompts, *m_chooser, m_window);
    m_services.prompts->runModal(dialog);
}

void SettingsCommands::openKeywords()
{
    CKeyword dialog(m_services.configDir.keywordFile(), m_services.configDir.globalFile(), *m_services.prompts,
                    m_window);
    m_services.prompts->runModal(dialog);
}

void SettingsCommands::openReplaceRules()
{
    Onreplname dialog(m_services.configDir.replaceFile(), *m_services.prompts, m_window);
    m_services.prompts->runModal(dialog);
}

void SettingsCommands::openEditors()
{
    zereneditor dialog(m_services.configDir.editorFile(), *m_services.prompts, m_window);
    m_services.prompts->runModal(dialog);
}

// Dereferences the article service, so callers must check it for null first, as both do.
std::unique_ptr<CDbSetupDlg> SettingsCommands::makeDatabaseSetup(QWidget *parent)
{
    auto dialog = std::make_unique<CDbSetupDlg>(m_services.configDir, m_services.protector, *m_services.prompts,
                                                *m_services.articles, *m_chooser, parent);
    connect(dialog.get(), &CDbSetupDlg::databaseReady, this, &SettingsCommands::databaseReady);
    return dialog;
}

void SettingsCommands::openDatabaseSetup()
{
    if (!m_services.articles) {
        qCWarning(lcGui) << "database dialog not opened: the window has no database to test";
        return;
    }
    // The pointer destroys the dialog on return. Its destructor also takes it off the window's
    // list of children, so the window does not delete it again.
    const std::unique_ptr<CDbSetupDlg> dialog = makeDatabaseSetup(m_window);
    m_services.prompts->runModal(*dialog);
}

void SettingsCommands::showDatabaseSetupBeside()
{
    if (!m_services.articles) {
        qCWarning(lcGui) << "database dialog not opened: the window has no database to test";
        return;
    }
    if (!m_besideDialog) {
        // Ownership passes to the window as Qt parent, because this dialog must outlive the call.
        m_besideDialog = makeDatabaseSetup(m_window).release();
        // Gone once closed, whichever way: the next failed check makes a fresh one.
        connect(m_besideDialog, &QDialog::finished, m_besideDialog, &QObject::deleteLater);
    }
    // An open dialog is brought to the front as it is, with whatever the operator has typed so
    // far.
    m_besideDialog->show();
    m_besideDialog->raise();
    m_besideDialog->activateWindow();
}

} // namespace tarvic
