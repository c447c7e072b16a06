#pragma once

#include <QThreadPool>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvic::repost {

// The small window of a repost: what is being done, how far, and at the end the result. The work
// runs on a thread of its own; closing the window ends the program with the repost's exit code.
class RepostWindow : public QWidget {
    Q_OBJECT
public:
    explicit RepostWindow(QString programDir, QWidget *parent = nullptr);

    void start();
    // -1 while the repost runs.
    int exitCode() const { return m_exitCode; }

signals:
    void finished(int exitCode);

private:
    void showStep(const QString &step, int percent);
    void showResult(int exitCode, const QString &message);

    QString m_programDir;
    QLabel *m_step = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_result = nullptr;
    QPushButton *m_close = nullptr;
    int m_exitCode = -1;
    // The job's one thread. Declared last, so the window waits for a job still running before
    // anything the job reports to goes away.
    QThreadPool m_job;
};

} // namespace tarvic::repost
