#include "newssource.h"

#include "contentstore.h"
#include "guilog.h"

namespace tarvic {

ContentStoreNewsSource::ContentStoreNewsSource(ConfigDir configDir, PasswordProtector protector)
    : m_configDir(std::move(configDir)), m_protector(std::move(protector))
{
}

std::optional<NewsItems> ContentStoreNewsSource::newest(int count)
{
    ContentStore store(m_configDir, m_protector);
    if (!store.open()) {
        qCInfo(lcGui) << "mini news page: the database does not open";
        return std::nullopt;
    }
    ArticleRows rows;
    store.listArticles(kScopeAll.toString(), &rows);
    NewsItems items;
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
    if (store.open())
        store.markRead(url);
    else
        qCInfo(lcGui) << "mini news page: not marked read, the database does not open:" << url;
}

} // namespace tarvic
