#include "updatewindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::update {

UpdateWindow::UpdateWindow(QString programVersion, QString programPath, QString sourceDir,
                           std::shared_ptr<PackageManager> packages, QWidget *parent)
    : QWidget(parent), m_programVersion(std::move(programVersion)), m_programPath(std::move(programPath)),
      m_sourceDir(std::move(sourceDir)), m_packages(std::move(packages))
{
    setWindowTitle(u"在线升级"_s);
    auto *layout = new QVBoxLayout(this);
    m_version = new QLabel(u"当前版本：%1"_s.arg(m_programVersion), this);
    m_version->setObjectName(u"version"_s);
    m_status = new QLabel(u"正在询问软件包管理器……"_s, this);
    m_status->setObjectName(u"status"_s);
    m_status->setWordWrap(true);
    m_command = new QLabel(this);
    m_command->setObjectName(u"command"_s);
    m_command->setWordWrap(true);
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
    layout->addWidget(m_command);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(480, 200);
}

void UpdateWindow::startCheck()
{
    // apt-cache may take a while on a large package list; the window stays responsive.
    m_checking = true;
    auto *worker = QThread::create([this] {
        const Decision decision = check(m_programVersion, m_programPath, m_sourceDir, *m_packages);
        QMetaObject::invokeMethod(this, [this, decision] { showDecision(decision); }, Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void UpdateWindow::showDecision(const Decision &decision)
{
    m_checking = false;
    if (!decision.installed.isEmpty())
        m_version->setText(u"当前版本：%1（软件包 %2）"_s.arg(m_programVersion, decision.installed));
    m_status->setText(decision.message);
    if (decision.state == State::UpdateAvailable || decision.state == State::UpToDate)
        m_command->setText(u"也可以在终端中执行：%1"_s.arg(manualUpgradeCommand()));
    const bool prompt = !QStandardPaths::findExecutable(u"pkexec"_s).isEmpty();
    m_upgrade->setEnabled(decision.state == State::UpdateAvailable && prompt);
    if (decision.state == State::UpdateAvailable && !prompt)
        m_status->setText(decision.message + u"系统没有授权程序 pkexec，请在终端中执行下面的命令。"_s);
    emit checked();
}

void UpdateWindow::upgrade()
{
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
        process->deleteLater();
    });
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
    if (m_upgrading) {
        m_status->setText(u"升级正在进行，请等它结束后再关闭窗口。"_s);
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace tarvic::update
