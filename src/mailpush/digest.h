#pragma once

#include "core/alerts/keywordmatcher.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tarvic {

// One alert row of a digest.
struct DigestRow {
    qint64 id = 0;
    QString url;
    QString title;
    QString source;   // befrom: the site
    QString page;     // the monitored page's name
    QString category; // category names from the root, "/" between them
    QString time;     // "yyyy-MM-dd HH:mm:ss"
    AlertMatch match;
    qint64 story = 0;      // the first row of its story; 0 when not known
    qint64 storyRows = 0;  // the rows of the story in the database; 0 when not known
    QList<qint64> reprints; // the other rows of its story this digest holds, shown as this one
};
using DigestRows = QList<DigestRow>;

// One row per story, the first of each (in the order given) standing for the rest, which it
// lists in `reprints`; rows of no known story stand alone.
DigestRows mergeStories(const DigestRows &rows);
// "（N 家转载）" after a story's title: N the rows of the story in the database; empty for a
// story of one row or one not known.
QString reprintNote(const DigestRow &row);

// "subject：N 条 (first title)", N the rows of the mail (a story once)
QString digestSubject(const QString &subject, const DigestRows &rows);

// The whole mail: UTF-8, multipart/alternative with a plain-text and an HTML part (each title
// linked to its address, the site, page, category and time, the keywords marked), addressed to
// the one recipient only.
QByteArray composeDigest(const QString &from, const QString &recipient, const QString &subject,
                         const DigestRows &rows, const QDateTime &now = QDateTime::currentDateTime());

// A short plain mail (the settings dialog's test mail).
QByteArray composePlainMail(const QString &from, const QString &recipient, const QString &subject,
                            const QString &text, const QDateTime &now = QDateTime::currentDateTime());

} // namespace tarvic
