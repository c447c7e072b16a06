#pragma once

#include "core/config/configdir.h"
#include "core/health/healthreport.h"
#include "core/config/passwordprotector.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <optional>

class QPushButton;
class QWidget;

namespace tarvic {

class Station;
class CXTreeCtrl;
class FileChooser;
class SourceHealthWindow;
class UserPrompts;
struct CrawlReport;

// The desktop program's side of source health: reads the report beside the window at an
// interval and after retries, marks the monitor tree, shows the count of flagged pages in the
// status area (a click opens the report) and keeps the 源健康 window.
class SourceHealthMonitor : public QObject {
    Q_OBJECT

public:
    struct Parts {
        ConfigDir configDir;
        PasswordProtector protector;
        // Scans a page again on the operator's retry.
        Station &station;
        CXTreeCtrl *tree = nullptr;
        FileChooser *files = nullptr;
        UserPrompts *prompts = nullptr;
    };
    static constexpr int kRefreshMs = 15000;

    SourceHealthMonitor(Parts parts, QWidget *window);
    ~SourceHealthMonitor() override;

    // The status field, a flat button "源健康：…" on the parent given.
    QPushButton *statusButton(QWidget *parent);
    // The first reading at once, then one every kRefreshMs.
    void start();
    // Reads the report again beside the window (a reading asked for while one runs follows it).
    void refresh();
    void openReport();
    // Fetches the pages again now (the scan of a page, as 预览当前 does); the report follows.
    void retry(const QStringList &names);

    const QList<HealthReportRow> &rows() const { return m_rows; }
    SourceHealthWindow *reportWindow() const;

signals:
    // After each reading has been shown.
    void refreshed();

private:
    void showReading(std::optional<QList<HealthReportRow>> rows, const QString &failure);
    void scanEnded(const QString &name);

    Parts m_parts;
    QWidget *m_parentWindow;
    QPointer<QPushButton> m_status;
    QPointer<SourceHealthWindow> m_window;
    QTimer m_timer;
    QList<HealthReportRow> m_rows;
    bool m_reading = false;
    bool m_readAgain = false;
    QSet<QString> m_retrying;
};

} // namespace tarvic
