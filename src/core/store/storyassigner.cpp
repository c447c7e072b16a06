#include "storyassigner.h"

#include "headline.h"
#include "settingsfile.h"
#include "storyindex.h"
#include "storylog.h"

#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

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

qint64 secondsOf(const QVariant &value)
{
    QDateTime time = value.typeId() == QMetaType::QDateTime ? value.toDateTime()
                                                            : QDateTime::fromString(value.toString().left(19),
                                                                                    u"yyyy-MM-dd HH:mm:ss"_s);
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

bool record(QSqlDatabase &db, qint64 id, qint64 story)
{
    QSqlQuery update(db);
    update.prepare(u"UPDATE contents SET story = ? WHERE id = ?"_s);
    update.addBindValue(story);
    update.addBindValue(id);
    if (update.exec())
        return true;
    qCWarning(lcStory) << "the story of row" << id << "was not recorded:" << update.lastError().text();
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
    const qint64 windowStart = now.addDays(-windowDays).toSecsSinceEpoch();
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
    for (const auto &[otherId, story] : std::as_const(undecided)) {
        if (!record(db, otherId, story))
            return false;
    }
    d->index.forgetBefore(windowStart);

    const Headline headline = normaliseHeadline(title);
    qint64 story = d->index.findStory(headline, windowStart);
    if (story == 0)
        story = id;
    if (!record(db, id, story))
        return false;
    d->index.add(id, story, time, headline);
    return true;
}

} // namespace tarvic
