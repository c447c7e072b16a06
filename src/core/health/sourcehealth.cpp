/*
 * Folds the outcome of each pass into a page's stored record and later turns that record into a
 * verdict. recordPass carries the previous record forward, and judgeHealth reads the result
 * against the clock and the stall setting. Both rely on isShort, so a pass that reads as having
 * lost its links is also one that freezes the usual count.
 */
#include "sourcehealth.h"

#include "core/config/settingsfile.h"

#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

QString healthStateText(HealthState state)
{
    switch (state) {
    case HealthState::Normal: return u"正常"_s;
    case HealthState::Failing: return u"失败"_s;
    case HealthState::NoLinks: return u"无链接"_s;
    case HealthState::Stalled: return u"停滞"_s;
    case HealthState::NeverRun: return u"未运行"_s;
    }
    return {};
}

bool isFlagged(HealthState state)
{
    return state == HealthState::Failing || state == HealthState::NoLinks || state == HealthState::Stalled;
}

bool isBroken(HealthState state)
{
    // A stalled page is flagged but not broken, since it may still load and give links.
    return state == HealthState::Failing || state == HealthState::NoLinks;
}

HealthRules readHealthRules(const QString &globalFile)
{
    HealthRules rules;
    SettingsFile file(globalFile);
    bool ok = false;
    const int days = file.next(u"health").attribute(u"stalldays").trimmed().toInt(&ok);
    if (ok && days > 0)
        rules.stallDays = days;
    return rules;
}

bool writeHealthRules(const QString &globalFile, const HealthRules &rules)
{
    SettingsFile file(globalFile);
    XmlNode health = file.next(u"health");
    if (health.isNull())
        return false;
    health.setAttribute(u"stalldays", QString::number(rules.stallDays));
    return file.save();
}

namespace {

bool isShort(int links, double usual)
{
    // With a usual count of 20, 3 links are short (15 < 20) and 4 are not (20 < 20 fails). A usual
    // count below 5, the initial 0 included, never makes a pass short.
    return usual >= HealthRules::kUsualMinimum && links * HealthRules::kShortFraction < usual;
}

} // namespace

SourceHealth recordPass(const SourceHealth &previous, const QString &name, const QString &url,
                        const PassOutcome &pass)
{
    // Only the address is compared, so a renamed page keeps its history.
    SourceHealth next = previous.hasRun() && previous.url == url ? previous : SourceHealth{};
    next.name = name;
    next.url = url;
    next.lastPass = pass.at;
    next.lastResult = pass.result;
    // A failed pass leaves the link history and usual count alone, so an outage cannot lower what
    // the page is judged by.
    if (!pass.fetched) {
        ++next.consecutiveFailures;
        next.linksLast = 0;
        next.rowsNewLast = 0;
        return next;
    }
    next.consecutiveFailures = 0;
    next.lastSuccess = pass.at;
    next.linksLast = pass.linksFound;
    next.rowsNewLast = pass.rowsNew;
    if (pass.rowsNew > 0)
        next.lastNewRow = pass.at;
    // The usual count is that of the passes before this one, by which this one is judged. A pass
    // that was short itself leaves it alone, or a page that lost its links would look normal
    // again once its history held nothing else.
    const QList<int> &history = next.linkHistory;
    // The last entry is still the pass before this one. After five passes of 10 links, the sixth
    // sets the usual count to 10; if it finds 1 link it is short, and the seventh leaves the 10
    // standing.
    if (history.size() >= HealthRules::kUsualWindow && !isShort(history.last(), next.usualLinks))
        next.usualLinks = std::accumulate(history.cend() - HealthRules::kUsualWindow, history.cend(), 0.0)
            / HealthRules::kUsualWindow;
    next.linkHistory.append(pass.linksFound);
    while (next.linkHistory.size() > SourceHealth::kHistoryLength)
        next.linkHistory.removeFirst();
    return next;
}

HealthVerdict judgeHealth(const SourceHealth &health, const QDateTime &now, const HealthRules &rules)
{
    if (!health.hasRun())
        return {HealthState::NeverRun, u"从未采集"_s};
    if (health.consecutiveFailures >= HealthRules::kFailedPasses)
        return {HealthState::Failing, u"连续%1次失败：%2"_s.arg(health.consecutiveFailures).arg(health.lastResult)};
    // A failed pass stores 0 links, which would pass for lost links without the test for failures.
    if (health.consecutiveFailures == 0 && isShort(health.linksLast, health.usualLinks))
        return {HealthState::NoLinks,
                u"找到%1个链接，通常约%2个"_s.arg(health.linksLast).arg(qRound(health.usualLinks))};
    // A page that never gave a new row has no valid date here and cannot stall. The product is
    // taken in 64 bits because an int would overflow from 24856 days.
    if (health.lastNewRow.isValid() && health.lastNewRow.secsTo(now) >= qint64(rules.stallDays) * 24 * 3600)
        return {HealthState::Stalled, u"%1天没有新记录（最后一条：%2）"_s.arg(health.lastNewRow.daysTo(now))
                                          .arg(health.lastNewRow.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s))};
    if (health.consecutiveFailures > 0)
        return {HealthState::Normal, u"上次失败：%1"_s.arg(health.lastResult)};
    return {HealthState::Normal, {}};
}

QString linkHistoryText(const QList<int> &history)
{
    QStringList parts;
    for (int links : history)
        parts.append(QString::number(links));
    return parts.join(u',');
}

QList<int> parseLinkHistory(const QString &text)
{
    QList<int> history;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int links = part.trimmed().toInt(&ok);
        // Zero is kept: it stands for a fetched page without links.
        if (ok && links >= 0)
            history.append(links);
    }
    return history;
}

} // namespace tarvic
