#pragma once

#include "core/config/configdir.h"
#include "maillist.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QTableWidget;
class QTreeWidget;

namespace tarvic {

class FileChooser;
class UserPrompts;

// One person of the address book: name, address, enabled and the followed categories, chosen
// from the monitor tree. OK is refused (with the reason) while the address is not valid.
class MailUserDialog : public QDialog {
    Q_OBJECT
public:
    MailUserDialog(const MailUser &user, const QString &taskFile, UserPrompts &prompts, QWidget *parent = nullptr);
    MailUser user() const;
    void accept() override;

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *mailEdit() const { return m_mail; }
    QCheckBox *enabledBox() const { return m_enabled; }
    QTreeWidget *classTree() const { return m_classes; }

private:
    UserPrompts &m_prompts;
    QLineEdit *m_name;
    QLineEdit *m_mail;
    QCheckBox *m_enabled;
    QTreeWidget *m_classes;
};

// UsermaiList's window: the address book of config/maillist.xml. Every change is written at once.
class AddressBookWindow : public QDialog {
    Q_OBJECT
public:
    AddressBookWindow(ConfigDir configDir, UserPrompts &prompts, FileChooser &files, QWidget *parent = nullptr);

    const MailUsers &users() const { return m_users; }
    QTableWidget *table() const { return m_table; }

    // The commands of the buttons; the dialogs they open go through the prompts.
    void addUser();
    void editUser(int row);
    void deleteUsers();
    void importCsv();
    void exportCsv();

private:
    QString listFile() const { return m_configDir.configFile(u"maillist.xml"); }
    bool store(const MailUsers &users);
    void showUsers();
    int selectedRow() const;

    ConfigDir m_configDir;
    UserPrompts &m_prompts;
    FileChooser &m_files;
    MailUsers m_users;
    bool m_readable = true;
    QTableWidget *m_table;
};

} // namespace tarvic
