#pragma once

#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"
#include "pausablerun.h"
#include "sqldialect.h"
#include "core/story/storyindex.h"

#include <QSqlDatabase>

#include <functional>

namespace tarvic {

// How far the stories of the rows stored before they were recorded have been decided.
struct StoryFillProgress {
    qint64 done = 0;  // rows given their story by this fill so far
    qint64 total = 0; // rows without a story when the fill began
    bool complete = false;
    bool failed = false; // the last step failed (it is tried again later)
};

// The fill's walk over the table: rows in id order, each row's story decided against the rows
// of the window before it (as if it were stored now), so the fill keeps its own index of them.
class StoryFill {
public:
    explicit StoryFill(int windowDays);
    // Decides up to `batch` rows' stories in one transaction.
    StoryFillProgress step(QSqlDatabase &db, const SqlDialect &dialect, int batch = 2000);
    const StoryFillProgress &progress() const { return m_progress; }

private:
    int m_windowDays;
    StoryIndex m_index;
    qint64 m_nextId = 0;
    qint64 m_endId = -1; // the last row without a story when the fill began
    StoryFillProgress m_progress;
};

// Runs the fill beside the station's work, on a thread and a connection of its own, a step at a
// time with a pause between steps so the crawl's writers are served; a failed step is tried
// again later. Ends when every row has its story.
class StoryFiller {
public:
    using ProgressReport = std::function<void(const StoryFillProgress &)>;

    StoryFiller(ConfigDir configDir, PasswordProtector protector, ProgressReport report);
    ~StoryFiller();
    StoryFiller(const StoryFiller &) = delete;
    StoryFiller &operator=(const StoryFiller &) = delete;

    void start();
    void stop();

private:
    void run();

    ConfigDir m_configDir;
    PasswordProtector m_protector;
    ProgressReport m_report;
    PausableRun m_run;
};

} // namespace tarvic
