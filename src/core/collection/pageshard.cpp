/*
 * Assigns pages to collectors by hashing their names, so collectors agree without talking to each
 * other, provided all use the same count.
 */
#include "pageshard.h"

#include <QRegularExpression>

namespace tarvic {

quint32 PageShard::hashOf(const QString &pageName)
{
    quint32 hash = 2166136261u;
    for (const char byte : pageName.toUtf8()) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
    return hash;
}

bool PageShard::owns(const QString &pageName) const
{
    if (count <= 1)
        return true;
    // The remainder is 0-based and the index 1-based: with count 3, hash 7 gives 7 % 3 + 1 = 2, so
    // shard 2 owns the page.
    return static_cast<int>(hashOf(pageName) % static_cast<quint32>(count)) + 1 == index;
}

std::optional<PageShard> PageShard::parse(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,4})/(\\d{1,4})$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int index = match.captured(1).toInt();
    const int count = match.captured(2).toInt();
    // Refuses "0/3", "4/3" and "0/0".
    if (count < 1 || index < 1 || index > count)
        return std::nullopt;
    return PageShard{index, count};
}

} // namespace tarvic
