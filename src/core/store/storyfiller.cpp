/*
 * Gives a story to the stored rows that have none, walking up the contents table by id in batches.
 * StoryFill::step() does one batch: it reads the rows, decides them against an index of headlines
 * kept in memory, records the decisions in one transaction, and moves its position on only after
 * the commit. StoryFiller repeats the steps in the background with a short pause between them, and
 * after a failure waits and opens the store anew. The StoryFill outlives each store, so position
 * and index carry over from one connection to the next.
 */
#include "storyfiller.h"

#include "contentstore.h"
#include "schema.h"
#include "storelog.h"
#include "storyassigner.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

// The row's time in seconds, read in local time; the filler compares its rows with each other only.
qint64 localSecondsOf(const QVariant &value)
{
    // Only the first 19 characters are read, so a fraction after the seconds does not make the
    // text invalid. A time that cannot be read counts as 0.
    const QDateTime time = value.typeId() == QMetaType::QDateTime
        ? value.toDateTime()
        : QDateTime::fromString(value.toString().left(19), u"yyyy-MM-dd HH:mm:ss"_s);
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

} // namespace

StoryFill::StoryFill(int windowDays)
    : m_windowDays(windowDays)
{
}

// Begins and ends its own transaction, so none may be open on db. A failed count or read leaves
// the position as it was, so the next call repeats the same batch; a failed write goes back to the
// start. Once complete, further calls change nothing.
StoryFillProgress StoryFill::step(QSqlDatabase &db, const SqlDialect &dialect, int batch)
{
    m_progress.failed = false;
    if (m_progress.complete)
        return m_progress;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The end is fixed by the first count that succeeds and kept even when the walk starts over,
    // so rows stored later do not prolong it. With no row to decide, max(id) is null, the end
    // becomes 0 and the check below completes at once.
    if (m_endId < 0) {
        if (!query.exec(u"SELECT max(id), count(*) FROM contents WHERE story IS NULL"_s) || !query.next()) {
            qCWarning(lcStore) << "the rows without a story cannot be counted:" << query.lastError().text();
            m_progress.failed = true;
            return m_progress;
        }
        m_endId = query.isNull(0) ? 0 : query.value(0).toLongLong();
        m_progress.total = query.value(1).toLongLong();
        query = QSqlQuery(db);
        query.setForwardOnly(true);
    }
    if (m_nextId >= m_endId) {
        m_progress.complete = true;
        return m_progress;
    }
    // Rows that already have a story are read too, because undecided rows can only join stories
    // the index knows. m_nextId is the last id handled, hence the ">".
    query.prepare(dialect.selectLimited(u"id, title, thetime, story"_s, u"contents WHERE id > ? AND id <= ? ORDER BY id"_s,
                                        batch));
    query.addBindValue(m_nextId);
    query.addBindValue(m_endId);
    if (!query.exec()) {
        qCWarning(lcStore) << "the rows of a story step cannot be read:" << query.lastError().text();
        m_progress.failed = true;
        return m_progress;
    }
    struct Decided {
        qint64 id;
        qint64 story;
        qint64 time;
        Headline headline;
    };
    QList<Decided> rows;
    QList<std::pair<qint64, qint64>> updates;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        const Headline headline = normaliseHeadline(query.value(1).toString());
        const qint64 time = localSecondsOf(query.value(2));
        qint64 story = query.value(3).isNull() ? 0 : query.value(3).toLongLong();
        // The window reaches back from the row's own time, not from now, so old rows are compared
        // with their contemporaries. Seven days are 604800 seconds; the widening to qint64 keeps a
        // large setting from overflowing an int.
        const qint64 windowStart = time - qint64(m_windowDays) * 86400;
        m_index.forgetBefore(windowStart);
        if (story == 0) {
            story = m_index.findStory(headline, windowStart);
            // Zero means that no story was found, and the row then starts one under its own id:
            // row 12 without a match gets story 12, which later rows can join.
            if (story == 0)
                story = id;
            updates.append({id, story});
        }
        rows.append({id, story, time, headline});
        // Added before anything is recorded, so that later rows of the same batch can join this
        // one.
        m_index.add(id, story, time, headline);
    }
    query = QSqlQuery();
    bool ok = beginWrite(db, dialect);
    QSqlQuery update(db);
    // A row decided meanwhile (by the insert's catch-up) keeps its story.
    ok = ok && update.prepare(u"UPDATE contents SET story = ? WHERE id = ? AND story IS NULL"_s);
    for (qsizetype i = 0; ok && i < updates.size(); ++i) {
        update.addBindValue(updates.at(i).second);
        update.addBindValue(updates.at(i).first);
        ok = update.exec();
    }
    // Taken before the statement is replaced, which would lose it. It is empty when the
    // transaction could not begin or commit; the log then gives the connection's error.
    const QString why = update.lastError().text();
    update = QSqlQuery();
    if (!ok || !commitWrite(db, dialect)) {
        rollbackWrite(db, dialect);
        qCWarning(lcStore) << "a story step failed:" << (why.isEmpty() ? db.lastError().text() : why);
        // The index learnt rows that are not recorded: the next try starts over.
        m_index = StoryIndex();
        // Rows that earlier steps committed now carry a story, so the second walk only puts them
        // back into the index.
        m_nextId = 0;
        m_progress.done = 0;
        m_progress.failed = true;
        return m_progress;
    }
    // Counts the rows decided here, not the rows read: a batch whose rows all had stories moves
    // the position but not this number.
    m_progress.done += updates.size();
    // An empty batch means that no row is left up to the end. If the end is 1200 but that row was
    // deleted and 1190 is the last, the next batch is empty and the position jumps to 1200, which
    // completes the walk.
    m_nextId = rows.isEmpty() ? m_endId : rows.constLast().id;
    m_progress.complete = m_nextId >= m_endId;
    return m_progress;
}

