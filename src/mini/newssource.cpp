/*
 * Answers the mini news page from the station's content store. Both calls open a ContentStore of
 * their own, so a read and a mark running at the same time on different threads share no
 * connection. Failures are logged and not thrown; newest() also tells its caller by returning no
 * value.
 */
#include "newssource.h"

#include "core/store/contentstore.h"
#include "gui/common/guilog.h"

namespace tarvic {

ContentStoreNewsSource::ContentStoreNewsSource(ConfigDir configDir, PasswordProtector protector)
    : m_configDir(std::move(configDir)), m_protector(std::move(protector))
{
}

// No value stands for a failed open or read, while an empty list means that there are no articles.
std::optional<NewsItems> ContentStoreNewsSource::newest(int count)
{
    ContentStore store(m_configDir, m_protector);
    if (!store.open()) {
        qCInfo(lcGui) << "mini news page: the database does not open";
        return std::nullopt;
    }
    ArticleRows rows;
    if (const StoreResult<int> listed = store.listArticles(kScopeAll.toString(), &rows); !listed.ok()) {
        qCInfo(lcGui) << "mini news page: the newest rows cannot be read:" << listed.reason();
        return std::nullopt;
    }
    NewsItems items;
    // Takes the rows in the order listArticles gives them and stops at count, so 40 of 500 rows
    // are the first 40. A count of 0 or less gives an empty list.
    for (const ArticleRow &row : rows) {
        if (items.size() >= count)
            break;
        items.append({row.title, row.url, row.time, row.read});
    }
    return items;
}

void ContentStoreNewsSource::markRead(const QString &url)
{
    ContentStore store(m_configDir, m_protector);
    if (!store.open()) {
        qCInfo(lcGui) << "mini news page: the database does not open to mark" << url << "read";
        return;
    }
    if (const StoreStatus marked = store.markRead(url); !marked.ok())
        qCInfo(lcGui) << "mini news page:" << url << "not marked read:" << marked.reason();
    else
        qCInfo(lcGui) << "mini news page: not marked read, the database does not open:" << url;
}

} // namespace tarvic
