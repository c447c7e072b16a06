#pragma once

#include "keywordmatcher.h"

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
};
using DigestRows = QList<DigestRow>;

// "subject：N 条 (first title)"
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
