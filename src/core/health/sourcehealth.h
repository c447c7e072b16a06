#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace tarvic {

// Whether a monitored page still works, judged from what its passes left behind.
enum class HealthState {
    Normal,   // 正常
    Failing,  // 失败: the last passes failed
    NoLinks,  // 无链接: the page loads but its links are gone (a layout change or a block page)
    Stalled,  // 停滞: no new row for days on a page that used to give them
    NeverRun, // 未运行: never fetched
};

// The operator's word for the state, as the report, the tree and `tarvic-collect --health` show it.
QString healthStateText(HealthState state);
// Worth the operator's attention: the tree marks it and the status area counts it.
bool isFlagged(HealthState state);
// A source that no longer delivers at all: `tarvic-collect --health` exits with its own code.
bool isBroken(HealthState state);

// What one pass over a page did.
struct PassOutcome {
    QDateTime at;
    bool fetched = false; // the page gave text
    QString result;       // the HTTP status, or the fetcher's reason when it gave nothing
    int linksFound = 0;
    int rowsNew = 0;
};

// What the database keeps of one monitored page.
struct SourceHealth {
    static constexpr int kHistoryLength = 10;

    QString name;
    QString url;
    QDateTime lastPass; // invalid: never fetched
    QString lastResult;
    int linksLast = 0;
    int rowsNewLast = 0;
    int consecutiveFailures = 0;
    QDateTime lastSuccess;
    QDateTime lastNewRow;
    QList<int> linkHistory; // links of the last successful passes, oldest first
    // The links the page gives as a rule, by which its last pass is judged: the average of the
    // five successful passes before it. It stays as it was while passes come short of links, so
    // that a layout change stays visible however long it lasts; 0 until there were five passes.
    double usualLinks = 0;

    bool hasRun() const { return lastPass.isValid(); }
};

// The global settings of the rules.
struct HealthRules {
    static constexpr int kDefaultStallDays = 7;
    static constexpr int kFailedPasses = 2;     // passes failed in a row before a page is 失败
    static constexpr int kUsualWindow = 5;      // successful passes behind the usual link count
    static constexpr int kUsualMinimum = 5;     // fewer links than this on average never count as lost
    static constexpr int kShortFraction = 5;    // under a fifth of the usual links is short

    int stallDays = kDefaultStallDays;
};

// global.xml `health` `stalldays`: the days without a new row after which a page is 停滞. A
// missing element or a value that is no positive number reads as the default.
HealthRules readHealthRules(const QString &globalFile);
// Stores the stall days; false when the file or its `health` element is missing (a writer never
// makes an element) or the file cannot be written.
[[nodiscard]] bool writeHealthRules(const QString &globalFile, const HealthRules &rules);

// The record after one more pass. A page whose address changed starts afresh: what the old
// address did says nothing about the new one.
SourceHealth recordPass(const SourceHealth &previous, const QString &name, const QString &url,
                        const PassOutcome &pass);

struct HealthVerdict {
    HealthState state = HealthState::NeverRun;
    QString reason; // why, for the tooltip and the report; empty for a page without remarks
};

// The state of a page now.
HealthVerdict judgeHealth(const SourceHealth &health, const QDateTime &now, const HealthRules &rules);

// "12,0,15": the link history as the database keeps it; unreadable entries are skipped.
QString linkHistoryText(const QList<int> &history);
QList<int> parseLinkHistory(const QString &text);

} // namespace tarvic
