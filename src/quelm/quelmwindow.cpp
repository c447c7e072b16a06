/*
 * The search window of Quelm: it turns the fields into an ArticleSearch, shows the rows through a
 * ResultModel and offers commands on the selected ones. startSearch gives the search to the model,
 * for alert searches only after the store has confirmed its marks. Slow work leaves the window's
 * thread in two ways: short database jobs go through SearchBackend, while text extraction and
 * export run in m_jobs. Their answers come back to the window's thread, where the widgets are
 * updated. The flags m_extractingText and m_exporting allow one extraction and one export at a
 * time.
 */
#include "quelmwindow.h"

#include "gui/results/articlecommands.h"
#include "core/companions/articletextextraction.h"
#include "gui/results/browseropener.h"
#include "gui/common/besidewindow.h"
#include "gui/common/filechooser.h"
#include "core/alerts/keywordlistwatch.h"
#include "resultexport.h"
#include "resultmodel.h"
#include "searchbackend.h"
#include "core/config/taskfile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// Appends the path of each category and page, parents before their children: a page 财经 in the
// category 政务 gives "政务", then "政务/财经". An item that is neither is left out together with
// everything below it.
void addPaths(const std::vector<TaskTreeItem> &items, const QString &prefix, QStringList &paths)
{
    for (const TaskTreeItem &item : items) {
        if (!item.node.isCategory() && !item.node.isPage())
            continue;
        const QString path = prefix.isEmpty() ? item.node.name : prefix + u'/' + item.node.name;
        paths.append(path);
        addPaths(item.children, path, paths);
    }
}

} // namespace

