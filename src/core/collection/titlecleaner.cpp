/*
 * Applies literal, case-sensitive removals and replacements to a title, one after another, each
 * working on the result of the one before.
 */
#include "titlecleaner.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

TitleCleaner::TitleCleaner(Kind kind, QList<ReplaceRule> rules)
    : m_removed(removedStrings(kind)), m_rules(std::move(rules))
{
    m_rules.removeIf([](const ReplaceRule &rule) { return rule.name.isEmpty(); });
}

QStringList TitleCleaner::removedStrings(Kind kind)
{
    // The longer "about:" form comes before the bare file name; the other way round, "about:"
    // would be left behind.
    if (kind == Kind::PageScan)
        return {u"'"_s, u"\""_s, u"\r\n"_s, u"about:gongao101009.htm"_s, u"gongao101009.htm"_s};
    return {u"'"_s,
            u"\""_s,
            u"\r\n"_s,
            u"about:gongao101009.htm"_s,
            u"返回查看全部地区"_s,
            u"含有?的内容>>"_s,
            u"按最新回复时间"_s,
            u"gongao101009.htm"_s};
}

QString TitleCleaner::clean(QString title) const
{
    for (const QString &removed : m_removed)
        title.remove(removed);
    // Rules chain: with a to b followed by b to c, an "a" ends as "c".
    for (const ReplaceRule &rule : m_rules)
        title.replace(rule.name, rule.replname);
    return title;
}

} // namespace tarvic
