#pragma once

#include "core/config/configdir.h"
#include "core/alerts/keywordmatcher.h"
#include "core/config/passwordprotector.h"
#include "pausablerun.h"
#include "storeresult.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace tarvic {

class SqlDialect;

// Rows whose titles a search reads at a time where the stored marks cannot answer.
inline constexpr int kAlertScanBatch = 5000;

// The alert weights kept in `contents.alert`: a row is stored with its weight under the keyword
// list the marks follow (alert_marks.keywords, a matcher's signature). When keyword.xml changes,
// the marks are remade: the marker records the new list and that every row stored so far is to
// be marked again (marked_below), then walks down from the newest row. Until it is through, a
// search reads the rows marked under the new list by the index and matches the titles of the
// rest itself, so it never lists a row by a weight of the old list.
struct AlertMarkState {
    bool valid = false; // the database has the marks (schema step 4)
    QString keywords;   // the signature the marks follow; empty before the first list was recorded
    qint64 markedBelow = 0; // rows with a smaller id are still to be (re)marked
};

// Reads the state inside the caller's transaction, or as one statement.
AlertMarkState readAlertMarkState(QSqlDatabase &db);

// The value the insert stores for a row when the program's list has `keywords` as signature:
// its weight when the marks follow that list, -1 ("stored under another list") otherwise. The
// comparison is part of the insert, so it and a change of the list never cross.
QString alertInsertValue(const SqlDialect &dialect);

// The newest `limit` rows (ids, newest first) whose title is an alert under the matcher
// `isAlert` with the signature `keywords`: through the stored marks where they follow that list,
// by matching the titles elsewhere. False when the database did not answer, with its reason.
bool newestAlertIds(QSqlDatabase &db, const SqlDialect &dialect, const std::function<bool(const QString &)> &isAlert,
                    const QString &keywords, int limit, QList<qint64> &ids, QString &why);

// Whether every row's mark follows the list `keywords`, so that `alert > 0` selects exactly its
// alert rows. A failure is not "not yet": the caller says the database did not answer.
StoreResult<bool> alertMarksComplete(QSqlDatabase &db, const QString &keywords);

struct AlertMarkProgress {
    qint64 done = 0;  // rows marked by this walk so far
    qint64 total = 0; // rows the walk has to mark
    bool complete = false; // every row follows the list
    bool failed = false;   // the last step failed (it is tried again later)
    bool switched = false; // the last step recorded a new keyword list
};

// One walk over the table: a step marks the next rows in one short write transaction.
class AlertMarking {
public:
    AlertMarkProgress step(QSqlDatabase &db, const SqlDialect &dialect, const KeywordMatcher &matcher,
                           int batch = 2000);
    const AlertMarkProgress &progress() const { return m_progress; }

private:
    AlertMarkProgress m_progress;
    QString m_keywords; // the list the progress counts for
};

// Keeps the marks following keyword.xml beside the station's work, on a thread and connection of
// its own: it looks at the file every second, records a changed list and marks the rows again a
// step at a time, pausing between steps so the crawl's writers are served.
class AlertMarker {
public:
    using ProgressReport = std::function<void(const AlertMarkProgress &)>;

    AlertMarker(ConfigDir configDir, PasswordProtector protector, ProgressReport report);
    ~AlertMarker();
    AlertMarker(const AlertMarker &) = delete;
    AlertMarker &operator=(const AlertMarker &) = delete;

    void start();
    void stop();

private:
    void run();

    ConfigDir m_configDir;
    PasswordProtector m_protector;
    ProgressReport m_report;
    PausableRun m_run;
};

} // namespace tarvic
