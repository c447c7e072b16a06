#pragma once

#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"

#include <QDialog>

#include <initializer_list>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace tarvic {

class UserPrompts;

// "设置": the switches and database address of global.xml and whether the mini news page
// starts with the station (skinmini.xml). Its effect is the files it writes; it speaks only when
// a typed password could not be stored.
class GlobalSetting : public QDialog {
    Q_OBJECT

public:
    GlobalSetting(ConfigDir configDir, PasswordProtector protector, UserPrompts &prompts, QWidget *parent = nullptr);
    void accept() override;

private:
    template <typename Button>
    Button *numbered(const QString &text, const QString &id);
    QGroupBox *boxOf(const QString &title, Qt::Orientation orientation, std::initializer_list<QWidget *> buttons);

    ConfigDir m_configDir;
    PasswordProtector m_protector;
    UserPrompts &m_prompts;
    QCheckBox *m_showResult = nullptr; // 1010
    QCheckBox *m_saveHtml = nullptr; // 1011
    QLineEdit *m_server = nullptr; // 1005
    QLineEdit *m_username = nullptr; // 1006
    QLineEdit *m_password = nullptr; // 1007
    QRadioButton *m_getImages = nullptr; // 1012
    QRadioButton *m_noImages = nullptr; // 1013
    QCheckBox *m_miniOn = nullptr; // 1118
    QCheckBox *m_miniOff = nullptr; // 1119
};

// The password box of the database settings: masked, and never filled with the stored password.
// When a password is stored, the box starts empty and says so; left untouched, it keeps the
// stored password.
QLineEdit *makeStoredPasswordEdit(QWidget *parent, const QString &id, bool passwordStored);
bool keepsStoredPassword(const QLineEdit *edit);

// What the operator is told when the password could not be sealed: that it was not stored, and why.
QString passwordNotStoredText(const PasswordProtector &protector);

} // namespace tarvic
