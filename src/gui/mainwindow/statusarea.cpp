/*
 * Builds the bottom band of the window and keeps its fields current. The owner calls start() for
 * the bar ranges and layout() with the window's size, then pushes each state in; the buttons only
 * emit signals. The database field is put together from two sources, the last check and the title
 * index's progress, which are stored separately so that either can change without losing the
 * other.
 */
#include "statusarea.h"

#include "core/config/appsettings.h"
#include "gui/common/guilog.h"
#include "core/store/titleindex.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

QLineEdit *statusField(QWidget *parent, const QString &id)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(id);
    field->setReadOnly(true);
    // Without focus the field is skipped by the Tab key and shows no cursor.
    field->setFocusPolicy(Qt::NoFocus);
    return field;
}

QLabel *label(QWidget *parent, const QString &id, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(id);
    return l;
}

// One step further, from the start again after the end.
void step(QProgressBar *bar)
{
    // With the heartbeat's range of 0 to 30, a bar at 29 goes to 30, and at 30 the next value 31
    // is past the end, so it returns to 0.
    const int next = bar->value() + 1;
    bar->setValue(next > bar->maximum() ? bar->minimum() : next);
}

} // namespace

StatusArea::StatusArea(QWidget *parent) : QObject(parent)
{
    m_runGroup = new QGroupBox(u"快速操作"_s, parent);
    m_runGroup->setObjectName(u"1057"_s);
    m_startButton = new QPushButton(u"开始周期运行"_s, parent);
    m_startButton->setObjectName(u"1003"_s);
    // Within a dialog an auto-default button can be pressed by Enter; a run must start or stop
    // only on purpose.
    m_startButton->setAutoDefault(false);
    m_stopButton = new QPushButton(u"结束周期运行"_s, parent);
    m_stopButton->setObjectName(u"1001"_s);
    m_stopButton->setAutoDefault(false);
    connect(m_startButton, &QPushButton::clicked, this, &StatusArea::startRequested);
    connect(m_stopButton, &QPushButton::clicked, this, &StatusArea::stopRequested);

    m_statusGroup = new QGroupBox(u"状态"_s, parent);
    m_statusGroup->setObjectName(u"1056"_s);
    m_pageCountLabel = label(parent, u"1064"_s, u"监控总数："_s);
    m_pageCount = statusField(parent, u"1030"_s);
    m_liveLabel = label(parent, u"1065"_s, u"立即显示："_s);
    m_live = statusField(parent, u"1029"_s);
    m_lastRunLabel = label(parent, u"1066"_s, u"最近运行："_s);
    m_lastRun = statusField(parent, u"1028"_s);
    m_lastRun->setText(u"初始化运行.."_s);
    m_databaseLabel = label(parent, u"1067"_s, u"数据库："_s);
    m_databaseState = statusField(parent, u"1008"_s);
    m_crawlProgress = new QProgressBar(parent);
    m_crawlProgress->setObjectName(u"1009"_s);
    m_crawlProgress->setTextVisible(false);
    m_heartbeat = new QProgressBar(parent);
    m_heartbeat->setObjectName(u"1010"_s);
    m_heartbeat->setTextVisible(false);
    m_heartbeat->hide();
}

void StatusArea::start()
{
    m_crawlProgress->setRange(0, 100);
    m_crawlProgress->setValue(0);
    m_heartbeat->setRange(0, 30);
    m_heartbeat->setValue(0);
}

