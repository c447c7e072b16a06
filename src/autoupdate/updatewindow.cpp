/*
 * Shows the result of an update check and runs the upgrade on request, without blocking the GUI
 * thread. startCheck() runs check() on the pool's thread and posts the Decision back to the GUI
 * thread, where showDecision() fills the labels and decides whether the upgrade button is enabled.
 * upgrade() then starts pkexec as a child process whose signals report the end. m_checking and
 * m_upgrading are touched on the GUI thread only and need no lock.
 */
#include "updatewindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::update {

UpdateWindow::UpdateWindow(QString programVersion, QString programPath, QString sourceDir,
                           std::shared_ptr<PackageManager> packages, QWidget *parent)
    : QWidget(parent), m_programVersion(std::move(programVersion)), m_programPath(std::move(programPath)),
      m_sourceDir(std::move(sourceDir)), m_packages(std::move(packages))
{
    setWindowTitle(u"在线升级"_s);
    // One thread at most: a second startCheck() would queue behind the first and not run beside
    // it.
    m_check.setMaxThreadCount(1);
    auto *layout = new QVBoxLayout(this);
    m_version = new QLabel(u"当前版本：%1"_s.arg(m_programVersion), this);
    m_version->setObjectName(u"version"_s);
    m_status = new QLabel(u"正在询问软件包管理器……"_s, this);
    m_status->setObjectName(u"status"_s);
    m_status->setWordWrap(true);
    m_commandCaption = new QLabel(u"也可以在终端中执行："_s, this);
    m_commandCaption->setVisible(false);
    m_command = new QLineEdit(this);
    m_command->setObjectName(u"command"_s);
    m_command->setReadOnly(true);
    m_command->setVisible(false);
    m_upgrade = new QPushButton(u"升级"_s, this);
    m_upgrade->setObjectName(u"upgrade"_s);
    m_upgrade->setEnabled(false);
    auto *close = new QPushButton(u"关闭"_s, this);
    connect(m_upgrade, &QPushButton::clicked, this, &UpdateWindow::upgrade);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_upgrade);
    buttons->addWidget(close);
    layout->addWidget(m_version);
    layout->addWidget(m_status);
    layout->addWidget(m_commandCaption);
    layout->addWidget(m_command);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(540, 220);
}

void UpdateWindow::startCheck()
{
    // apt-cache may take a while on a large package list; the window stays responsive.
    m_checking = true;
    m_check.start([this] {
        // Runs on the pool's thread. The members read here are set in the constructor and not
        // changed afterwards.
        const Decision decision = check(m_programVersion, m_programPath, m_sourceDir, *m_packages);
        // Widgets may be touched on the GUI thread only, so the result goes there as an event with
        // its own copy of the decision. With the window as context, the event is dropped if the
        // window goes first.
        QMetaObject::invokeMethod(this, [this, decision] { showDecision(decision); }, Qt::QueuedConnection);
    });
}

void UpdateWindow::showDecision(const Decision &decision)
{
    m_checking = false;
    if (!decision.installed.isEmpty())
        m_version->setText(u"当前版本：%1（软件包 %2）"_s.arg(m_programVersion, decision.installed));
    m_status->setText(decision.message);
    // Shown when up to date as well: that answer rests on the package lists last fetched, and this
    // command fetches them anew first.
    if (decision.state == State::UpdateAvailable || decision.state == State::UpToDate) {
        m_command->setText(manualUpgradeCommand());
        m_command->setCursorPosition(0);
        m_commandCaption->setVisible(true);
        m_command->setVisible(true);
    }
    // Without pkexec the button stays disabled and the operator is pointed to the command.
    const bool prompt = !QStandardPaths::findExecutable(u"pkexec"_s).isEmpty();
    m_upgrade->setEnabled(decision.state == State::UpdateAvailable && prompt);
    if (decision.state == State::UpdateAvailable && !prompt)
        m_status->setText(decision.message + u"系统没有授权程序 pkexec，请在终端中执行下面的命令。"_s);
    // Wrapped lines need their height: the window grows rather than squeezing them together.
    if (const int height = heightForWidth(width()); height > this->height())
        resize(width(), height);
    // Emitted last, so a receiver finds every widget in its final state.
    emit checked();
}

void UpdateWindow::upgrade()
{
    // Disabled at once, so a second click cannot start a second upgrade beside the first.
    m_upgrade->setEnabled(false);
    m_upgrading = true;
    m_status->setText(u"正在升级，请在系统的授权窗口中确认……"_s);
    auto *process = new QProcess(this);
    const QStringList command = authorisedUpgradeCommand();
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        m_upgrading = false;
        const QString output = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        if (status == QProcess::NormalExit && exitCode == 0)
            m_status->setText(u"升级完成。请关闭并重新启动监测站的程序。"_s);
        else
            m_status->setText(u"升级没有完成（%1）。%2"_s.arg(exitCode).arg(output.right(500)));
        // The process is the sender of the signal being handled, so it must not be deleted on the
        // spot.
        process->deleteLater();
    });
    // A program that fails to start never emits finished(). Without clearing m_upgrading here,
    // closeEvent() would refuse to close the window from then on. Other errors, such as a crash,
    // are followed by finished().
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            m_upgrading = false;
            m_status->setText(u"无法启动 pkexec：%1"_s.arg(process->errorString()));
        }
    });
    process->start(command.first(), command.mid(1));
}

void UpdateWindow::closeEvent(QCloseEvent *event)
{
    // The process is a child of the window, and a QProcess destroyed while its program runs kills
    // it, which would cut an upgrade short.
    if (m_upgrading) {
        m_status->setText(u"升级正在进行，请等它结束后再关闭窗口。"_s);
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace tarvic::update
