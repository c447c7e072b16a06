/*
 * Builds three background workers from one configuration and starts them in turn.
 */
#include "storeupkeep.h"

namespace tarvic {

// Members initialise in declaration order, so the one that takes the moved arguments must stay
// declared last.
StoreUpkeep::StoreUpkeep(ConfigDir configDir, PasswordProtector protector,
                         TitleIndexBuilder::ProgressReport titleIndexReport)
    : m_titleIndex(configDir, protector, std::move(titleIndexReport)),
      m_stories(configDir, protector, nullptr),
      m_alertMarks(std::move(configDir), std::move(protector), nullptr)
{
}

StoreUpkeep::~StoreUpkeep() = default;

void StoreUpkeep::start()
{
    m_titleIndex.start();
    m_stories.start();
    m_alertMarks.start();
}

} // namespace tarvic
