/*
 * Keeps the running totals of a crawl and prints them as they change. Public calls take m_mutex
 * and then use the private writers, which expect it held; the mutex is not recursive, so a writer
 * must not call a public method. Lines pass through writeLine, which drops them once m_finished is
 * set, down to emitLine, which applies the log's level filter and picks the output. Each pass is
 * measured as the difference between m_totals and m_passStart.
 */
#include "terminalprogress.h"

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {
constexpr char kClearLine[] = "\r\033[K";
}

using Level = CollectorLog::Level;

// The output kind is settled once, from the descriptor behind out, so out must already be an open
// stream here.
TerminalProgress::TerminalProgress(CollectorLog &log, std::FILE *out)
    : m_log(log), m_out(out), m_isTerminal(::isatty(::fileno(out)) == 1)
{
}

void TerminalProgress::emitLine(Level level, const QString &text)
{
    if (!m_log.shows(level))
        return;
    // Without a terminal the line goes through the log, not to m_out.
    if (!m_isTerminal) {
        m_log.write(level, text);
        return;
    }
    // The progress line has no newline, so the cursor still stands on it; erasing it first keeps
    // its tail from showing behind a shorter text.
    std::fputs(kClearLine, m_out);
    std::fputs((m_log.format(level, text) + u'\n').toLocal8Bit().constData(), m_out);
    std::fflush(m_out);
}

void TerminalProgress::writeLine(Level level, const QString &text)
{
    if (m_finished)
        return;
    // emitLine erased the progress line, so on a terminal it is drawn again beneath the new one.
    emitLine(level, text);
    if (m_isTerminal)
        redrawProgress();
}

void TerminalProgress::redrawProgress()
{
    if (m_finished || m_log.isQuiet())
        return;
    // The page text goes in last, so a "%1" inside it is not taken for a placeholder.
    const QString line = u"%1 crawled, %2 failed, %3 links, %4 stored | %5"_s.arg(m_totals.pagesCrawled)
                             .arg(m_totals.pagesFailed)
                             .arg(m_linksDone)
                             .arg(m_totals.rowsStored)
                             .arg(m_lastPage);
    std::fputs(kClearLine, m_out);
    // The cut counts UTF-16 units and comes before the conversion, so it cannot split a multibyte
    // character's bytes.
    std::fputs(line.left(150).toLocal8Bit().constData(), m_out);
    std::fflush(m_out);
}

void TerminalProgress::showStatus(const QString &text)
{
    std::lock_guard lock(m_mutex);
    m_lastPage = text;
    if (m_isTerminal)
        redrawProgress();
    else
        writeLine(Level::Info, u"crawling "_s + text);
}

void TerminalProgress::stepProgress()
{
    std::lock_guard lock(m_mutex);
    // Counts finished steps over the whole run; m_totals.linksFound grows separately, from the job
    // reports.
    ++m_linksDone;
    if (m_isTerminal)
        redrawProgress();
}

void TerminalProgress::addPreviewRow(std::unique_ptr<ArticleRow> row)
{
    // Nobody looks at a preview list here; the row ends with this call.
}

void TerminalProgress::updatePageCounts(const QString &, int, int)
{
}

void TerminalProgress::jobFinished(const CrawlReport &report)
{
    // Held to the end, so the lines of one report are not mixed with those of another worker.
    std::lock_guard lock(m_mutex);
    if (report.fetched)
        ++m_totals.pagesCrawled;
    else
        ++m_totals.pagesFailed;
    m_totals.linksFound += report.linksFound;
    m_totals.rowsStored += report.rowsStored;
    m_totals.rowsFailed += report.rowsFailed;
    if (!report.fetched) {
        // The reason is joined on after arg(), which leaves percent signs in it untouched.
        const QString reason = report.fetchError.isEmpty() ? QString() : u": "_s + report.fetchError;
        writeLine(Level::Warning, u"%1: fetch failed"_s.arg(report.pageName) + reason);
    } else if (report.rowsFailed > 0) {
        // "0 rows stored" alone would read as "all duplicates".
        writeLine(Level::Warning, u"%1: %2 links found, %3 rows stored, database failed: %4"_s.arg(report.pageName)
                                      .arg(report.linksFound)
                                      .arg(report.rowsStored)
                                      .arg(report.databaseError));
    } else if (!m_isTerminal) {
        writeLine(Level::Info, u"%1: %2 links found, %3 rows stored"_s.arg(report.pageName)
                                   .arg(report.linksFound)
                                   .arg(report.rowsStored));
    } else {
        redrawProgress();
    }
    // An administrator wants the moment the database went away and the moment it came back.
    if (report.rowsFailed > 0 && !m_databaseLost) {
        // Only the change is reported: jobs with 3 and then 2 failed rows, followed by one with 5
        // stored and none failed, give one "lost" and one "regained". A job that neither stored
        // nor failed a row says nothing about the database and leaves the flag alone.
        m_databaseLost = true;
        writeLine(Level::Error, u"database lost: "_s + report.databaseError);
    } else if (report.rowsFailed == 0 && report.rowsStored > 0 && m_databaseLost) {
        m_databaseLost = false;
        writeLine(Level::Notice, u"database regained"_s);
    }
}

TerminalProgress::Totals TerminalProgress::totals() const
{
    std::lock_guard lock(m_mutex);
    return m_totals;
}

void TerminalProgress::message(const QString &text, Level level)
{
    std::lock_guard lock(m_mutex);
    writeLine(level, text);
}

bool TerminalProgress::hasPassPages() const
{
    std::lock_guard lock(m_mutex);
    return m_totals.pagesCrawled + m_totals.pagesFailed > m_passStart.pagesCrawled + m_passStart.pagesFailed;
}

void TerminalProgress::passEnded(const QString &note)
{
    std::lock_guard lock(m_mutex);
    // With 12 pages crawled in total and 10 at the start of the pass, the pass gets 2.
    const Totals pass{m_totals.pagesCrawled - m_passStart.pagesCrawled, m_totals.pagesFailed - m_passStart.pagesFailed,
                      m_totals.linksFound - m_passStart.linksFound, m_totals.rowsStored - m_passStart.rowsStored,
                      m_totals.rowsFailed - m_passStart.rowsFailed};
    // An empty pass prints nothing, and its note is dropped too.
    if (pass.pagesCrawled + pass.pagesFailed == 0)
        return;
    m_passStart = m_totals;
    writeLine(Level::Notice, u"pass ended: "_s + summaryText(pass) + note);
}

void TerminalProgress::finish(const QString &note)
{
    std::lock_guard lock(m_mutex);
    // Jobs still ending must not draw a new progress line under the summary.
    m_finished = true;
    if (m_isTerminal)
        std::fputs(kClearLine, m_out);
    // emitLine is called directly because writeLine is already shut by m_finished.
    if (!note.isEmpty())
        emitLine(Level::Notice, note);
    emitLine(Level::Notice, summaryText(m_totals));
}

QString TerminalProgress::summaryText(const Totals &totals)
{
    return u"pages crawled: %1, pages failed: %2, links found: %3, rows stored: %4, rows failed: %5"_s
        .arg(totals.pagesCrawled)
        .arg(totals.pagesFailed)
        .arg(totals.linksFound)
        .arg(totals.rowsStored)
        .arg(totals.rowsFailed);
}

} // namespace tarvic
