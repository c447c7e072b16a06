/*
 * Joins the monitored pages with their stored health records, judges each at a given time and
 * renders the rows as tab-separated lines, an aligned table or CSV. readHealthReport collects the
 * inputs from disk and database, then buildHealthReport does the join on plain values. The
 * renderers use the verdicts already in the rows, so a report shows one moment throughout. The two
 * text forms share columns and flat, while the CSV keeps its own column list and quoting.
 */
#include "healthreport.h"

#include "core/store/contentstore.h"
#include "healthstore.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

QList<HealthReportRow> buildHealthReport(PageTable &pages, const QHash<QString, SourceHealth> &records,
                                         const QDateTime &now, const HealthRules &rules)
{
    QList<HealthReportRow> rows;
    pages.forEach([&](const MonitorPage &page) {
        HealthReportRow row;
        row.page = page;
        const auto record = records.constFind(page.name);
        if (record != records.cend() && record->url == page.url)
            row.health = *record;
        else {
            // Without a usable record the health keeps its default values apart from name and
            // address, and the page still gets a verdict and a row.
            row.health.name = page.name;
            row.health.url = page.url;
        }
        row.verdict = judgeHealth(row.health, now, rules);
        rows.append(row);
    });
    return rows;
}

std::optional<QList<HealthReportRow>> readHealthReport(const ConfigDir &configDir, const PasswordProtector &protector,
                                                       const QDateTime &now, QString *error)
{
    ContentStore store(configDir, protector);
    // Stays empty whether opening or reading fails, so the one test below covers both cases. The
    // error pointer may be null and is checked before each use.
    std::optional<QHash<QString, SourceHealth>> records;
    if (store.open()) {
        SourceHealthStore health(store);
        records = health.readAll();
        if (!records && error)
            *error = health.lastError();
    } else if (error) {
        *error = store.lastError();
    }
    if (!records)
        return std::nullopt;
    PageTable pages;
    // A table without pages gives an empty list, which is not the same as nullopt: that result is
    // kept for the database.
    loadPageTable(configDir.taskFile(), pages);
    return buildHealthReport(pages, *records, now, readHealthRules(configDir.globalFile()));
}

int countFlagged(const QList<HealthReportRow> &rows)
{
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const HealthReportRow &row) { return isFlagged(row.verdict.state); }));
}

int countBroken(const QList<HealthReportRow> &rows)
{
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const HealthReportRow &row) { return isBroken(row.verdict.state); }));
}

QString healthTimeText(const QDateTime &time)
{
    return time.isValid() ? time.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) : QString();
}

namespace {

QStringList columns(const HealthReportRow &row)
{
    // The order and number of values must match kHeader. healthTextTable sizes its width list from
    // the header and indexes it by position, so a ninth value without a ninth heading would run
    // past its end. healthTsv prints no header, so its readers know a column by position alone.
    return {row.page.name,
            row.page.url,
            healthStateText(row.verdict.state),
            QString::number(row.health.consecutiveFailures),
            QString::number(row.health.linksLast),
            QString::number(row.health.rowsNewLast),
            healthTimeText(row.health.lastSuccess),
            row.verdict.reason};
}

const QStringList kHeader = {u"name"_s, u"address"_s, u"state"_s, u"consecutive_failures"_s, u"links_last"_s,
                             u"rows_new_last"_s, u"last_success"_s, u"reason"_s};

QString flat(QString value)
{
    // Works on the by-value copy, one character for one, so CR LF becomes two spaces.
    for (QChar &c : value) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return value;
}

// Columns a terminal gives the text: East Asian wide characters take two.
int displayWidth(const QString &text)
{
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Ranges of UTF-16 units, from Hangul Jamo and the CJK blocks to the fullwidth forms. A
        // character outside the basic plane arrives as two surrogates, which match no range and
        // count one each, so it also comes to two columns.
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3)
            || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60)
            || (u >= 0xFFE0 && u <= 0xFFE6);
        width += wide ? 2 : 1;
    }
    return width;
}

QString csvValue(const QString &value)
{
    // The characters that would break a cell or a line cause quoting, and inner quotes are
    // doubled: a"b becomes "a""b". The value is copied first because replace changes the string in
    // place.
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    return u'"' + QString(value).replace(u"\""_s, u"\"\""_s) + u'"';
}

} // namespace

QString healthTsv(const QList<HealthReportRow> &rows)
{
    QString text;
    for (const HealthReportRow &row : rows) {
        QStringList values = columns(row);
        for (QString &value : values)
            value = flat(value);
        text += values.join(u'\t') + u'\n';
    }
    return text;
}

QString healthTextTable(const QList<HealthReportRow> &rows)
{
    QList<QStringList> lines{kHeader};
    for (const HealthReportRow &row : rows) {
        QStringList values = columns(row);
        for (QString &value : values)
            value = flat(value);
        lines.append(values);
    }
    // The header is among the lines measured, so a heading longer than all its values sets the
    // width.
    QList<int> widths(kHeader.size(), 0);
    for (const QStringList &line : std::as_const(lines)) {
        for (qsizetype i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], displayWidth(line[i]));
    }
    QString text;
    for (const QStringList &line : std::as_const(lines)) {
        QString out;
        for (qsizetype i = 0; i < line.size(); ++i) {
            out += line[i];
            // Pads by display width, not by character count, plus a gap of two: in a column 6
            // wide, a text of two Chinese characters takes 4 and gets 6 - 4 + 2 = 4 spaces. The
            // widths are maxima, so the count is never below 2. The last cell gets no padding.
            if (i + 1 < line.size())
                out += QString(widths[i] - displayWidth(line[i]) + 2, u' ');
        }
        text += out + u'\n';
    }
    return text;
}

QByteArray healthCsv(const QList<HealthReportRow> &rows)
{
    // Nine headings, matched by position with the nine values below; the link history appears here
    // and not in the text forms.
    QString text = u"名称,地址,状态,连续失败,本次链接,本次新记录,最近成功,最近十次链接,原因\r\n"_s;
    for (const HealthReportRow &row : rows) {
        // Commas in the history become spaces, so "3,5" would read "3 5" and the history needs no
        // quotes on their account.
        const QStringList values = {row.page.name,
                                    row.page.url,
                                    healthStateText(row.verdict.state),
                                    QString::number(row.health.consecutiveFailures),
                                    QString::number(row.health.linksLast),
                                    QString::number(row.health.rowsNewLast),
                                    healthTimeText(row.health.lastSuccess),
                                    linkHistoryText(row.health.linkHistory).replace(u',', u' '),
                                    row.verdict.reason};
        QStringList quoted;
        for (const QString &value : values)
            quoted.append(csvValue(value));
        text += quoted.join(u',') + u"\r\n"_s;
    }
    // toUtf8 writes no byte-order mark itself, so its three bytes are put in front.
    return "\xEF\xBB\xBF" + text.toUtf8();
}

} // namespace tarvic
