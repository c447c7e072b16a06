/*
 * Writes the rows of a search into a .csv or .xlsx file. exportSearch picks a RowWriter by the
 * target's suffix, points it at a temporary file in the target's folder, and feeds it the header
 * and then each row the store hands over. finish() must run before the temporary file is renamed,
 * because buffered output is completed only there. Until the rename has succeeded, every return
 * leaves the temporary file to its destructor, which deletes it.
 */
#include "resultexport.h"

#include "core/store/contentstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// How often the progress is reported (and a cancel noticed).
constexpr qint64 kProgressRows = 500;

// One row of the export in one format.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    // False means the output is broken, and the export stops.
    virtual bool write(const QStringList &values) = 0;
    // Completes and closes the output. On failure `reason` may stay empty, and the caller then
    // supplies a general text.
    virtual bool finish(QString &reason) = 0;
};

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a "b", c becomes "a ""b"", c".
QString csvField(const QString &value)
{
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString quoted = value;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

class CsvWriter final : public RowWriter {
public:
    explicit CsvWriter(const QString &path)
        : m_file(path)
    {
        // Opened without QIODevice::Text, so the \r\n of write() is not translated again on
        // Windows.
        m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate) && m_file.write("\xEF\xBB\xBF") == 3;
    }
    bool write(const QStringList &values) override
    {
        QStringList fields;
        for (const QString &value : values)
            fields.append(csvField(value));
        const QByteArray line = (fields.join(u',') + u"\r\n"_s).toUtf8();
        m_ok = m_ok && m_file.write(line) == line.size();
        return m_ok;
    }
    bool finish(QString &reason) override
    {
        // QFile buffers its output, so a full disk may show only at this flush. The error text is
        // read before close(), which ignores errors of its own flush.
        m_ok = m_ok && m_file.flush();
        if (!m_ok)
            reason = m_file.errorString();
        m_file.close();
        return m_ok;
    }

private:
    QFile m_file;
    // Once false it stays false: write() tests it before touching the file, so a failed open or a
    // short write is still known in finish().
    bool m_ok = false;
};

class XlsxWriter final : public RowWriter {
public:
    explicit XlsxWriter(const QString &path)
    {
        lxw_workbook_options options = {};
        // Rows go straight to a temporary file: a result of millions of rows needs no memory.
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (m_book)
            m_sheet = workbook_add_worksheet(m_book, "检索结果");
        if (m_sheet) {
            // Widths in characters, tied to the order of exportHeader(): title 60, address 50,
            // then 20 each for three columns; the state column keeps the default.
            worksheet_set_column(m_sheet, 0, 0, 60, nullptr);
            worksheet_set_column(m_sheet, 1, 1, 50, nullptr);
            worksheet_set_column(m_sheet, 2, 4, 20, nullptr);
        }
    }
    ~XlsxWriter() override
    {
        // Still set only when finish() was not called; workbook_close is what frees the workbook.
        if (m_book) {
            QString ignored;
            finish(ignored);
        }
    }
    bool write(const QStringList &values) override
    {
        if (!m_sheet)
            return false;
        for (int column = 0; column < values.size(); ++column) {
            // A cell holds at most 32,767 characters.
            const QByteArray text = values.at(column).left(32767).toUtf8();
            const lxw_error error = worksheet_write_string(m_sheet, m_row, lxw_col_t(column), text.constData(), nullptr);
            if (error != LXW_NO_ERROR) {
                m_error = QString::fromUtf8(lxw_strerror(error));
                return false;
            }
        }
        // Rows must be written in ascending order: with constant_memory an earlier row is already
        // flushed and cannot be changed.
        ++m_row;
        return true;
    }
    bool finish(QString &reason) override
    {
        if (!m_book) {
            reason = m_error.isEmpty() ? u"the workbook cannot be created"_s : m_error;
            return false;
        }
        const lxw_error error = workbook_close(m_book);
        // workbook_close frees the book even when it fails, so the pointer is cleared at once and
        // the destructor cannot close it twice. An error kept from write() still makes the result
        // false.
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            m_error = QString::fromUtf8(lxw_strerror(error));
        reason = m_error;
        return m_error.isEmpty() && m_sheet;
    }

private:
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_row_t m_row = 0;
    QString m_error;
};

} // namespace

