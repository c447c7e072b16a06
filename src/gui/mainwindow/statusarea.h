#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tarvic {

struct CrawlSwitches;
struct TitleIndexProgress;

// The bottom band of the window: the run buttons (快速操作) and the status fields (状态) with the
// crawl progress and the heartbeat. It shows what it is told and asks for a run by its signals.
class StatusArea : public QObject {
    Q_OBJECT

public:
    // The widgets are children of parent; their places follow its size (layout).
    explicit StatusArea(QWidget *parent);

    // The bars' ranges, once the window starts.
    void start();
    void layout(int width, int bottom);

    void setRunning(bool running);
    void showSwitches(const CrawlSwitches &switches);
    void showPageCount(int pages);
    void showLastRun(const QString &text);
    void stepProgress();
    void stepHeartbeat();
    // Rows were lost: said until a later check finds the database answering again.
    void showRowsLost(const QString &reason);
    // The last reason stays in the tooltip until a check without one.
    void showDatabaseCheck(bool ok, const QString &reason);
    // While the index of an older database is being built, its progress follows the state.
    void showTitleIndexProgress(const TitleIndexProgress &progress);
    // The same for reports from the builder's thread, which must end before the status area:
    // each is shown on the window's thread, and one still queued at the end is dropped.
    std::function<void(const TitleIndexProgress &)> titleIndexReports();

signals:
    void startRequested();
    void stopRequested();

private:
    // 1008: the state of the last check and the title index's note.
    void showDatabaseText();

    bool m_databaseOk = false;
    bool m_databaseChecked = false;
    QString m_titleIndexNote;

    QGroupBox *m_runGroup = nullptr; // 1057
    QPushButton *m_startButton = nullptr; // 1003
    QPushButton *m_stopButton = nullptr; // 1001
    QGroupBox *m_statusGroup = nullptr; // 1056
    QLabel *m_pageCountLabel = nullptr; // 1064
    QLineEdit *m_pageCount = nullptr; // 1030
    QLabel *m_liveLabel = nullptr; // 1065
    QLineEdit *m_live = nullptr; // 1029
    QLabel *m_lastRunLabel = nullptr; // 1066
    QLineEdit *m_lastRun = nullptr; // 1028
    QLabel *m_databaseLabel = nullptr; // 1067
    QLineEdit *m_databaseState = nullptr; // 1008
    QProgressBar *m_crawlProgress = nullptr; // 1009
    QProgressBar *m_heartbeat = nullptr; // 1010
};

} // namespace tarvic
