#include "sourcehealthmonitor.h"

#include "gui/common/besidewindow.h"
#include "core/station/station.h"
#include "gui/tree/cxtreectrl.h"
#include "gui/common/guilog.h"
#include "healthtreemarks.h"
#include "sourcehealthwindow.h"

#include <QPushButton>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

SourceHealthMonitor::SourceHealthMonitor(Parts parts, QWidget *window)
    : QObject(window), m_parts(std::move(parts)), m_parentWindow(window)
{
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &SourceHealthMonitor::refresh);
    connect(&m_parts.station, &Station::scanFinished, this,
            [this](const QString &name, const CrawlReport &) { scanEnded(name); });
    // A rebuilt or changed tree has lost its marks; the last reading puts them back.
    if (m_parts.tree)
        connect(m_parts.tree, &CXTreeCtrl::treeChanged, this, [this] { markTreeHealth(*m_parts.tree, m_rows); });
}

SourceHealthMonitor::~SourceHealthMonitor() = default;

SourceHealthWindow *SourceHealthMonitor::reportWindow() const
{
    return m_window;
}

QPushButton *SourceHealthMonitor::statusButton(QWidget *parent)
{
    if (!m_status) {
        m_status = new QPushButton(u"源健康：.."_s, parent);
        m_status->setObjectName(u"healthStatus"_s);
        m_status->setFlat(true);
        m_status->setAutoDefault(false);
        m_status->setToolTip(u"单击打开源健康报告"_s);
        connect(m_status, &QPushButton::clicked, this, &SourceHealthMonitor::openReport);
    }
    return m_status;
}

void SourceHealthMonitor::start()
{
    refresh();
    m_timer.start();
}

void SourceHealthMonitor::refresh()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    // The database may be a slow server: the window never waits for it.
    using Reading = std::pair<std::optional<QList<HealthReportRow>>, QString>;
    runBesideWindow(
        this,
        [configDir = m_parts.configDir, protector = m_parts.protector] {
            Reading reading;
            reading.first = readHealthReport(configDir, protector, QDateTime::currentDateTimeUtc(), &reading.second);
            return reading;
        },
        [this](Reading reading) { showReading(std::move(reading.first), reading.second); });
}

void SourceHealthMonitor::showReading(std::optional<QList<HealthReportRow>> rows, const QString &failure)
{
    m_reading = false;
    if (rows) {
        m_rows = std::move(*rows);
        if (m_parts.tree)
            markTreeHealth(*m_parts.tree, m_rows);
    } else {
        qCInfo(lcGui) << "source health not read:" << failure;
    }
    if (m_status) {
        const int flagged = countFlagged(m_rows);
        if (!rows)
            m_status->setText(u"源健康：未知"_s);
        else
            m_status->setText(flagged > 0 ? u"源健康：%1个异常"_s.arg(flagged) : u"源健康：正常"_s);
        m_status->setStyleSheet(rows && flagged > 0 ? u"color: #c62828; font-weight: bold;"_s : QString());
        m_status->setToolTip(rows ? u"单击打开源健康报告"_s : u"源健康无法读取：%1"_s.arg(failure));
    }
    if (m_window)
        m_window->showReport(m_rows, rows ? QString() : failure);
    emit refreshed();
    if (m_readAgain) {
        m_readAgain = false;
        refresh();
    }
}

void SourceHealthMonitor::openReport()
{
    if (!m_window) {
        SourceHealthWindow::Actions actions;
        actions.retry = [this](const QStringList &names) { retry(names); };
        actions.refresh = [this] { refresh(); };
        actions.files = m_parts.files;
        actions.prompts = m_parts.prompts;
        actions.globalFile = m_parts.configDir.globalFile();
        m_window = new SourceHealthWindow(std::move(actions), m_parentWindow);
        m_window->showReport(m_rows);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    refresh();
}

void SourceHealthMonitor::retry(const QStringList &names)
{
    for (const QString &name : names) {
        if (m_retrying.contains(name))
            continue;
        if (m_parts.station.scanPage(name))
            m_retrying.insert(name);
        else
            qCInfo(lcGui) << "retry of" << name << "not started: no such page in the task file";
    }
    if (m_window)
        m_window->setRetrying(int(m_retrying.size()));
}

void SourceHealthMonitor::scanEnded(const QString &name)
{
    // Scans of 预览当前 end here too: their pass is in the report as well.
    m_retrying.remove(name);
    if (m_window)
        m_window->setRetrying(int(m_retrying.size()));
    refresh();
}

} // namespace tarvic
