/*
 * Translates the Chinese texts of the search and filter boxes into queries and read filters; a
 * text that matches no case falls through to the title search or to all rows.
 */
#include "searchrequest.h"

#include "core/config/leadingnumber.h"

namespace tarvic {

ArticleQuery searchQueryFor(const QString &mode, const QString &keyword, const QString &period,
                            const KeywordMatcher &alerts)
{
    // The matcher is captured by copy, since the argument may be a temporary that ends before the
    // query runs.
    if (mode == u"按预警")
        return ArticleQuery::alerts([alerts](const QString &title) { return alerts.alertWeight(title) > 0; },
                                    alerts.signature());
    if (mode == u"按时间")
        return ArticleQuery::recent(leadingNumber(period));
    if (mode == u"按未读")
        return ArticleQuery::latestUnread();
    return ArticleQuery::title(keyword);
}

ReadFilter listFilterFor(const QString &filter)
{
    if (filter == u"仅未读")
        return ReadFilter::Unread;
    if (filter == u"仅已读")
        return ReadFilter::Read;
    return ReadFilter::Any;
}

} // namespace tarvic