QuelmWindow::QuelmWindow(SearchBackend &backend, BrowserOpener &browser, FileChooser &files, QWidget *parent)
    : QMainWindow(parent)
    , m_backend(backend)
    , m_browser(browser)
    , m_files(files)
{
    m_jobs.setObjectName(u"quelm-jobs"_s);
    // One thread for a text extraction and one for an export. As each kind runs once at a time,
    // neither has to wait for the other.
    m_jobs.setMaxThreadCount(2);
    setWindowTitle(u"内容检索"_s);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *queryRow = new QHBoxLayout;
    m_query = new QLineEdit(central);
    m_query->setObjectName(u"query"_s);
    m_query->setPlaceholderText(u"词语之间为“并且”；OR 表示“或者”；-词 排除；\"短语\" 整体匹配"_s);
    auto *searchButton = new QPushButton(u"检索"_s, central);
    searchButton->setObjectName(u"search"_s);
    searchButton->setDefault(true);
    queryRow->addWidget(new QLabel(u"检索式："_s, central));
    queryRow->addWidget(m_query, 1);
    queryRow->addWidget(searchButton);
    layout->addLayout(queryRow);

    auto *filterRow = new QHBoxLayout;
    m_classPath = new QComboBox(central);
    m_classPath->setObjectName(u"classPath"_s);
    // Editable, so a path that is not in the task tree can be typed as well.
    m_classPath->setEditable(true);
    m_classPath->setMinimumContentsLength(16);
    m_site = new QLineEdit(central);
    m_site->setObjectName(u"site"_s);
    m_site->setPlaceholderText(u"站点，如 www.gov.cn"_s);
    m_readState = new QComboBox(central);
    m_readState->setObjectName(u"readState"_s);
    m_readState->addItems({u"全部"_s, u"未读"_s, u"已读"_s});
    filterRow->addWidget(new QLabel(u"分类/监控页："_s, central));
    filterRow->addWidget(m_classPath, 1);
    filterRow->addWidget(new QLabel(u"站点："_s, central));
    filterRow->addWidget(m_site, 1);
    filterRow->addWidget(new QLabel(u"状态："_s, central));
    filterRow->addWidget(m_readState);
    m_alertsOnly = new QCheckBox(u"只看预警"_s, central);
    m_alertsOnly->setObjectName(u"alertsOnly"_s);
    m_alertsOnly->setToolTip(u"只列出标题含有关键词表（keyword.xml）中关键词的记录"_s);
    filterRow->addWidget(m_alertsOnly);
    layout->addLayout(filterRow);

    auto *periodRow = new QHBoxLayout;
    m_useFrom = new QCheckBox(u"从"_s, central);
    m_useFrom->setObjectName(u"useFrom"_s);
    m_from = new QDateEdit(QDate::currentDate().addDays(-7), central);
    m_from->setObjectName(u"from"_s);
    m_useTo = new QCheckBox(u"到"_s, central);
    m_useTo->setObjectName(u"useTo"_s);
    m_to = new QDateEdit(QDate::currentDate(), central);
    m_to->setObjectName(u"to"_s);
    for (QDateEdit *edit : {m_from, m_to}) {
        edit->setDisplayFormat(u"yyyy-MM-dd"_s);
        edit->setCalendarPopup(true);
    }
    m_lastDays = new QSpinBox(central);
    m_lastDays->setObjectName(u"lastDays"_s);
    // The lowest value, 0, shows as 不限 and means that the two date fields apply instead.
    m_lastDays->setRange(0, 3650);
    m_lastDays->setSpecialValueText(u"不限"_s);
    periodRow->addWidget(m_useFrom);
    periodRow->addWidget(m_from);
    periodRow->addWidget(m_useTo);
    periodRow->addWidget(m_to);
    periodRow->addSpacing(16);
    periodRow->addWidget(new QLabel(u"或最近"_s, central));
    periodRow->addWidget(m_lastDays);
    periodRow->addWidget(new QLabel(u"天"_s, central));
    periodRow->addStretch(1);
    m_count = new QLabel(central);
    m_count->setObjectName(u"count"_s);
    periodRow->addWidget(m_count);
    layout->addLayout(periodRow);

    m_model = new ResultModel(m_backend, this);
    m_view = new QTableView(central);
    m_view->setObjectName(u"results"_s);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setSectionResizeMode(ResultModel::TitleColumn, QHeaderView::Stretch);
    // Sorting is the database's: the header only tells the model which order to read.
    m_view->horizontalHeader()->setSortIndicator(ResultModel::TimeColumn, Qt::DescendingOrder);
    // Turning sorting on sorts at once by the column the indicator shows, so the indicator has to
    // be set first. The other way round the first order asked for would be a different one.
    m_view->setSortingEnabled(true);
    // The context menu is made of the actions added to the view, which addCommand below does for
    // each command.
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(m_view, 1);
    setCentralWidget(central);

    auto *toolbar = addToolBar(u"命令"_s);
    // Puts one action both on the toolbar and into the context menu of the list, so enabling or
    // disabling it takes effect in both places.
    const auto addCommand = [&](const QString &text, const QString &name, void (QuelmWindow::*slot)()) {
        auto *action = new QAction(text, this);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        toolbar->addAction(action);
        m_view->addAction(action);
        return action;
    };
    addCommand(u"查看正文"_s, u"viewText"_s, &QuelmWindow::viewText);
    addCommand(u"在浏览器中打开"_s, u"openInBrowser"_s, &QuelmWindow::openInBrowser);
    addCommand(u"标记为已读"_s, u"markRead"_s, &QuelmWindow::markRead);
    m_exportToDocument = addCommand(u"导出为文档…"_s, u"exportToDocument"_s, &QuelmWindow::exportToDocument);
    // Stays off until setDocumentDialogs provides something to run.
    m_exportToDocument->setEnabled(false);
    addCommand(u"导出结果…"_s, u"exportResult"_s, &QuelmWindow::exportResult);

    connect(searchButton, &QPushButton::clicked, this, &QuelmWindow::startSearch);
    connect(m_query, &QLineEdit::returnPressed, this, &QuelmWindow::startSearch);
    connect(m_view, &QTableView::doubleClicked, this, &QuelmWindow::viewText);
    // A negative total means that there is no count to show, which is different from a search that
    // found 0 rows.
    connect(m_model, &ResultModel::counted, this, [this](qint64 total) {
        m_count->setText(total < 0 ? QString() : u"共 %1 条"_s.arg(total));
    });
    connect(m_model, &ResultModel::failed, this,
            [this](const QString &reason) { showMessage(u"数据库无法读取：%1"_s.arg(reason)); });
    loadClassPaths();
    resize(1000, 640);
}

// Sets the cancel flag before waiting. The export looks at it whenever it reports progress;
// without the flag, closing the window would wait for the whole export.
QuelmWindow::~QuelmWindow()
{
    if (m_cancelExport)
        m_cancelExport->store(true);
    // Their answers are dropped with the window; the work itself is awaited (an extraction ends
    // within its time-out).
    m_jobs.waitForDone();
}

