#pragma once

#include "articlerow.h"
#include "sqldialect.h"

#include <QDate>
#include <QHash>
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

// Fills in the story and the story's rows of each listed row with an id, in one statement per
// kStoryCountBatch rows: each count is a range of the story index, so a list of a few hundred
// rows costs a few milliseconds whatever the table's size. False when the database did not answer
// (the rows then keep what they had).
[[nodiscard]] bool readStoryCounts(QSqlDatabase &db, ArticleRows &rows);
inline constexpr int kStoryCountBatch = 500;

// The rows of one story, the first stored first (how it spread).
[[nodiscard]] bool readStoryRows(QSqlDatabase &db, const SqlDialect &dialect, qint64 story, ArticleRows &rows);

// The rows of each story among `stories`, by story; a story without rows is not in the answer.
[[nodiscard]] bool countStoryRows(QSqlDatabase &db, const QList<qint64> &stories, QHash<qint64, qint64> &counts);

} // namespace tarvic
