/*
 * Runs the push loop behind a window and edits its mail settings. A single-shot timer fires
 * pushNow, which runs runMailPush on a one-thread pool; the report comes back as a queued signal
 * to showPushed on the window's thread, which displays it and arms the timer again, with the set
 * interval or, after a failure, a growing pause. m_running keeps a second push from starting, and
 * m_paused keeps the timer from being armed again. Settings are read from mailpush.xml whenever
 * they are needed, so what the dialog saves applies without a restart.
 */
#include "sendmailwindow.h"

#include "digest.h"
#include "maillist.h"
#include "maillog.h"
#include "smtpclient.h"
#include "gui/mainwindow/userprompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

MailPushSettingsDialog::MailPushSettingsDialog(const MailPushSettings &settings, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_stored(settings)
    , m_prompts(prompts)
    , m_host(new QLineEdit(settings.host, this))
    , m_port(new QSpinBox(this))
    , m_security(new QComboBox(this))
    , m_verify(new QCheckBox(u"检查服务器证书"_s, this))
    , m_user(new QLineEdit(settings.user, this))
    , m_password(new QLineEdit(this))
    , m_from(new QLineEdit(settings.from, this))
    , m_interval(new QSpinBox(this))
    , m_threshold(new QSpinBox(this))
    , m_subject(new QLineEdit(settings.subject, this))
    , m_testRecipient(new QLineEdit(this))
{
    setObjectName(u"MailPushSettingsDialog"_s);
    setWindowTitle(u"邮件推送设置"_s);
    // Each range is set before its value: a QSpinBox starts out with 0 to 99 and would clamp port
    // 465 to 99.
    m_port->setRange(1, 65535);
    m_port->setValue(settings.port);
    m_security->addItem(u"不加密 (none)"_s, u"none"_s);
    m_security->addItem(u"STARTTLS (starttls)"_s, u"starttls"_s);
    m_security->addItem(u"SSL/TLS (tls)"_s, u"tls"_s);
    // The entry is found by the word stored as its data, so the labels and their order can change
    // without touching this line.
    m_security->setCurrentIndex(m_security->findData(securityName(settings.security)));
    m_verify->setChecked(settings.verifyCertificate);
    m_password->setEchoMode(QLineEdit::Password);
    // The stored password is not copied into the field; the placeholder shows that there is one
    // and that it stays if nothing is typed.
    m_password->setPlaceholderText(settings.password.isEmpty() ? QString() : u"（不变）"_s);
    m_interval->setRange(1, 1440);
    m_interval->setValue(settings.intervalMinutes);
    m_interval->setSuffix(u" 分钟"_s);
    m_threshold->setRange(1, 1000);
    m_threshold->setValue(settings.threshold);
    m_testRecipient->setPlaceholderText(u"收件地址"_s);
    auto *test = new QPushButton(u"发送测试邮件"_s, this);
    // Push buttons in a dialog are auto-default, so Enter in a line edit could otherwise send a
    // test mail.
    test->setAutoDefault(false);
    connect(test, &QPushButton::clicked, this, &MailPushSettingsDialog::sendTestMail);
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(m_testRecipient);
    testRow->addWidget(test);

    auto *form = new QFormLayout;
    form->addRow(u"SMTP 服务器"_s, m_host);
    form->addRow(u"端口"_s, m_port);
    form->addRow(u"加密"_s, m_security);
    form->addRow(QString(), m_verify);
    form->addRow(u"用户名"_s, m_user);
    form->addRow(u"密码"_s, m_password);
    form->addRow(u"发件地址"_s, m_from);
    form->addRow(u"推送间隔"_s, m_interval);
    form->addRow(u"预警权重至少"_s, m_threshold);
    form->addRow(u"邮件主题"_s, m_subject);
    form->addRow(u"测试"_s, testRow);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

MailPushSettings MailPushSettingsDialog::settings() const
{
    // Starting from the stored values carries over what has no field here, such as caFile.
    MailPushSettings settings = m_stored;
    settings.host = m_host->text().trimmed();
    settings.port = m_port->value();
    const QString security = m_security->currentData().toString();
    settings.security = security == u"starttls" ? MailPushSettings::Security::StartTls
        : security == u"tls"                    ? MailPushSettings::Security::Tls
                                                : MailPushSettings::Security::None;
    settings.verifyCertificate = m_verify->isChecked();
    settings.user = m_user->text().trimmed();
    // A typed password is taken exactly as it is, spaces included, unlike the host, user and
    // sender address, which are trimmed.
    if (!m_password->text().isEmpty())
        settings.password = m_password->text();
    settings.from = m_from->text().trimmed();
    settings.intervalMinutes = m_interval->value();
    settings.threshold = m_threshold->value();
    settings.subject = m_subject->text();
    return settings;
}

void MailPushSettingsDialog::sendTestMail()
{
    const MailPushSettings values = settings();
    const QString recipient = m_testRecipient->text().trimmed();
    if (const QString problem = mailAddressProblem(recipient); !problem.isEmpty()) {
        m_prompts.information(this, u"测试收件地址不正确：%1。"_s.arg(problem));
        return;
    }
    if (!values.isConfigured()) {
        m_prompts.information(this, u"请先填写 SMTP 服务器。"_s);
        return;
    }
    // sendSmtpMail runs on the window's thread and holds up the dialog until it returns, hence the
    // wait cursor. It is restored before the result is shown, or the prompt would still have it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SmtpResult result = sendSmtpMail(
        values, recipient,
        composePlainMail(values.from, recipient, values.subject + u"：测试邮件"_s, u"这是邮件实时PUSH的测试邮件。"_s));
    QApplication::restoreOverrideCursor();
    m_prompts.information(this, result.isSent() ? u"测试邮件已发送到 %1。"_s.arg(recipient)
                                                : u"测试邮件发送失败：%1"_s.arg(result.reason));
}

SendMailWindow::SendMailWindow(ConfigDir configDir, PasswordProtector protector, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_configDir(std::move(configDir))
    , m_protector(std::move(protector))
    , m_prompts(prompts)
    , m_timer(new QTimer(this))
    , m_state(new QLabel(this))
    , m_next(new QLabel(this))
    , m_pending(new QLabel(this))
    , m_recipients(new QTableWidget(0, 3, this))
    , m_log(new QListWidget(this))
    , m_pause(new QPushButton(this))
{
    m_push.setObjectName(u"mail-push"_s);
    m_push.setMaxThreadCount(1);
    setWindowTitle(u"邮件实时PUSH"_s);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    resize(760, 520);
    m_state->setObjectName(u"state"_s);
    m_next->setObjectName(u"next"_s);
    m_pending->setObjectName(u"pending"_s);
    m_recipients->setObjectName(u"recipients"_s);
    m_log->setObjectName(u"log"_s);
    m_recipients->setHorizontalHeaderLabels({u"收件人"_s, u"邮件地址"_s, u"上次结果"_s});
    m_recipients->horizontalHeader()->setStretchLastSection(true);
    m_recipients->verticalHeader()->hide();
    m_recipients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pending->setText(u"待发预警：—"_s);

    m_pause->setObjectName(u"pause"_s);
    m_pause->setAutoDefault(false);
    connect(m_pause, &QPushButton::clicked, this, [this] { setPaused(!m_paused); });
    auto *now = new QPushButton(u"立即推送"_s, this);
    now->setAutoDefault(false);
    connect(now, &QPushButton::clicked, this, &SendMailWindow::pushNow);
    auto *settingsButton = new QPushButton(u"设置…"_s, this);
    settingsButton->setAutoDefault(false);
    connect(settingsButton, &QPushButton::clicked, this, &SendMailWindow::editSettings);

    auto *status = new QHBoxLayout;
    status->addWidget(m_state);
    status->addWidget(m_next);
    status->addWidget(m_pending);
    status->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_pause);
    buttons->addWidget(now);
    buttons->addStretch();
    buttons->addWidget(settingsButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(status);
    layout->addWidget(m_recipients, 1);
    layout->addWidget(new QLabel(u"推送记录"_s, this));
    layout->addWidget(m_log, 1);
    layout->addLayout(buttons);

    // Single-shot, so the interval counts from the end of one push and not from its start:
    // showPushed arms the timer again once the report is in.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SendMailWindow::pushNow);
    // pushFinished is emitted on the pool's thread; the queued connection moves showPushed to the
    // window's thread, where widgets may be touched.
    connect(this, &SendMailWindow::pushFinished, this, &SendMailWindow::showPushed, Qt::QueuedConnection);

    // Without a system tray m_tray stays null, which showPushed checks before it shows a message.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation), this);
        m_tray->setToolTip(u"邮件实时PUSH"_s);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this] {
            showNormal();
            raise();
            activateWindow();
        });
        m_tray->show();
    }
    // The first push comes at once: it records the starting point or sends what waits.
    schedule(std::chrono::minutes(0));
}

