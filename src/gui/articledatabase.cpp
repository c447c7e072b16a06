/*
 * Answers each request with a ContentStore built from the kept settings, opened for that call and
 * destroyed when it returns. A store that does not open ends the call early, and each method
 * reports that in its own way: false, -1 or a plain return.
 */
#include "articledatabase.h"

#include "contentstore.h"
#include "guilog.h"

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

// Callers must check for -1 before using the number, since 0 is a real count.
int ContentStoreDatabase::unreadTotal()
{
    ContentStore store(m_configDir, m_protector);
    if (!store.open())
        return -1;
    return store.countArticles(kScopeAllUnread.toString());
}

// True means the store opened and each name was passed on, not that rows were found.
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
    // Returns before a store is built, so an empty list costs no connection.
    if (urls.isEmpty())
        return;
    ContentStore store(m_configDir, m_protector);
    if (!store.open())
        return;
    for (const QString &url : urls)
        store.markRead(url);
}

bool ContentStoreDatabase::insertArticleText(const QString &url, const QString &title, const QString &text,
                                             const QString &time, const QString &editor)
{
    ContentStore store(m_configDir, m_protector);
    if (!store.open()) {
        qCWarning(lcGui) << "article text not stored: the database does not open";
        return false;
    }
    if (!store.insertArticleText(url, title, text, time, editor)) {
        qCWarning(lcGui) << "article text not stored: the table refused the row";
        return false;
    }
    return true;
}

} // namespace tarvic
