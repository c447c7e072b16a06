#include "storyassigner.h"

#include "schema.h"

#include "core/story/headline.h"
#include "core/config/settingsfile.h"
#include "core/story/storyindex.h"
#include "core/story/storylog.h"

#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <memory>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

int readStoryWindowDays(const QString &globalFile)
{
    SettingsFile file(globalFile);
    bool ok = false;
    const int days = file.next(u"storywindow").attribute(u"days").trimmed().toInt(&ok);
    return ok && days > 0 ? days : kDefaultStoryWindowDays;
}

namespace {

// The wall-clock time as seconds, read as if it were UTC: the window only compares times of one
// station with each other, and a conversion from local time looks up the time zone for every
// row, which cost more than the whole story decision.
qint64 wallSeconds(const QDate &date, const QTime &time)
{
    return date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() : 0;
}

qint64 secondsOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime time = value.toDateTime();
        return wallSeconds(time.date(), time.time());
    }
    // "yyyy-MM-dd HH:mm:ss", as every engine's time text is: read by position.
    const QString text = value.toString();
    auto number = [&text](qsizetype at, qsizetype length) {
        int n = 0;
        for (qsizetype i = at; i < at + length; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + int(c - u'0');
        }
        return n;
    };
    if (text.size() >= 19 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(13) == u':' && text.at(16) == u':') {
        const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
        const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
        if (std::min({year, month, day, hour, minute, second}) >= 0)
            return wallSeconds(QDate(year, month, day), QTime(hour, minute, second));
    }
    const QDateTime time = QDateTime::fromString(text.left(19), u"yyyy-MM-dd HH:mm:ss"_s);
    return wallSeconds(time.date(), time.time());
}

// Records the stories of one decision, (row id, story) each, in one transaction: a commit of
// its own for every row cost more than the decision.
bool record(QSqlDatabase &db, const SqlDialect &dialect, const QList<std::pair<qint64, qint64>> &stories)
{
    if (!beginWrite(db, dialect))
        return false;
    QSqlQuery update(db);
    bool ok = update.prepare(u"UPDATE contents SET story = ? WHERE id = ?"_s);
    for (qsizetype i = 0; ok && i < stories.size(); ++i) {
        update.bindValue(0, stories.at(i).second);
        update.bindValue(1, stories.at(i).first);
        ok = update.exec();
        if (!ok)
            qCWarning(lcStory) << "the story of row" << stories.at(i).first << "was not recorded:" << update.lastError().text();
    }
    if (ok) {
        update = QSqlQuery();
        if (commitWrite(db, dialect))
            return true;
    }
    // Taken back before the statement is let go: PostgreSQL refuses to drop it inside the failed
    // transaction.
    rollbackWrite(db, dialect);
    return false;
}

} // namespace

struct StoryAssigner::Private {
    std::mutex mutex;
    StoryIndex index;
    int windowDays = 0;
};

StoryAssigner::StoryAssigner()
    : d(new Private)
{
}

StoryAssigner::~StoryAssigner()
{
    delete d;
}

StoryAssigner &StoryAssigner::forDatabase(const QString &database)
{
    // Never destroyed: stores of worker threads may still decide while the program ends.
    static std::mutex mutex;
    static QHash<QString, StoryAssigner *> assigners;
    std::lock_guard lock(mutex);
    StoryAssigner *&assigner = assigners[database];
    if (!assigner)
        assigner = new StoryAssigner;
    return *assigner;
}

bool StoryAssigner::assign(QSqlDatabase &db, const SqlDialect &dialect, const QString &url, int windowDays)
{
    std::lock_guard lock(d->mutex);
    QSqlQuery row(db);
    row.setForwardOnly(true);
    row.prepare(u"SELECT id, title, thetime FROM contents WHERE url = ?"_s);
    row.addBindValue(url);
    if (!row.exec() || !row.next()) {
        qCWarning(lcStory) << "the stored row of" << url << "cannot be read:" << row.lastError().text();
        return false;
    }
    const qint64 id = row.value(0).toLongLong();
    const QString title = row.value(1).toString();
    const qint64 time = secondsOf(row.value(2));
    row = QSqlQuery();

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = now.addDays(-windowDays);
    const qint64 windowStart = wallSeconds(start.date(), start.time());
    // Ids only grow: a smaller one means the table was made again (emptied by a restore, say).
    if (windowDays != d->windowDays || id <= d->index.lastId()) {
        d->index = StoryIndex();
        d->windowDays = windowDays;
    }
    // The rows stored since the last decision, by this program or another; the window's rows
    // when this is the first.
    QSqlQuery since(db);
    since.setForwardOnly(true);
    since.prepare(u"SELECT id, title, thetime, story FROM contents WHERE id > ? AND id < ? AND thetime >= "_s
                  % dialect.timeParameter() % u" ORDER BY id"_s);
    since.addBindValue(d->index.lastId());
    since.addBindValue(id);
    since.addBindValue(now.addDays(-windowDays).toString(u"yyyy-MM-dd HH:mm:ss"_s));
    if (!since.exec()) {
        qCWarning(lcStory) << "the window's rows cannot be read:" << since.lastError().text();
        return false;
    }
    QList<std::pair<qint64, qint64>> undecided;
    while (since.next()) {
        const qint64 otherId = since.value(0).toLongLong();
        const Headline headline = normaliseHeadline(since.value(1).toString());
        qint64 story = since.value(3).isNull() ? 0 : since.value(3).toLongLong();
        if (story == 0) {
            story = d->index.findStory(headline, windowStart);
            if (story == 0)
                story = otherId;
            undecided.append({otherId, story});
        }
        d->index.add(otherId, story, secondsOf(since.value(2)), headline);
    }
    since = QSqlQuery();
    d->index.forgetBefore(windowStart);

    const Headline headline = normaliseHeadline(title);
    qint64 story = d->index.findStory(headline, windowStart);
    if (story == 0)
        story = id;
    undecided.append({id, story});
    if (!record(db, dialect, undecided)) {
        // The index holds decisions the table does not: the next decision reads the window
        // again and decides the rows left without a story on the way.
        d->index = StoryIndex();
        return false;
    }
    d->index.add(id, story, time, headline);
    return true;
}

} // namespace tarvic
