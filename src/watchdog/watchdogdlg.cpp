#include "watchdogdlg.h"

#include "aboutdlg.h"
#include "core/config/appsettings.h"
#include "core/config/configdir.h"
#include "core/platform/processcontrol.h"
#include "questionbox.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

const QString WatchdogDlg::mainProgram = u"TarvicYuqing.exe"_s;
const QString WatchdogDlg::closeQuestion = u"退出将关闭所有程序！真的要退出吗？"_s;

WatchdogDlg::WatchdogDlg(ProcessControl &processes, QuestionBox &questions, QString programFolder,
                         RestartPeriods periods, QWidget *parent)
    : QDialog(parent)
    , m_processes(processes)
    , m_questions(questions)
    , m_programFolder(std::move(programFolder))
    , m_periods(periods)
    , m_startButton(new QPushButton(u"开始运行"_s, this))
    , m_stopButton(new QPushButton(u"停止运行"_s, this))
    , m_restartTimer(new QTimer(this))
{
    setWindowTitle(u"Vorn控制台"_s);
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    // A tool window: small caption and no task-bar button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    QFont dialogFont = font();
    dialogFont.setFamilies({u"SimSun"_s, u"宋体"_s});
    dialogFont.setPointSize(9);
    setFont(dialogFont);

    m_startButton->setObjectName(u"1000"_s);
    m_stopButton->setObjectName(u"1003"_s);
    m_startButton->setAutoDefault(false);
    m_stopButton->setAutoDefault(false);
    connect(m_startButton, &QPushButton::clicked, this, &WatchdogDlg::start);
    connect(m_stopButton, &QPushButton::clicked, this, &WatchdogDlg::stop);
    // The console lives in the last 158 x 58 pixels of the screen, title bar included: the
    // buttons keep their size whatever the font, or the window would reach past the screen.
    m_startButton->setFixedSize(70, 24);
    m_stopButton->setFixedSize(70, 24);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(m_startButton);
    layout->addWidget(m_stopButton);
    setFixedSize(sizeHint());

    // The about entry: the window's context menu stands in for the system menu, which Qt does
    // not reach.
    auto *about = new QAction(u"关于 vorncontrol(&A)..."_s, this);
    about->setObjectName(u"16"_s);
    connect(about, &QAction::triggered, this, &WatchdogDlg::showAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    placeInCorner();

    m_restartTimer->setObjectName(QString::number(restartTimerId));
    connect(m_restartTimer, &QTimer::timeout, this, &WatchdogDlg::restartMainProgram);
    m_restartTimer->start(m_periods.afterStartUp);
}

void WatchdogDlg::placeInCorner()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    if (!available.isValid())
        return;
    move(available.x() + available.width() - 158, available.y() + available.height() - 58);
}

void WatchdogDlg::restartMainProgram()
{
    m_processes.endProgram(mainProgram);
    // A program that cannot be started is tried again at the next expiry.
    m_processes.startProgram(mainProgram);
}

void WatchdogDlg::start()
{
    m_startButton->setEnabled(false);
    m_stopButton->setEnabled(true);
    m_state = State::Running;
    m_restartTimer->start(m_periods.afterStart);
    // Missing file or element: nothing is created, the restart still goes ahead.
    switchAutoRunOn(ConfigDir(m_programFolder).autoRunFile());
    restartMainProgram();
}

void WatchdogDlg::stop()
{
    m_restartTimer->stop();
    m_stopButton->setEnabled(false);
    m_startButton->setEnabled(true);
    m_state = State::Stopped;
}

void WatchdogDlg::showAbout()
{
    AboutDlg about(this);
    about.exec();
}

void WatchdogDlg::closeEvent(QCloseEvent *event)
{
    if (!m_questions.askYesNo(this, closeQuestion)) {
        event->ignore();
        return;
    }
    event->accept();
    m_restartTimer->stop();
    done(QDialog::Rejected);
    m_processes.endProgram(mainProgram);
}

void WatchdogDlg::reject()
{
    close();
}

} // namespace tarvic