// The tree is read once, when the window is built. The blank first entry is the one selected at
// the start.
void QuelmWindow::loadClassPaths()
{
    QStringList paths;
    addPaths(loadTaskTree(m_backend.configDir().taskFile()), {}, paths);
    m_classPath->addItem(QString());
    m_classPath->addItems(paths);
}

void QuelmWindow::showMessage(const QString &text) { statusBar()->showMessage(text); }

// Builds the search from the fields and returns false with a message when the query does not
// parse. search is reset first, so after a false it must not be used.
bool QuelmWindow::searchFromFields(ArticleSearch &search)
{
    search = {};
    SearchQueryError error;
    if (!parseSearchQuery(m_query->text(), search.query, error)) {
        showMessage(u"查询语句有误，"_s + error.message());
        m_query->setFocus();
        // error.position counts from 1 and the cursor from 0: an error at position 5 puts the
        // cursor at 4, just before the offending character.
        m_query->setCursorPosition(error.position - 1);
        return false;
    }
    search.filters.classPath = parseClassPath(m_classPath->currentText());
    search.filters.site = m_site->text().trimmed();
    if (m_lastDays->value() > 0) {
        // Counts today as one of the days: 7 gives today minus 6, and 1 gives today alone. A
        // number of days overrides both date fields and sets no end date.
        search.filters.from = QDate::currentDate().addDays(1 - m_lastDays->value());
    } else {
        if (m_useFrom->isChecked())
            search.filters.from = m_from->date();
        if (m_useTo->isChecked())
            search.filters.to = m_to->date();
    }
    // The index is cast straight to the enum, so the entries 全部, 未读, 已读 must stay in the order of
    // SearchFilters::Read.
    search.filters.read = SearchFilters::Read(m_readState->currentIndex());
    search.filters.alertsOnly = m_alertsOnly->isChecked();
    // The order the header shows stays.
    search.order = m_model->search().order;
    search.descending = m_model->search().descending;
    return true;
}

// Gives the model a new search. Without the alert filter that happens at once; with it the store
// is first asked in the background whether its marks are complete, and the list keeps its old rows
// until the answer arrives.
void QuelmWindow::startSearch()
{
    ArticleSearch search;
    if (!searchFromFields(search))
        return;
    statusBar()->clearMessage();
    // The old total would be wrong for the new search; the model's counted signal fills the label
    // again.
    m_count->clear();
    if (!search.filters.alertsOnly) {
        m_model->setSearch(search);
        return;
    }
    // The filter reads the weights stored with the rows: they must follow the list as it is now.
    const QString keywords = KeywordListWatch::forFile(m_backend.configDir().keywordFile())->current().signature();
    QPointer<QuelmWindow> self(this);
    m_backend.run([self, search, keywords](ContentStore *store, const QString &reason) {
        // store is null when there is no database to ask, and reason then says why. Turning that
        // into a failed result lets both cases share the code below.
        const StoreResult<bool> marked = store ? store->alertMarksComplete(keywords) : StoreResult<bool>::failure(reason);
        QMetaObject::invokeMethod(self.data(), [self, search, complete = marked.value(), why = marked.reason()] {
            if (!self)
                return;
            // A failure is tested first, because complete means nothing when the marks could not
            // be read.
            if (!why.isEmpty())
                self->showMessage(u"数据库无法读取：%1"_s.arg(why));
            else if (!complete)
                self->showMessage(u"预警标记尚未按当前关键词表完成（由采集程序或主程序在后台进行），请稍后再试"_s);
            else
                self->m_model->setSearch(search);
        });
    });
}

