#pragma once

#include "core/config/appsettings.h"
#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tarvic {

class ArticleService;
class FileChooser;
class UserPrompts;

// "数据库设置": the connection of global.xml (SQL Server, PostgreSQL or the embedded database
// file), its mirror SendMail.xml for the mail helper, and a test connection after each file.
// A failing connection is therefore reported twice and a working one once. Each test runs
// beside the window: the dialog says it is testing and its buttons wait meanwhile.
class CDbSetupDlg : public QDialog {
    Q_OBJECT

public:
    CDbSetupDlg(ConfigDir configDir, PasswordProtector protector, UserPrompts &prompts, ArticleService &articles,
                FileChooser &chooser, QWidget *parent = nullptr);

    // 应用: write, test, report. Returns at once; the tests finish later.
    void apply();
    void reject() override;
    void chooseDatabaseFile();
    bool isTesting() const { return m_testing; }

signals:
    // A test connection succeeded with the values written.
    void databaseReady();
    // The writes and tests of one 应用 are over (the dialog may have closed with OK).
    void applyFinished();

private:
    // "mssql", "pgsql", "access", or empty when no kind is selected.
    QString selectedKind() const;
    DatabaseSettings typedSettings() const;
    void mirrorAndTest(const DatabaseSettings &settings);
    void testConnection(std::function<void(bool)> done);
    void setTesting(bool testing);

    ConfigDir m_configDir;
    PasswordProtector m_protector;
    UserPrompts &m_prompts;
    ArticleService &m_articles;
    FileChooser &m_chooser;
    QString m_storedPassword; // plain, for the mail helper's mirror when the box is left alone
    bool m_testing = false;
    bool m_closeWhenDone = false;

    QButtonGroup *m_kinds = nullptr;
    QRadioButton *m_mssql = nullptr; // 1012
    QRadioButton *m_embedded = nullptr; // 1013
    QRadioButton *m_pgsql = nullptr; // pgsql
    QLineEdit *m_file = nullptr; // 1112
    QPushButton *m_chooseFile = nullptr;
    QLineEdit *m_server = nullptr; // 1084
    QLineEdit *m_username = nullptr; // 1085
    QLineEdit *m_password = nullptr; // 1086
    QLineEdit *m_dbname = nullptr; // 1087
    QLabel *m_testState = nullptr;
    QProgressBar *m_testBusy = nullptr;
    QPushButton *m_apply = nullptr; // 1
    QPushButton *m_cancel = nullptr; // 1001
};

} // namespace tarvic
