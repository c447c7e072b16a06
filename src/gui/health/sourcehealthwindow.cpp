/*
 * Shows report rows that others read. Rows handed to showReport go into a model, a filter proxy
 * sorts and narrows them, and the table, the selection and the export all work on what the proxy
 * lets through. Retry and refresh only call the functions in m_actions; whoever supplied them
 * answers through showReport and setRetrying, and both of these rewrite the one summary line. The
 * stall days are kept in the rules file, which is read again at each use, so no copy here can go
 * stale.
 */
#include "sourcehealthwindow.h"

#include "gui/common/filechooser.h"
#include "healthreportmodel.h"
#include "gui/mainwindow/userprompts.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

struct FilterEntry {
    QString text;
    HealthFilterModel::Filter filter;
    // All and Flagged carry Normal here too, so the state alone does not tell the last entry from
    // them; filter and state are passed on together.
    HealthState state;
};

// An entry's position is also its index in the combo box: the constructor fills the box from this
// list and selectFilter looks the index up in it, so index 3 is NoLinks in both. Inserting an
// entry shifts the numbers that callers of selectFilter pass.
const QList<FilterEntry> &filterEntries()
{
    static const QList<FilterEntry> entries = {
        {u"全部"_s, HealthFilterModel::Filter::All, HealthState::Normal},
        {u"异常"_s, HealthFilterModel::Filter::Flagged, HealthState::Normal},
        {healthStateText(HealthState::Failing), HealthFilterModel::Filter::OneState, HealthState::Failing},
        {healthStateText(HealthState::NoLinks), HealthFilterModel::Filter::OneState, HealthState::NoLinks},
        {healthStateText(HealthState::Stalled), HealthFilterModel::Filter::OneState, HealthState::Stalled},
        {healthStateText(HealthState::NeverRun), HealthFilterModel::Filter::OneState, HealthState::NeverRun},
        {healthStateText(HealthState::Normal), HealthFilterModel::Filter::OneState, HealthState::Normal},
    };
    return entries;
}

} // namespace

SourceHealthWindow::SourceHealthWindow(Actions actions, QWidget *parent)
    : QDialog(parent), m_actions(std::move(actions))
{
    setObjectName(u"sourceHealth"_s);
    setWindowTitle(u"源健康"_s);
    // Closing only hides the window, so its rows, filter and selection are still there when it is
    // shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_model = new HealthReportModel(this);
    m_filter = new HealthFilterModel(this);
    m_filter->setSourceModel(m_model);

    m_filterList = new QComboBox(this);
    m_filterList->setObjectName(u"healthFilter"_s);
    // Filled before the signal is connected: the first item added moves the current index from -1
    // to 0, which would otherwise run selectFilter in the middle of the constructor.
    for (const FilterEntry &entry : filterEntries())
        m_filterList->addItem(entry.text);
    connect(m_filterList, &QComboBox::currentIndexChanged, this, [this](int index) { selectFilter(index); });

    m_table = new QTableView(this);
    m_table->setObjectName(u"healthTable"_s);
    m_table->setModel(m_filter);
    m_table->setSortingEnabled(true);
    // Enabling sorting sorts at once by the header's current section, so the wanted column is
    // chosen after it.
    m_table->sortByColumn(HealthReportModel::State, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // The view does not take ownership of a column's delegate; the table as its parent does.
    m_table->setItemDelegateForColumn(HealthReportModel::Links, new SparklineDelegate(m_table));
    m_table->horizontalHeader()->setStretchLastSection(true);
    // One width for each column, in column order. The loop runs to ColumnCount, so a column added
    // to the model needs a width here as well, or the read goes past the array.
    const int widths[] = {130, 60, 260, 150, 120, 60, 64, 220};
    for (int column = 0; column < HealthReportModel::ColumnCount; ++column)
        m_table->setColumnWidth(column, widths[column]);

    m_summary = new QLabel(this);
    m_summary->setObjectName(u"healthSummary"_s);
    m_retryButton = new QPushButton(u"立即重试"_s, this);
    m_retryButton->setObjectName(u"healthRetry"_s);
    m_retryButton->setEnabled(false);
    // Push buttons in a QDialog are auto-default, so Enter typed in the stall-days box would also
    // click one of them. That is why it is switched off for every button of this window.
    m_retryButton->setAutoDefault(false);
    connect(m_retryButton, &QPushButton::clicked, this, &SourceHealthWindow::retrySelected);
    m_exportButton = new QPushButton(u"导出CSV"_s, this);
    m_exportButton->setObjectName(u"healthExport"_s);
    m_exportButton->setEnabled(m_actions.files != nullptr);
    m_exportButton->setAutoDefault(false);
    connect(m_exportButton, &QPushButton::clicked, this, [this] { (void)exportCsv(); });
    auto *refreshButton = new QPushButton(u"刷新"_s, this);
    refreshButton->setObjectName(u"healthRefresh"_s);
    refreshButton->setAutoDefault(false);
    connect(refreshButton, &QPushButton::clicked, this, [this] {
        if (m_actions.refresh)
            m_actions.refresh();
    });
    auto *closeButton = new QPushButton(u"关闭"_s, this);
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    // The selection model comes into being with setModel, so this connection has to follow it.
    // retrySelected tests the same two conditions again, since it can be called without the
    // button.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_retryButton->setEnabled(m_actions.retry && !selectedNames().isEmpty()); });

    m_stallDays = new QSpinBox(this);
    m_stallDays->setObjectName(u"healthStallDays"_s);
    m_stallDays->setRange(1, 365);
    m_stallDays->setSuffix(u"天"_s);
    // The range is set first because setValue clamps to it: 400 from the rules would be shown as
    // 365.
    m_stallDays->setValue(readHealthRules(m_actions.globalFile).stallDays);
    m_stallDays->setToolTip(u"一个监控页多少天没有新记录即为停滞"_s);
    // editingFinished also comes when the box merely loses the focus. Comparing with the stored
    // value keeps that from writing the file and reading the report for nothing.
    connect(m_stallDays, &QSpinBox::editingFinished, this, [this] {
        if (m_stallDays->value() != readHealthRules(m_actions.globalFile).stallDays)
            (void)setStallDays(m_stallDays->value());
    });

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"状态："_s, this));
    top->addWidget(m_filterList);
    top->addWidget(m_summary, 1);
    top->addWidget(new QLabel(u"停滞天数："_s, this));
    top->addWidget(m_stallDays);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_retryButton);
    buttons->addWidget(m_exportButton);
    buttons->addWidget(refreshButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(1100, 520);
}