// Closing can take as long as the running push does. The report it emits is still queued for this
// window by then and is dropped with it, so showPushed does not run on a half-destroyed object.
SendMailWindow::~SendMailWindow()
{
    // A push under way finishes its mail and its record: stopping it between the two would
    // send that digest again.
    m_push.waitForDone();
}

// Nothing is cached: each call reads the file and opens the sealed password again. If that
// password cannot be opened, the reason goes to the log and not to the caller.
MailPushSettings SendMailWindow::settings() const
{
    return readMailPushSettings(m_configDir.configFile(u"mailpush.xml"), m_protector);
}

// Starting the timer replaces a deadline already set, so at most one planned push is waiting. Five
// minutes give a displayed time 300 seconds ahead and a timer of 300000 ms; zero fires once
// control is back in the event loop, not inside this call.
void SendMailWindow::schedule(std::chrono::minutes after)
{
    m_nextPush = QDateTime::currentDateTime().addSecs(after.count() * 60);
    m_timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(after));
    showState();
}

// A missing host outranks the other states, and a running push outranks paused, so a push started
// by hand during a pause still shows as under way. The button names what the next click does, not
// the present state.
void SendMailWindow::showState()
{
    const bool configured = settings().isConfigured();
    if (!configured)
        m_state->setText(u"未设置邮件服务器，推送关闭（设置…）"_s);
    else if (m_running)
        m_state->setText(u"正在推送…"_s);
    else
        m_state->setText(m_paused ? u"已暂停"_s : u"运行中"_s);
    m_next->setText(m_paused || !configured ? QString()
                                            : u"下次推送：%1"_s.arg(m_nextPush.toString(u"HH:mm:ss"_s)));
    m_pause->setText(m_paused ? u"继续"_s : u"暂停"_s);
}