void StatusArea::layout(int width, int bottom)
{
    const int left = 6;
    const int leftWidth = 240;
    // Everything is placed upwards from the bottom edge, so the band keeps its height and follows
    // the window down.
    const int B = bottom;
    m_runGroup->setGeometry(left, B - 68, leftWidth, 62);
    m_startButton->setGeometry(left + 10, B - 50, 106, 32);
    m_stopButton->setGeometry(left + 124, B - 50, 106, 32);

    // Only this frame grows with the window: at a width of 1000 it is 745 wide and ends 5 pixels
    // before the right edge. The fields inside keep fixed places.
    m_statusGroup->setGeometry(250, B - 68, width - 255, 62);
    m_pageCountLabel->setGeometry(262, B - 54, 68, 20);
    m_pageCount->setGeometry(330, B - 54, 56, 20);
    m_lastRunLabel->setGeometry(398, B - 54, 68, 20);
    m_lastRun->setGeometry(466, B - 54, 170, 20);
    m_liveLabel->setGeometry(262, B - 32, 68, 20);
    m_live->setGeometry(330, B - 32, 56, 20);
    m_databaseLabel->setGeometry(398, B - 32, 68, 20);
    m_databaseState->setGeometry(466, B - 32, 170, 20);
    // This place overlaps the crawl bar's, which does not show because the constructor hides the
    // heartbeat.
    m_heartbeat->setGeometry(648, B - 52, 110, 14);
    m_crawlProgress->setGeometry(648, B - 46, 110, 22);
}

void StatusArea::setRunning(bool running)
{
    // Exactly one of the two buttons is enabled at a time.
    m_startButton->setEnabled(!running);
    m_stopButton->setEnabled(running);
}

void StatusArea::showSwitches(const CrawlSwitches &switches)
{
    m_live->setText(switches.showResult ? u"是"_s : u"否"_s);
}

void StatusArea::showPageCount(int pages)
{
    m_pageCount->setText(QString::number(pages));
}

void StatusArea::showLastRun(const QString &text)
{
    m_lastRun->setText(text);
}

void StatusArea::stepProgress()
{
    step(m_crawlProgress);
}

void StatusArea::stepHeartbeat()
{
    step(m_heartbeat);
}

void StatusArea::showRowsLost(const QString &reason)
{
    qCWarning(lcGui) << "a crawl job lost rows:" << reason;
    m_databaseState->setText(u"连接失败"_s);
    m_databaseState->setToolTip(u"数据库写入失败："_s + reason);
}

void StatusArea::showDatabaseCheck(bool ok, const QString &reason)
{
    // The result is stored as well as shown, because a later index report writes the field again
    // from it.
    m_databaseOk = ok;
    m_databaseChecked = true;
    showDatabaseText();
    m_databaseState->setToolTip(reason);
}

std::function<void(const TitleIndexProgress &)> StatusArea::titleIndexReports()
{
    return [this](const TitleIndexProgress &progress) {
        // The report arrives on the builder's thread, where widgets must not be touched. The
        // queued call copies the progress, since the reference may no longer be valid when the
        // window's thread runs it.
        QMetaObject::invokeMethod(
            this, [this, progress] { showTitleIndexProgress(progress); }, Qt::QueuedConnection);
    };
}

void StatusArea::showTitleIndexProgress(const TitleIndexProgress &progress)
{
    if (progress.complete) {
        m_titleIndexNote.clear();
        m_databaseState->setToolTip({});
    } else {
        // Whole percent, rounded down: 199 of 200 gives 99, so 100 is not shown early. A total of
        // 0 gives 0 instead of a division by zero.
        const qint64 percent = progress.total > 0 ? progress.done * 100 / progress.total : 0;
        m_titleIndexNote = u" 索引%1%"_s.arg(percent);
        m_databaseState->setToolTip(
            u"正在为已有的 %1 条记录建立标题索引（已完成 %2 条）；完成前按关键词搜索逐条查找，结果相同，只是较慢。"_s
                .arg(progress.total)
                .arg(progress.done));
    }
    showDatabaseText();
}

void StatusArea::showDatabaseText()
{
    // Before the first check there is no state to show. The index note is kept in its member and
    // appears together with the first check's result.
    if (!m_databaseChecked)
        return;
    m_databaseState->setText((m_databaseOk ? u"连接正常"_s : u"连接失败"_s) + m_titleIndexNote);
}

} // namespace tarvic