// A failed reading leaves the old rows and the selection as they are; only the summary changes, to
// the reason.
void SourceHealthWindow::showReport(const QList<HealthReportRow> &rows, const QString &failure)
{
    m_failure = failure;
    if (failure.isEmpty()) {
        // Taken before the rows are replaced, and as names because a new reading can move a page:
        // one selected in row 2 that now sorts into row 5 is selected again in row 5. A page the
        // filter now hides is not selected again.
        const QStringList selected = selectedNames();
        m_model->setRows(rows);
        // The operator's selection outlives the refresh.
        for (int row = 0; row < m_filter->rowCount(); ++row) {
            const QModelIndex index = m_filter->index(row, HealthReportModel::Name);
            // Rows widens the selection to all columns. selectedRows returns only fully selected
            // rows, so with the name cell alone selectedNames would miss the page.
            if (selected.contains(index.data().toString()))
                m_table->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    updateSummary();
}

void SourceHealthWindow::setRetrying(int pages)
{
    m_retrying = pages;
    updateSummary();
}

// The counts cover all rows of the model, whatever the filter shows. With 40 pages, 3 flagged and
// 2 being retried the line reads 共40个监控页，3个异常；正在重试2个监控页..
void SourceHealthWindow::updateSummary()
{
    QString text;
    if (!m_failure.isEmpty())
        text = u"无法读取源健康：%1"_s.arg(m_failure);
    else
        text = u"共%1个监控页，%2个异常"_s.arg(m_model->rows().size()).arg(countFlagged(m_model->rows()));
    if (m_retrying > 0)
        text += u"；正在重试%1个监控页.."_s.arg(m_retrying);
    m_summary->setText(text);
}

void SourceHealthWindow::selectFilter(int entry)
{
    // A combo box without a current item reports -1, which is ignored like an index past the end.
    if (entry < 0 || entry >= filterEntries().size())
        return;
    if (m_filterList->currentIndex() != entry)
        m_filterList->setCurrentIndex(entry); // comes back here through the signal
    const FilterEntry &chosen = filterEntries().at(entry);
    m_filter->showOnly(chosen.filter, chosen.state);
}

QStringList SourceHealthWindow::selectedNames() const
{
    QStringList names;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows(HealthReportModel::Name))
        names.append(index.data().toString());
    return names;
}

void SourceHealthWindow::retrySelected()
{
    const QStringList names = selectedNames();
    if (names.isEmpty() || !m_actions.retry)
        return;
    m_actions.retry(names);
}

QList<HealthReportRow> SourceHealthWindow::shownRows() const
{
    QList<HealthReportRow> rows;
    // Rows are walked in the proxy's order and mapped back: if sorting puts source row 7 first,
    // proxy row 0 fetches rows().at(7).
    for (int row = 0; row < m_filter->rowCount(); ++row)
        rows.append(m_model->rows().at(m_filter->mapToSource(m_filter->index(row, 0)).row()));
    return rows;
}

bool SourceHealthWindow::setStallDays(int days)
{
    // The whole set of rules is read again and only the days are changed, so the other rules keep
    // what the file holds.
    HealthRules rules = readHealthRules(m_actions.globalFile);
    rules.stallDays = days;
    const bool saved = writeHealthRules(m_actions.globalFile, rules);
    if (!saved) {
        if (m_actions.prompts)
            m_actions.prompts->information(this, u"保存配置文件失败，请重试！"_s);
        m_stallDays->setValue(readHealthRules(m_actions.globalFile).stallDays);
        return false;
    }
    // Needed when the caller is not the spin box. setValue does not emit editingFinished, so this
    // does not start another save.
    m_stallDays->setValue(days);
    if (m_actions.refresh)
        m_actions.refresh();
    return true;
}

bool SourceHealthWindow::exportCsv()
{
    if (!m_actions.files)
        return false;
    FileRequest request;
    request.defaultName = u"源健康.csv"_s;
    request.defaultSuffix = u"csv"_s;
    request.filter = u"CSV(*.csv);;*.*"_s;
    request.startFolder = userDocumentsFolder();
    const QString path = m_actions.files->saveFileName(this, request);
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    const QByteArray bytes = healthCsv(shownRows());
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If opening or
    // writing fails, commit is not reached and a file already at that path keeps its content.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (m_actions.prompts)
        m_actions.prompts->information(this, u"保存失败!\n"_s + QDir::toNativeSeparators(path));
    return false;
}

} // namespace tarvic