// Falls back to the current row when nothing is selected. The selection model does not promise an
// order, so the rows are sorted; callers rely on first() being the topmost one.
QList<int> QuelmWindow::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty() && m_view->currentIndex().isValid())
        rows.append(m_view->currentIndex().row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void QuelmWindow::viewText()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    if (m_extractingText) {
        showMessage(u"正在提取另一篇文章的正文，请稍候"_s);
        return;
    }
    // A copy, since a new search may replace the rows of the model before the extraction ends. The
    // dialog then still shows the title and address that belong to the text.
    const ArticleRow row = m_model->row(rows.first());
    showMessage(u"正在提取正文：%1"_s.arg(row.title));
    const QString programDir = m_backend.configDir().programDir();
    // The extractor may take up to a minute: it runs beside the window, one at a time as its
    // exchange files require.
    m_extractingText = true;
    // The job gets copies of the directory and the address and does not touch the window. The
    // second function handles the answer.
    runBesideWindow(
        m_jobs, this, [programDir, url = row.url] { return ArticleTextExtraction(programDir).run(url); },
        [this, row](const ArticleTextResult &result) {
            // Cleared before the result is looked at, so a failed extraction does not block the
            // next one.
            m_extractingText = false;
            if (!result.ok) {
                showMessage(u"正文提取失败：%1"_s.arg(result.failure));
                return;
            }
            statusBar()->clearMessage();
            auto *dialog = new QDialog(this);
            // The dialog is not modal, so several texts can stay open side by side; each one frees
            // itself when closed.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setWindowTitle(row.title);
            auto *text = new QPlainTextEdit(dialog);
            text->setObjectName(u"articleText"_s);
            text->setReadOnly(true);
            text->setPlainText(row.title + u"\n"_s + row.url + u"\n\n"_s + QString(result.text).remove(u'\r'));
            (new QVBoxLayout(dialog))->addWidget(text);
            dialog->resize(720, 560);
            dialog->show();
        });
}

// Opens every selected row, not only the first. One that fails does not stop the rest, and the
// status bar keeps the message of the last failure.
void QuelmWindow::openInBrowser()
{
    for (const int index : selectedRows())
        if (!m_browser.open(m_model->row(index).url))
            showMessage(u"无法打开网址：%1"_s.arg(m_model->row(index).url));
}

// The pointer is kept but not owned, so the caller has to keep the object alive while it is set.
// Null turns the command off again.
void QuelmWindow::setDocumentDialogs(::DocumentDialogs *dialogs)
{
    m_documentDialogs = dialogs;
    m_exportToDocument->setEnabled(dialogs != nullptr);
}

// Hands over the addresses of the selected rows, joined into one string in list order. There is
// one title and one editor for the whole selection, and both come from the topmost row.
void QuelmWindow::exportToDocument()
{
    const QList<int> rows = selectedRows();
    if (!m_documentDialogs || rows.isEmpty())
        return;
    ArticleSelection selection;
    QStringList urls;
    for (const int index : rows)
        urls.append(m_model->row(index).url);
    selection.urls = urls.join(ArticleSelection::urlSeparator());
    selection.title = m_model->row(rows.first()).title;
    selection.editor = m_model->row(rows.first()).editor;
    m_documentDialogs->run(::DocumentDialogs::Kind::Export, selection, this);
}

void QuelmWindow::markRead()
{
    const QList<int> rows = selectedRows();
    // The ids name the articles to the database; the row numbers serve only to find them in the
    // list.
    QList<qint64> ids;
    for (const int index : rows)
        ids.append(m_model->row(index).id);
    if (ids.isEmpty())
        return;
    QPointer<QuelmWindow> self(this);
    // The rows are those of this list: a new search meanwhile must not be marked in their place.
    const ResultModel *model = m_model;
    const ArticleSearch search = m_model->search();
    m_backend.run([self, ids, rows, search, model](ContentStore *store, const QString &reason) {
        // The database is changed first. The list follows only after success, so a failed write
        // leaves the rows shown as unread.
        const StoreStatus marked = store ? store->markReadByIds(ids) : StoreStatus::failure(reason);
        const bool ok = marked.ok();
        const QString why = marked.reason();
        QMetaObject::invokeMethod(self.data(), [self, ok, why, rows, model] {
            if (!self)
                return;
            if (!ok) {
                self->showMessage(u"标记已读失败：%1"_s.arg(why));
                return;
            }
            if (self->m_model == model)
                self->m_model->markRead(rows);
        });
    });
}

// An empty file name means that the dialog was cancelled, and nothing happens then.
void QuelmWindow::exportResult()
{
    FileRequest request;
    request.defaultName = u"检索结果.xlsx"_s;
    request.defaultSuffix = u"xlsx"_s;
    request.filter = u"Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"_s;
    request.startFolder = userDocumentsFolder();
    const QString file = m_files.saveFileName(this, request);
    if (!file.isEmpty())
        exportTo(file);
}