StoryFiller::StoryFiller(ConfigDir configDir, PasswordProtector protector, ProgressReport report)
    : m_configDir(std::move(configDir))
    , m_protector(std::move(protector))
    , m_report(std::move(report))
    , m_run(QStringLiteral("story-filler"))
{
}

// The running function reaches the members through this, so it is stopped before they are
// destroyed.
StoryFiller::~StoryFiller()
{
    stop();
}

void StoryFiller::start()
{
    m_run.start([this] { run(); });
}

void StoryFiller::stop()
{
    m_run.stop();
}

// The outer loop opens a store and the inner one takes steps on it. It ends when all is decided,
// when a pause returns false, or when the store opens read-only.
void StoryFiller::run()
{
    using namespace std::chrono_literals;
    // Made once, at the first store that can be written, so a changed window setting does not
    // reach a fill already under way.
    std::unique_ptr<StoryFill> fill;
    bool reported = false;
    while (true) {
        {
            // The inner scope drops the store before the ten-second wait, so no connection is held
            // meanwhile.
            ContentStore store(m_configDir, m_protector);
            if (store.open() && !store.isReadOnly()) {
                if (!fill)
                    fill = std::make_unique<StoryFill>(readStoryWindowDays(m_configDir.globalFile()));
                while (true) {
                    const qint64 before = fill->progress().done;
                    StoryFillProgress progress;
                    const bool ok = store.useConnection(true, [&](QSqlDatabase &db, const SqlDialect &dialect) {
                        progress = fill->step(db, dialect);
                        return !progress.failed;
                    });
                    if (!ok)
                        break;
                    if (!reported && progress.total > 0)
                        qCInfo(lcStore) << "deciding the stories of" << progress.total << "rows stored before";
                    if (progress.complete && progress.total > 0)
                        qCInfo(lcStore) << "the stories of the rows stored before are decided";
                    // Reports the first good step, each one that changed the count, and the last;
                    // batches that decided nothing pass in silence. The callback runs on the
                    // filler's thread.
                    if (m_report && (!reported || progress.done != before || progress.complete))
                        m_report(progress);
                    reported = true;
                    if (progress.complete)
                        return;
                    if (!m_run.pause(20ms))
                        return;
                }
                qCInfo(lcStore) << "a story step failed; it is tried again later";
            } else if (store.isOpen()) {
                return; // a newer program's database: nothing is written
            }
        }
        if (!m_run.pause(10s))
            return;
    }
}

} // namespace tarvic
