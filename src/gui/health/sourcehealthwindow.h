#pragma once

#include "core/health/healthreport.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace tarvic {

class FileChooser;
class HealthFilterModel;
class HealthReportModel;
class UserPrompts;

// 源健康: every monitored page with its state, reason, last success, links of the last passes
// and new rows; sortable, filtered by state, with a retry of the selected pages and an export.
class SourceHealthWindow : public QDialog {
    Q_OBJECT

public:
    struct Actions {
        // Fetches these pages again now; the window is told the new report when they are done.
        std::function<void(const QStringList &names)> retry;
        std::function<void()> refresh;
        FileChooser *files = nullptr; // null: no export
        UserPrompts *prompts = nullptr;
        QString globalFile; // where the stall days are kept
    };

    explicit SourceHealthWindow(Actions actions, QWidget *parent = nullptr);

    // The report read last; an empty reason means it was read.
    void showReport(const QList<HealthReportRow> &rows, const QString &failure = {});
    // Pages being retried; 0 when none.
    void setRetrying(int pages);

    // The filter list's entries, in order: 全部, 异常 (the flagged), then the five states.
    void selectFilter(int entry);
    QStringList selectedNames() const;
    void retrySelected();
    // Writes the rows shown (in their order) to the chosen file. False when nothing was written.
    bool exportCsv();
    // Stores the days without a new row after which a page is 停滞 (a failure is reported) and
    // reads the report again.
    bool setStallDays(int days);

    HealthReportModel *model() const { return m_model; }
    HealthFilterModel *filterModel() const { return m_filter; }
    QTableView *table() const { return m_table; }

private:
    QList<HealthReportRow> shownRows() const;
    void updateSummary();

    Actions m_actions;
    HealthReportModel *m_model = nullptr;
    HealthFilterModel *m_filter = nullptr;
    QTableView *m_table = nullptr;
    QComboBox *m_filterList = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_retryButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QSpinBox *m_stallDays = nullptr;
    QString m_failure;
    int m_retrying = 0;
};

} // namespace tarvic
