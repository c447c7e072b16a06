#pragma once

#include "sqldialect.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tarvic {

// One story and how far it spread: its rows (reprints included) and the times of the first and
// the last of them ("yyyy-MM-dd HH:mm:ss"), with the headline of its first row.
struct StorySpread {
    qint64 story = 0;
    qint64 rows = 0;
    QString first;
    QString last;
    QString title;
};

// The `top` stories with the most rows, most first (the older story first among equals); with
// `since` valid, only rows stored with a time from that day on count. False when the database
// did not answer.
[[nodiscard]] bool largestStories(QSqlDatabase &db, const SqlDialect &dialect, const QDate &since, int top,
                                  QList<StorySpread> &stories);

// The tab-separated lines of the stories: story, rows, first, last, headline (tabs and line
// breaks in the headline become spaces).
QString storiesTsv(const QList<StorySpread> &stories);

} // namespace tarvic
