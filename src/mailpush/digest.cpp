/*
 * Turns alert rows into finished mail messages, returned as bytes for an SMTP sender. Both compose
 * functions start from the same header block, then add their own content type, the blank line and
 * a base64 body; the digest builds its text and HTML versions in one pass over the rows. Stories
 * are not merged while composing: the caller runs mergeStories first and passes the rows of one
 * mail. Apart from the random Message-ID and boundary, the output depends on the arguments alone.
 */
#include "digest.h"

#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// RFC 2047 encoded words of at most 75 characters, never splitting a UTF-8 sequence.
QByteArray encodedHeader(const QString &text)
{
    bool plain = true;
    for (QChar c : text)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    // ASCII text that holds "=?" is encoded too, since a mail reader could take it for an encoded
    // word.
    if (plain && !text.contains(u"=?"))
        return text.toUtf8();
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is converted as a unit; one half alone has no UTF-8 form.
        qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(i, length).toUtf8();
        i += length - 1;
        // The frame around the base64 text takes 12 characters, which leaves 63. Base64 grows in
        // steps of four, so 45 bytes still fit (60 characters) and 46 do not (64): 15 Chinese
        // characters of three bytes fill a word.
        if ((chunk.size() + character.size() + 2) / 3 * 4 > 75 - 12) {
            words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
            chunk.clear();
        }
        chunk += character;
    }
    if (!chunk.isEmpty())
        words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
    // The space after the line break makes the next word a continuation of the same header.
    return words.join("\r\n ");
}

QByteArray base64Lines(const QByteArray &bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    // A full line of 76 characters holds 57 bytes. The last line gets its line break too, which
    // composeDigest needs so that the next boundary starts on its own line.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + "\r\n";
    return lines;
}

QByteArray headers(const QString &from, const QString &recipient, const QString &subject, const QDateTime &now)
{
    const QString domain = from.mid(from.lastIndexOf(u'@') + 1);
    const QByteArray id = QByteArray::number(now.toMSecsSinceEpoch()) + '.'
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // The sign is printed apart from the absolute minutes: -210 gives -0330, 480 gives +0800.
    const int offset = now.offsetFromUtc() / 60;
    const QByteArray zone = QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                                              std::abs(offset) % 60).toLatin1();
    // Ends without the blank line, so callers can add their Content-Type. The C locale keeps day
    // and month names English, as mail dates require.
    return "From: <" + from.toUtf8() + ">\r\n"
        + "To: <" + recipient.toUtf8() + ">\r\n"
        + "Subject: " + encodedHeader(subject) + "\r\n"
        + "Date: " + QLocale::c().toString(now, u"ddd, dd MMM yyyy HH:mm:ss "_s).toLatin1() + zone + "\r\n"
        + "Message-ID: <" + id + '@' + domain.toUtf8() + ">\r\n"
        + "MIME-Version: 1.0\r\n";
}

// The title as HTML with every occurrence of a found keyword marked (ignoring case; a keyword
// found only after NFKC, a full-width form for example, is named in the keyword line instead).
QString markedTitle(const QString &title, const QStringList &keywords)
{
    QList<std::pair<qsizetype, qsizetype>> marks;
    for (const QString &keyword : keywords) {
        // An empty keyword matches everywhere without moving the search on, so the loop below
        // would not end.
        if (keyword.isEmpty())
            continue;
        for (qsizetype at = title.indexOf(keyword, 0, Qt::CaseInsensitive); at >= 0;
             at = title.indexOf(keyword, at + keyword.size(), Qt::CaseInsensitive))
            marks.append({at, at + keyword.size()});
    }
    std::sort(marks.begin(), marks.end());
    QString html;
    qsizetype position = 0;
    for (const auto &[start, end] : marks) {
        // Overlapping marks are dropped, so tags never nest: "abc" and "bcd" in "abcd" give 0-3
        // and 1-4, and only the first is marked.
        if (start < position)
            continue;
        // The pieces are escaped one by one because the marks count characters of the unescaped
        // title.
        html += title.mid(position, start - position).toHtmlEscaped() + u"<mark>"_s
            + title.mid(start, end - start).toHtmlEscaped() + u"</mark>"_s;
        position = end;
    }
    return html + title.mid(position).toHtmlEscaped();
}

