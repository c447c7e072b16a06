#pragma once

#include <QString>

namespace tarvic {

// What the operator reads when the database refused a list, a search or a delete: the driver's
// reason after the station's own words, so that the box can be shown to whoever keeps the server.
inline QString queryFailedMessage(const QString &reason)
{
    return QStringLiteral("数据库查询失败：") + reason;
}

inline QString deleteFailedMessage(const QString &reason)
{
    return QStringLiteral("删除失败：") + reason;
}

} // namespace tarvic
