/*
 * Runs a Quelm search from the command line and writes the whole result into a file, without a
 * window. runHeadless goes through the arguments, checks the export file and the query, then opens
 * the store; for --alerts it also makes sure that the stored marks belong to the current keyword
 * list. After that exportSearch writes the rows. A failure ends the run at once with a message on
 * err and an exit code for its kind, so a calling script can tell a mistyped query from a database
 * that is down.
 */
#include "headless.h"

#include "core/config/configdir.h"
#include "core/store/contentstore.h"
#include "core/alerts/keywordlistwatch.h"
#include "core/config/passwordprotector.h"
#include "resultexport.h"

#include <QDate>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::quelm {

const char usage[] =
    "usage: Quelm                        the search window, on the database of config/global.xml\n"
    "       Quelm --query TEXT [--class PATH] [--site HOST] [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
    "             [--unread] [--alerts] --export FILE.csv|FILE.xlsx\n"
    "                                    every row the search finds, into the file; the last line\n"
    "                                    printed is \"rows: N\"\n"
    "       Quelm --help\n"
    "TEXT: words that titles must all contain; OR between two words lets either do; -word leaves\n"
    "      out titles that contain it; \"exact phrase\" keeps its spaces (\"\" in it is one quote).\n"
    "--alerts: alert rows only (a title holding a keyword of config/keyword.xml).\n"
    "PATH: category names from the root with \"/\" between levels, a page's name last (政务/财经).\n"
    "Run in the program directory. Exit codes: 0 done, 1 bad query or command line (the message\n"
    "says where), 2 the database cannot be opened or read, 3 the file cannot be written, 4 --alerts\n"
    "while the alert weights are still being marked for the current keyword.xml (try again later)\n";

// Finds the two words anywhere, even as the value of another option. The strict check is left to
// runHeadless, where --help used as an option beside others is an unknown argument.
bool isHeadless(const QStringList &arguments)
{
    return arguments.contains(u"--export"_s) || arguments.contains(u"--help"_s);
}

namespace {

// Converts to the encoding of the locale, as a terminal expects. The temporary byte array lives
// until fputs has returned, so the pointer into it is valid.
void say(std::FILE *stream, const QString &text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stream);
}

} // namespace

int runHeadless(const QStringList &arguments, std::FILE *out, std::FILE *err)
{
    if (arguments == QStringList{u"--help"_s}) {
        std::fputs(usage, out);
        return Done;
    }
    QString queryText;
    QString exportFile;
    ArticleSearch search;
    bool alertsOnly = false;
    // Goes through the options in whatever order they come. When one is repeated, the later value
    // replaces the earlier one.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        if (option == u"--unread") {
            search.filters.read = SearchFilters::Read::Unread;
            continue;
        }
        if (option == u"--alerts") {
            alertsOnly = true;
            continue;
        }
        // Options with a value are recognised before the value is fetched, so an unknown word is
        // reported as such and not as an option that lacks its value.
        const bool takesValue = option == u"--query" || option == u"--class" || option == u"--site"
            || option == u"--from" || option == u"--to" || option == u"--export";
        if (!takesValue) {
            say(err, u"unknown argument: "_s + option);
            std::fputs(usage, err);
            return BadQuery;
        }
        if (i + 1 == arguments.size()) {
            say(err, option + u" needs a value"_s);
            return BadQuery;
        }
        // Steps over the value as well, so one that looks like an option is taken as text: --query
        // --unread searches for "--unread" and does not set the filter.
        const QString value = arguments.at(++i);
        if (option == u"--query") {
            queryText = value;
        } else if (option == u"--class") {
            search.filters.classPath = parseClassPath(value);
        } else if (option == u"--site") {
            search.filters.site = value;
        } else if (option == u"--export") {
            exportFile = value;
        } else {
            // Besides a wrong format this turns down days that do not exist, such as 2023-02-30.
            const QDate date = QDate::fromString(value, u"yyyy-MM-dd"_s);
            if (!date.isValid()) {
                say(err, option + u" needs a date YYYY-MM-DD: "_s + value);
                return BadQuery;
            }
            (option == u"--from" ? search.filters.from : search.filters.to) = date;
        }
    }
    // The file name and the query are checked before the database is opened, so a mistake on the
    // command line is reported even while the database is down.
    if (exportFile.isEmpty() || !exportFormatOf(exportFile)) {
        say(err, u"--export needs a file ending in .csv or .xlsx"_s);
        return BadQuery;
    }
    SearchQueryError error;
    if (!parseSearchQuery(queryText, search.query, error)) {
        say(err, u"查询语句有误，"_s + error.message());
        return BadQuery;
    }

    const ConfigDir configDir = ConfigDir::fromWorkingDirectory();
    ContentStore store(configDir, PasswordProtector::forCurrentUser());
    if (!store.open()) {
        say(err, u"the database cannot be opened: "_s + store.lastError());
        return DatabaseUnavailable;
    }
    // alertMarksComplete compares against the signature of the keyword list. With marks from an
    // older list the export could miss alerts or hold rows that are none any more.
    if (alertsOnly) {
        // The filter reads the stored weights: they must follow the keyword list as it is now.
        const QString keywords = KeywordListWatch::forFile(configDir.keywordFile())->current().signature();
        const StoreResult<bool> marked = store.alertMarksComplete(keywords);
        if (!marked.ok()) {
            say(err, u"the database cannot be read: "_s + marked.reason());
            return DatabaseUnavailable;
        }
        // Incomplete marks are no database failure. They get a code of their own, so that a script
        // can simply try again later.
        if (!marked.value()) {
            say(err, u"预警标记尚未按当前关键词表完成（由采集程序或主程序在后台进行），请稍后再试"_s);
            return AlertsNotMarked;
        }
        // Set only after the check, so the alert filter never reaches the search with marks that
        // are not complete.
        search.filters.alertsOnly = true;
    }
    const ExportOutcome outcome = exportSearch(store, search, exportFile);
    // The rows are reported only after Done; the other states return from inside the switch.
    switch (outcome.status) {
    case ExportOutcome::Status::Done:
        break;
    case ExportOutcome::Status::DatabaseFailed:
        say(err, u"the database cannot be read: "_s + outcome.reason);
        return DatabaseUnavailable;
    // Shares the exit code with a failed write, since in both cases the export was not completed.
    case ExportOutcome::Status::Cancelled:
    case ExportOutcome::Status::WriteFailed:
        say(err, exportFile + u" cannot be written: "_s + outcome.reason);
        return NotWritten;
    }
    say(out, u"rows: "_s + QString::number(outcome.rows));
    return Done;
}

} // namespace tarvic::quelm
