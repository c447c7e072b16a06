#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTimer;

namespace tarvic {

class ProcessControl;
class QuestionBox;

// How long the restart timer runs: from the console's start, and after Start.
struct RestartPeriods {
    int afterStartUp = 6000000; // 100 minutes
    int afterStart = 60000;     // one minute
};

// The watchdog console: a small tool window in the screen corner whose timer ends and starts
// the desktop program of this program folder again.
//
//   state    timer            Start     Stop
//   started  afterStartUp     enabled   enabled   (console start)
//   running  afterStart       disabled  enabled   (Start)
//   stopped  none             enabled   disabled  (Stop)
class WatchdogDlg : public QDialog {
    Q_OBJECT
public:
    enum class State { Started, Running, Stopped };

    static constexpr int restartTimerId = 1234;
    static const QString mainProgram;
    static const QString closeQuestion;

    WatchdogDlg(ProcessControl &processes, QuestionBox &questions, QString programFolder,
                RestartPeriods periods = {}, QWidget *parent = nullptr);

    State state() const { return m_state; }

public slots:
    // Ends every desktop program of this folder and starts it again.
    void restartMainProgram();
    void start();
    void stop();
    void showAbout();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape closes through the same question instead of leaving silently, which would end the
    // console and leave the desktop program without its watchdog.
    void reject() override;

private:
    void placeInCorner();

    ProcessControl &m_processes;
    QuestionBox &m_questions;
    QString m_programFolder;
    RestartPeriods m_periods;
    State m_state = State::Started;
    QPushButton *m_startButton;
    QPushButton *m_stopButton;
    QTimer *m_restartTimer;
};

} // namespace tarvic