std::optional<ExportFormat> exportFormatOf(const QString &file)
{
    // suffix() is the part after the last dot: news.csv.XLSX counts as a workbook.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == u"csv")
        return ExportFormat::Csv;
    if (suffix == u"xlsx")
        return ExportFormat::Xlsx;
    return std::nullopt;
}

// Must keep the order of exportValues(), or the headings stand over the wrong values.
QStringList exportHeader() { return {u"标题"_s, u"网址"_s, u"来源"_s, u"时间"_s, u"监控页"_s, u"状态"_s}; }

QStringList exportValues(const ArticleRow &row)
{
    return {row.title, row.url, row.source, row.time, row.taskName, row.read ? u"已读"_s : u"未读"_s};
}

ExportOutcome exportSearch(ContentStore &store, const ArticleSearch &search, const QString &file,
                           const std::function<bool(qint64)> &progress)
{
    ExportOutcome outcome;
    // Taken from the target, since the temporary name ends in random characters: result.csv gives
    // .result.csv. plus six of them.
    const auto format = exportFormatOf(file);
    const QFileInfo target(file);
    // The temporary file's name only: each writer opens it itself.
    QTemporaryFile temporary(target.absoluteDir().filePath(u"."_s + target.fileName() + u".XXXXXX"_s));
    if (!format || !temporary.open()) {
        outcome.status = ExportOutcome::Status::WriteFailed;
        outcome.reason = format ? temporary.errorString() : u"only .csv and .xlsx files are written"_s;
        return outcome;
    }
    temporary.close();
    // A document for others to read, not a private temporary file.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                             | QFileDevice::ReadOther);
    std::unique_ptr<RowWriter> writer;
    if (*format == ExportFormat::Csv)
        writer = std::make_unique<CsvWriter>(temporary.fileName());
    else
        writer = std::make_unique<XlsxWriter>(temporary.fileName());

    // When the header cannot be written, the database is not asked at all.
    bool written = writer->write(exportHeader());
    bool cancelled = false;
    StoreStatus read = StoreStatus::success();
    if (written) {
        read = store.forEachSearchRow(search, [&](const ArticleRow &row) {
            if (!writer->write(exportValues(row))) {
                written = false;
                return false;
            }
            ++outcome.rows;
            // With 1,200 rows the calls come at 500 and 1,000, and once more with 1,200 at the
            // end. The header is not counted.
            if (progress && outcome.rows % kProgressRows == 0 && !progress(outcome.rows)) {
                cancelled = true;
                return false;
            }
            return true;
        });
    }
    QString reason;
    // finish() stands first so that it runs even after a failed write; the other way round, &&
    // would skip it.
    written = writer->finish(reason) && written;
    writer.reset();
    if (cancelled) {
        outcome.status = ExportOutcome::Status::Cancelled;
        return outcome;
    }
    // A write failure takes precedence over a failed read, so that the reason names the file.
    if (!read.ok() && written) {
        outcome.status = ExportOutcome::Status::DatabaseFailed;
        outcome.reason = read.reason();
        return outcome;
    }
    if (!written) {
        outcome.status = ExportOutcome::Status::WriteFailed;
        outcome.reason = reason.isEmpty() ? u"the file cannot be written"_s : reason;
        return outcome;
    }
    if (progress)
        progress(outcome.rows);
    // rename() never replaces a file; the old one goes only once the new one is complete.
    if (QFile::exists(file) && !QFile::remove(file)) {
        outcome.status = ExportOutcome::Status::WriteFailed;
        outcome.reason = u"the file in place cannot be replaced"_s;
        return outcome;
    }
    if (!temporary.rename(file)) {
        outcome.status = ExportOutcome::Status::WriteFailed;
        outcome.reason = temporary.errorString();
        return outcome;
    }
    // After the rename the object carries the final name, and its destructor would delete the
    // finished export.
    temporary.setAutoRemove(false);
    return outcome;
}

} // namespace tarvic
