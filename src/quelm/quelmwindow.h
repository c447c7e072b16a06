#pragma once

#include "core/store/articlesearch.h"

#include <QMainWindow>
#include <QThreadPool>

#include <atomic>
#include <memory>

class DocumentDialogs; // the result lists' document dialogs (global namespace)
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QSpinBox;
class QTableView;
class QThread;

namespace tarvic {

class BrowserOpener;
class FileChooser;
class ResultModel;
class SearchBackend;

// The advanced search window: the query and its filters, the result list read in pages, and the
// row commands. Every read of the database runs beside the window.
class QuelmWindow : public QMainWindow {
    Q_OBJECT
public:
    QuelmWindow(SearchBackend &backend, BrowserOpener &browser, FileChooser &files, QWidget *parent = nullptr);
    ~QuelmWindow() override;

    // The search the fields describe; false (with the reason shown) when the query cannot be read.
    bool searchFromFields(ArticleSearch &search);
    ResultModel &model() { return *m_model; }
    QTableView &view() { return *m_view; }
    // The document dialogs of the result lists; without them 导出为文档 stays disabled.
    void setDocumentDialogs(::DocumentDialogs *dialogs);

public slots:
    void startSearch();
    void viewText();
    void openInBrowser();
    void markRead();
    // The selected rows handed to the document program, as the result lists' 导出为文档 does.
    void exportToDocument();
    void exportResult();
    // Exports the current search to `file` with a progress dialog; the answer comes on the status bar.
    void exportTo(const QString &file);

signals:
    void exportFinished(bool ok);

private:
    void showMessage(const QString &text);
    QList<int> selectedRows() const;
    void loadClassPaths();

    SearchBackend &m_backend;
    BrowserOpener &m_browser;
    FileChooser &m_files;
    ResultModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QLineEdit *m_query = nullptr;
    QComboBox *m_classPath = nullptr;
    QLineEdit *m_site = nullptr;
    QCheckBox *m_useFrom = nullptr;
    QDateEdit *m_from = nullptr;
    QCheckBox *m_useTo = nullptr;
    QDateEdit *m_to = nullptr;
    QSpinBox *m_lastDays = nullptr;
    QComboBox *m_readState = nullptr;
    QCheckBox *m_alertsOnly = nullptr;
    ::DocumentDialogs *m_documentDialogs = nullptr;
    QAction *m_exportToDocument = nullptr;
    QLabel *m_count = nullptr;
    // The text extraction and the export run beside the window, one of each at a time.
    QThreadPool m_jobs;
    bool m_exporting = false;
    bool m_extractingText = false;
    std::shared_ptr<std::atomic<bool>> m_cancelExport;
};

} // namespace tarvic
