#pragma once

#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"
#include "sourcehealth.h"
#include "core/config/taskfile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tarvic {

// One monitored page of the task file with its record and its state at the time of the report.
struct HealthReportRow {
    MonitorPage page;
    SourceHealth health; // empty when the page (at its present address) was never fetched
    HealthVerdict verdict;
};

// Every page of the table in its order, each with the record of its name. A record of another
// address is an old one: the present address was never fetched.
QList<HealthReportRow> buildHealthReport(PageTable &pages, const QHash<QString, SourceHealth> &records,
                                         const QDateTime &now, const HealthRules &rules);

// The report of a program directory: its task file, its database and the rules of its
// global.xml. Nothing, with the reason, when the database cannot be read.
std::optional<QList<HealthReportRow>> readHealthReport(const ConfigDir &configDir, const PasswordProtector &protector,
                                                       const QDateTime &now, QString *error = nullptr);

int countFlagged(const QList<HealthReportRow> &rows);
int countBroken(const QList<HealthReportRow> &rows);

// "yyyy-MM-dd HH:mm:ss" in local time; empty for no time.
QString healthTimeText(const QDateTime &time);

// For `tarvic-collect --health`: one line per page of name, address, state, consecutive
// failures, links of the last pass, new rows of the last pass, last success and reason,
// separated by tabs (tabs and line breaks inside a value become spaces); no header line.
QString healthTsv(const QList<HealthReportRow> &rows);
// The same columns as a table for people, with a header line.
QString healthTextTable(const QList<HealthReportRow> &rows);
// The report window's export: UTF-8 with a byte-order mark (spreadsheets then read the Chinese
// text right), a header line, values quoted where needed, CR LF line ends.
QByteArray healthCsv(const QList<HealthReportRow> &rows);

} // namespace tarvic
