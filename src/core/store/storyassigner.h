#pragma once

#include "sqldialect.h"

#include <QSqlDatabase>
#include <QString>

namespace tarvic {

// The days of the window a new row's story is looked for in: <storywindow days="7"/> of
// global.xml; 7 when missing or not a positive number.
inline constexpr int kDefaultStoryWindowDays = 7;
int readStoryWindowDays(const QString &globalFile);

// Decides the story of each row a program stores. One per database and program: its index of the
// window's headlines is shared by every store on that database and brought up to date from the
// table before each decision, so rows other programs stored count too.
class StoryAssigner {
public:
    // `database` names the database (engine, host, name) so that two stations never share one.
    static StoryAssigner &forDatabase(const QString &database);

    // Decides the story of the row stored at `url` and records it; a row of the window stored
    // without a story (a failed decision, another program's) is decided and recorded on the way.
    // False when the database did not answer.
    [[nodiscard]] bool assign(QSqlDatabase &db, const SqlDialect &dialect, const QString &url, int windowDays);

private:
    StoryAssigner();
    ~StoryAssigner();
    struct Private;
    Private *d;
};

} // namespace tarvic
