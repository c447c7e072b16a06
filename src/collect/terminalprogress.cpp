#include "terminalprogress.h"

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {
constexpr char kClearLine[] = "\r\033[K";
}

TerminalProgress::TerminalProgress(std::FILE *out)
    : m_out(out), m_isTerminal(::isatty(::fileno(out)) == 1)
{
}

void TerminalProgress::writeLine(const QString &text)
{
    if (m_finished)
        return;
    if (m_isTerminal)
        std::fputs(kClearLine, m_out);
    std::fputs(text.toLocal8Bit().constData(), m_out);
    std::fputc('\n', m_out);
    if (m_isTerminal)
        redrawProgress();
    std::fflush(m_out);
}

void TerminalProgress::redrawProgress()
{
    if (m_finished)
        return;
    const QString line = u"%1 crawled, %2 failed, %3 links, %4 stored | %5"_s.arg(m_totals.pagesCrawled)
                             .arg(m_totals.pagesFailed)
                             .arg(m_linksDone)
                             .arg(m_totals.rowsStored)
                             .arg(m_lastPage);
    std::fputs(kClearLine, m_out);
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
        writeLine(u"crawling "_s + text);
}

void TerminalProgress::stepProgress()
{
    std::lock_guard lock(m_mutex);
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
    std::lock_guard lock(m_mutex);
    if (report.fetched)
        ++m_totals.pagesCrawled;
    else
        ++m_totals.pagesFailed;
    m_totals.linksFound += report.linksFound;
    m_totals.rowsStored += report.rowsStored;
    if (!m_isTerminal) {
        writeLine(report.fetched ? u"%1: %2 links found, %3 rows stored"_s.arg(report.pageName)
                                       .arg(report.linksFound)
                                       .arg(report.rowsStored)
                                 : u"%1: fetch failed"_s.arg(report.pageName));
    } else if (!report.fetched) {
        writeLine(u"%1: fetch failed"_s.arg(report.pageName));
    } else {
        redrawProgress();
    }
}

TerminalProgress::Totals TerminalProgress::totals() const
{
    std::lock_guard lock(m_mutex);
    return m_totals;
}

void TerminalProgress::message(const QString &text)
{
    std::lock_guard lock(m_mutex);
    writeLine(text);
}

void TerminalProgress::finish(const QString &note)
{
    std::lock_guard lock(m_mutex);
    if (m_isTerminal)
        std::fputs(kClearLine, m_out);
    if (!note.isEmpty()) {
        std::fputs(note.toLocal8Bit().constData(), m_out);
        std::fputc('\n', m_out);
    }
    std::fputs(summaryText(m_totals).toLocal8Bit().constData(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
    // Jobs still ending must not draw a new progress line under the summary.
    m_finished = true;
}

QString TerminalProgress::summaryText(const Totals &totals)
{
    return u"pages crawled: %1, pages failed: %2, links found: %3, rows stored: %4"_s.arg(totals.pagesCrawled)
        .arg(totals.pagesFailed)
        .arg(totals.linksFound)
        .arg(totals.rowsStored);
}

} // namespace tarvic