bool isWebAddress(const QString &url)
{
    return url.startsWith(u"http://", Qt::CaseInsensitive) || url.startsWith(u"https://", Qt::CaseInsensitive);
}

} // namespace

// Rows 10, 11 and 12 of stories 5, 0 and 5 become row 10, listing 12, and row 11.
DigestRows mergeStories(const DigestRows &rows)
{
    DigestRows merged;
    QHash<qint64, qsizetype> at; // story → its row in merged
    for (const DigestRow &row : rows) {
        if (row.story > 0) {
            const auto found = at.constFind(row.story);
            if (found != at.cend()) {
                merged[found.value()].reprints.append(row.id);
                continue;
            }
            // The size before the append is the index this row is about to get.
            at.insert(row.story, merged.size());
        }
        merged.append(row);
    }
    return merged;
}

QString reprintNote(const DigestRow &row)
{
    return row.storyRows > 1 ? u"（%1 家转载）"_s.arg(row.storyRows) : QString();
}

QString digestSubject(const QString &subject, const DigestRows &rows)
{
    // Line breaks in a title become single spaces here, which keeps the subject on one line.
    QString first = rows.isEmpty() ? QString() : rows.front().title.simplified();
    if (first.size() > 60)
        first = first.left(60) + u'…';
    return u"%1：%2 条 (%3)"_s.arg(subject).arg(rows.size()).arg(first);
}

QByteArray composeDigest(const QString &from, const QString &recipient, const QString &subject,
                         const DigestRows &rows, const QDateTime &now)
{
    QString text;
    QString html = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                   u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
                   u"<tr><th>标题</th><th>来源网站</th><th>页面</th><th>分类</th><th>时间</th><th>关键词</th></tr>"_s;
    for (const DigestRow &row : rows) {
        const QString keywords = row.match.keywords.join(u"、");
        const QString note = reprintNote(row);
        // One arg call fills every place at once, so a "%1" inside a title is left as it is.
        text += u"%1%9\n  %2\n  来源：%3  页面：%4  分类：%5  时间：%6  关键词：%7  预警权重：%8\n\n"_s.arg(
            row.title, row.url, row.source, row.page, row.category, row.time, keywords, QString::number(row.match.weight), note);
        const QString title = markedTitle(row.title, row.match.keywords);
        html += u"<tr><td>"_s
            + (isWebAddress(row.url) ? u"<a href=\"%1\">%2</a>"_s.arg(row.url.toHtmlEscaped(), title) : title)
            + note.toHtmlEscaped() + u"</td><td>"_s + row.source.toHtmlEscaped() + u"</td><td>"_s + row.page.toHtmlEscaped()
            + u"</td><td>"_s + row.category.toHtmlEscaped() + u"</td><td>"_s + row.time.toHtmlEscaped()
            + u"</td><td><mark>"_s + keywords.toHtmlEscaped() + u"</mark></td></tr>"_s;
    }
    html += u"</table></body></html>"_s;

    // Base64 text has no "_", so the boundary cannot occur inside a part.
    const QByteArray boundary = "=_tarvic_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // The plain text comes first because mail readers prefer the last alternative they can show.
    return headers(from, recipient, digestSubject(subject, rows), now)
        + "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n"
        + "--" + boundary + "\r\n"
        + "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + base64Lines(text.toUtf8())
        + "--" + boundary + "\r\n"
        + "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + base64Lines(html.toUtf8())
        + "--" + boundary + "--\r\n";
}

QByteArray composePlainMail(const QString &from, const QString &recipient, const QString &subject,
                            const QString &text, const QDateTime &now)
{
    return headers(from, recipient, subject, now)
        + "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + base64Lines(text.toUtf8());
}

} // namespace tarvic
