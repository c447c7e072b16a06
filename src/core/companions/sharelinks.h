#pragma once

#include "core/config/configdir.h"

#include <QString>

namespace tarvic {

// One microblog service's web share page: the address up to and including the title parameter's
// "=", and the app parameters that follow the shared text. An empty base means the service is not
// offered (the Tencent microblog closed in 2020).
struct ShareService {
    QString base;
    QString suffix;

    bool isOffered() const { return !base.isEmpty(); }
};

// The share addresses of config/share.xml, read when a page needs them.
struct ShareSettings {
    ShareService sina;
    ShareService tencent;
};

ShareSettings readShareSettings(const ConfigDir &configDir);

// The address that shares an article. The topic tag, the title and the article address are query
// values and go in percent-encoded: inserted as they are, a title with "#" or "&" would cut the
// shared text. Sina takes the address directly after the title, Tencent as its own "url" value.
QString sinaShareAddress(const ShareService &service, const QString &title, const QString &url);
QString tencentShareAddress(const ShareService &service, const QString &title, const QString &url);

} // namespace tarvic
