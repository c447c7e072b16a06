#include "articledatabase.h"

#include "contentstore.h"

namespace tarvic {

ContentStoreDatabase::ContentStoreDatabase(ConfigDir configDir, PasswordProtector protector)
    : m_configDir(std::move(configDir)), m_protector(std::move(protector))
{
}

bool ContentStoreDatabase::check()
{
    ContentStore store(m_configDir, m_protector);
    return store.open();
}

int ContentStoreDatabase::unreadTotal()
{
    ContentStore store(m_configDir, m_protector);
    if (!store.open())
        return -1;
    return store.countArticles(kScopeAllUnread.toString());
}

bool ContentStoreDatabase::deleteRowsOf(const QStringList &names)
{
    ContentStore store(m_configDir, m_protector);
    if (!store.open())
        return false;
    for (const QString &name : names)
        store.deleteByName(name);
    return true;
}

void ContentStoreDatabase::markRead(const QStringList &urls)
{
    if (urls.isEmpty())
        return;
    ContentStore store(m_configDir, m_protector);
    if (!store.open())
        return;
    for (const QString &url : urls)
        store.markRead(url);
}

} // namespace tarvic