// m_paused is set first because schedule shows the state at once. Pausing stops the timer but not
// a push under way. Resuming pushes at once; if a push is still running, no timer is started here,
// since showPushed will find m_paused false and arm it.
void SendMailWindow::setPaused(bool paused)
{
    m_paused = paused;
    if (paused)
        m_timer->stop();
    else if (!m_running)
        schedule(std::chrono::minutes(0));
    showState();
}

// Serves both the timer and the button, which works during a pause too. A call while a push is
// running is dropped, not queued. Stopping the timer cancels the planned push that a manual one
// replaces.
void SendMailWindow::pushNow()
{
    if (m_running)
        return;
    m_timer->stop();
    m_running = true;
    showState();
    // This body runs on the pool's thread, so it uses just m_configDir and m_protector, which keep
    // their values from the constructor, and hands the result over by signal. The destructor's
    // wait keeps the window alive until it ends.
    m_push.start([this] {
        const PushReport report = runMailPush(m_configDir, m_protector);
        emit pushFinished(report);
    });
}

void SendMailWindow::showPushed(const PushReport &report)
{
    // Cleared before schedule is called, whose showState would otherwise still report a push under
    // way.
    m_running = false;
    m_log->insertItem(0, report.describe());
    // takeItem gives up ownership, so the item is deleted here. The newest line is at row 0: when
    // the 201st comes in, row 200 goes.
    while (m_log->count() > kLogLength)
        delete m_log->takeItem(m_log->count() - 1);
    // When the push is off or the database failed, the last known count stays on display.
    if (report.outcome != PushReport::Outcome::Off && report.outcome != PushReport::Outcome::DatabaseFailed)
        m_pending->setText(u"待发预警：%1 条"_s.arg(report.pending));
    // A failed push that lists no recipients leaves the previous results in the table, while Done
    // with an empty list clears it.
    if (!report.recipients.isEmpty() || report.outcome == PushReport::Outcome::Done) {
        m_recipients->setRowCount(int(report.recipients.size()));
        for (int row = 0; row < report.recipients.size(); ++row) {
            const RecipientReport &recipient = report.recipients.at(row);
            // Sent with 0 rows means nothing was due for this recipient. Not sent and without a
            // reason means it was not tried because the server failed.
            const QString result = recipient.sent
                ? (recipient.rows ? u"已发送 %1 条（%2 封）"_s.arg(recipient.rows).arg(recipient.mails) : u"无新预警"_s)
                : u"未发送：%1"_s.arg(recipient.reason.isEmpty() ? u"服务器不可用，稍后重试"_s : recipient.reason);
            m_recipients->setItem(row, 0, new QTableWidgetItem(recipient.name));
            m_recipients->setItem(row, 1, new QTableWidgetItem(recipient.mail));
            m_recipients->setItem(row, 2, new QTableWidgetItem(report.at.toString(u"HH:mm "_s) + result));
        }
    }
    if (m_tray && report.mails > 0)
        m_tray->showMessage(u"邮件实时PUSH"_s, u"已发送 %1 封，预警 %2 条"_s.arg(report.mails).arg(report.rows));
    // Just these two outcomes lead to a retry pause; Off and RecipientsRefused reset the count and
    // keep the normal interval, as Done does. The count is raised before retryPause uses it, so
    // the first failure waits 1 minute and a second in a row 2 minutes.
    const bool failed = report.outcome == PushReport::Outcome::ServerFailed
        || report.outcome == PushReport::Outcome::DatabaseFailed;
    m_failures = failed ? m_failures + 1 : 0;
    if (failed)
        qCWarning(lcMail) << "push failed, next try in" << retryPause(m_failures).count() << "min:" << report.reason;
    if (!m_paused)
        schedule(failed ? retryPause(m_failures) : std::chrono::minutes(settings().intervalMinutes));
    // Needed during a pause, when schedule, which also refreshes the display, is not called.
    showState();
}

void SendMailWindow::editSettings()
{
    const QString path = m_configDir.configFile(u"mailpush.xml");
    MailPushSettingsDialog dialog(settings(), m_prompts, this);
    if (m_prompts.runModal(dialog) != QDialog::Accepted)
        return;
    QString reason;
    if (!writeMailPushSettings(path, dialog.settings(), m_protector, &reason)) {
        m_prompts.information(this, u"保存配置文件失败：%1"_s.arg(reason));
        return;
    }
    // New settings may cure the failure, so the retry count starts over and a push is tried at
    // once. If one is running, no timer is set here: showPushed does it and reads the new interval
    // then.
    m_failures = 0;
    if (!m_paused && !m_running)
        schedule(std::chrono::minutes(0));
    showState();
}

} // namespace tarvic
