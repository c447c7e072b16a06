#pragma once

#include "alertmarks.h"
#include "storyfiller.h"
#include "titleindexbuilder.h"

#include <memory>

namespace tarvic {

// The work on the stored rows that runs beside a program's own, each part on a thread of its
// own: the title index of the rows stored before it, the stories of the rows stored before
// stories were recorded, and the alert weights of the rows stored under another keyword list.
// Every part logs its failures in the store's category; the title index also reports its
// progress. Stopped, each after its running step, when the object ends.
class StoreUpkeep {
public:
    StoreUpkeep(ConfigDir configDir, PasswordProtector protector, TitleIndexBuilder::ProgressReport titleIndexReport);
    ~StoreUpkeep();
    StoreUpkeep(const StoreUpkeep &) = delete;
    StoreUpkeep &operator=(const StoreUpkeep &) = delete;

    void start();

private:
    TitleIndexBuilder m_titleIndex;
    StoryFiller m_stories;
    AlertMarker m_alertMarks;
};

} // namespace tarvic
