#pragma once

#include "core/store/articlesearch.h"

#include <QString>

#include <functional>
#include <optional>

namespace tarvic {

class ContentStore;

enum class ExportFormat { Csv, Xlsx };

// By the file's suffix (.csv or .xlsx, any case); nothing for every other name.
std::optional<ExportFormat> exportFormatOf(const QString &file);

struct ExportOutcome {
    enum class Status { Done, Cancelled, DatabaseFailed, WriteFailed };
    Status status = Status::Done;
    qint64 rows = 0;
    QString reason; // why it failed
};

// Every row of the search, in its order, into the file: CSV in UTF-8 with a byte order mark (so
// spreadsheet programs read Chinese right), or an .xlsx workbook. The file is written beside the
// target and replaces it only when complete: a failed or cancelled export leaves the target as it
// was. `progress` gets the rows written so far now and then; it returns false to cancel.
ExportOutcome exportSearch(ContentStore &store, const ArticleSearch &search, const QString &file,
                           const std::function<bool(qint64)> &progress = {});

// The columns of an exported row, in order, and a row's values.
QStringList exportHeader();
QStringList exportValues(const ArticleRow &row);

} // namespace tarvic
