#pragma once

#include "core/config/configdir.h"
#include "mailpush.h"
#include "mailpushsettings.h"
#include "core/config/passwordprotector.h"

#include <QDateTime>
#include <QDialog>
#include <QThreadPool>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;

namespace tarvic {

class UserPrompts;

// The settings of mailpush.xml; 发送测试邮件 sends one mail with the values as they stand.
class MailPushSettingsDialog : public QDialog {
    Q_OBJECT
public:
    MailPushSettingsDialog(const MailPushSettings &settings, UserPrompts &prompts, QWidget *parent = nullptr);
    // The values as edited; an empty password field keeps the stored password.
    MailPushSettings settings() const;
    void sendTestMail();

    QLineEdit *testRecipientEdit() const { return m_testRecipient; }
    QLineEdit *passwordEdit() const { return m_password; }

private:
    MailPushSettings m_stored;
    UserPrompts &m_prompts;
    QLineEdit *m_host;
    QSpinBox *m_port;
    QComboBox *m_security;
    QCheckBox *m_verify;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLineEdit *m_from;
    QSpinBox *m_interval;
    QSpinBox *m_threshold;
    QLineEdit *m_subject;
    QLineEdit *m_testRecipient;
};

// SendMail's window: running or paused, the next push, rows pending, the last result per
// recipient and the log of the last 200 pushes. Pushes run beside the window; a failed one is
// tried again after 1, 2, 4 … 30 minutes.
class SendMailWindow : public QDialog {
    Q_OBJECT
public:
    SendMailWindow(ConfigDir configDir, PasswordProtector protector, UserPrompts &prompts, QWidget *parent = nullptr);
    ~SendMailWindow() override;

    static constexpr int kLogLength = 200;

    bool isPaused() const { return m_paused; }
    QDateTime nextPush() const { return m_nextPush; }
    void setPaused(bool paused);
    void pushNow();
    void editSettings();

signals:
    void pushFinished(const tarvic::PushReport &report);

private:
    void schedule(std::chrono::minutes after);
    void showPushed(const PushReport &report);
    void showState();
    MailPushSettings settings() const;

    ConfigDir m_configDir;
    PasswordProtector m_protector;
    UserPrompts &m_prompts;
    bool m_paused = false;
    bool m_running = false;
    int m_failures = 0;
    QDateTime m_nextPush;
    QTimer *m_timer;
    QLabel *m_state;
    QLabel *m_next;
    QLabel *m_pending;
    QTableWidget *m_recipients;
    QListWidget *m_log;
    QPushButton *m_pause;
    QSystemTrayIcon *m_tray = nullptr;
    // A pool of one: one push at a time, off the window's thread.
    QThreadPool m_push;
};

} // namespace tarvic
