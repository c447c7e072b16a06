#pragma once

#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvic {

// One collected article as the mini news page lists it.
struct NewsItem {
    QString title;
    QString url;
    QString time;
    bool read = false;
};
using NewsItems = QList<NewsItem>;

// Where the mini news page reads the station's articles. The calls take as long as the database
// does: they run beside the window, never on its thread.
class NewsSource {
public:
    virtual ~NewsSource() = default;
    // The newest collected articles, newest first; nothing when the database does not open.
    virtual std::optional<NewsItems> newest(int count) = 0;
    virtual void markRead(const QString &url) = 0;
};

// The station's database, as global.xml names it; a store of its own for every call.
class ContentStoreNewsSource final : public NewsSource {
public:
    ContentStoreNewsSource(ConfigDir configDir, PasswordProtector protector);
    std::optional<NewsItems> newest(int count) override;
    void markRead(const QString &url) override;

private:
    ConfigDir m_configDir;
    PasswordProtector m_protector;
};

} // namespace tarvic