// Starts the export of the search that the list shows, so fields edited since the last search have
// no effect on it. The end is announced by exportFinished, also when the file type is refused.
void QuelmWindow::exportTo(const QString &file)
{
    // Refused without exportFinished, since the export under way will emit that signal itself.
    if (m_exporting) {
        showMessage(u"正在导出，请等待完成或取消"_s);
        return;
    }
    if (!exportFormatOf(file)) {
        showMessage(u"只能导出为 .xlsx 或 .csv 文件"_s);
        emit exportFinished(false);
        return;
    }
    // The whole result of the search shown, not only its rows read so far.
    const ArticleSearch search = m_model->search();
    // Shared between the job, the dialog and the window. Each holds its own reference, so none
    // depends on how long the others live, and the values are atomic because they are written on
    // one thread and read on another.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<qint64>>(0);
    auto total = std::make_shared<std::atomic<qint64>>(0);
    m_cancelExport = cancel;

    // The range 0 to 0 shows a busy bar without a percentage until a total is known.
    auto *progress = new QProgressDialog(u"正在导出检索结果…"_s, u"取消"_s, 0, 0, this);
    progress->setObjectName(u"exportProgress"_s);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    // Only raises the flag. The job ends when it next reports its rows, so cancelling takes effect
    // with a short delay.
    connect(progress, &QProgressDialog::canceled, this, [cancel] { cancel->store(true); });
    auto *tick = new QTimer(progress);
    // Polls the counters, which spares the job from touching a widget. The bar takes an int, so
    // larger counts are held at INT_MAX. With 2500 rows counted and 1000 written it shows 1000 of
    // 2500.
    connect(tick, &QTimer::timeout, progress, [progress, done, total] {
        if (total->load() > 0) {
            progress->setMaximum(int(std::min<qint64>(total->load(), INT_MAX)));
            progress->setValue(int(std::min<qint64>(done->load(), INT_MAX)));
        }
    });
    tick->start(200);

    const ConfigDir configDir = m_backend.configDir();
    const PasswordProtector protector = m_backend.protector();
    // An export of its own connection, so that the list can be scrolled meanwhile.
    m_exporting = true;
    // Runs on a thread of m_jobs. It captures copies, and the store is created, used and closed
    // within the job.
    const auto exportRows = [=] {
        ExportOutcome outcome;
        ContentStore store(configDir, protector);
        if (!store.open()) {
            outcome.status = ExportOutcome::Status::DatabaseFailed;
            outcome.reason = store.lastError();
        } else {
            // -1 until counted: the progress shows rows without a total then.
            const StoreResult<qint64> counted = store.countSearch(search);
            // The count only feeds the progress bar. When it fails the export still goes ahead,
            // with -1 keeping the bar busy.
            total->store(counted.ok() ? counted.value() : -1);
            // Called with the number of rows so far; returning false asks exportSearch to stop.
            outcome = exportSearch(store, search, file, [&](qint64 rows) {
                done->store(rows);
                return !cancel->load();
            });
        }
        return outcome;
    };
    runBesideWindow(m_jobs, this, exportRows, [this, progress, file](const ExportOutcome &outcome) {
        // Cleared before exportFinished is emitted, so a receiver of the signal can start the next
        // export right away.
        m_exporting = false;
        progress->deleteLater();
        switch (outcome.status) {
        case ExportOutcome::Status::Done:
            showMessage(u"已导出 %1 条到 %2"_s.arg(outcome.rows).arg(file));
            break;
        case ExportOutcome::Status::Cancelled:
            showMessage(u"导出已取消，文件未写入"_s);
            break;
        case ExportOutcome::Status::DatabaseFailed:
            showMessage(u"导出失败，数据库无法读取：%1"_s.arg(outcome.reason));
            break;
        case ExportOutcome::Status::WriteFailed:
            // Both texts are filled in by one call to arg. In two calls, a "%2" inside the file
            // name would be replaced by the reason.
            showMessage(u"导出失败，%1 无法写入：%2"_s.arg(file, outcome.reason));
            break;
        }
        // Emitted after the message is set, and true for a completed export alone; a cancelled one
        // counts as not done.
        emit exportFinished(outcome.status == ExportOutcome::Status::Done);
    });
}

} // namespace tarvic
