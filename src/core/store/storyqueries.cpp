#include "storyqueries.h"

#include "storelog.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

bool largestStories(QSqlDatabase &db, const SqlDialect &dialect, const QDate &since, int top, QList<StorySpread> &stories)
{
    const QString condition = since.isValid() ? u" AND thetime >= "_s % dialect.timeParameter() : QString();
    const QString grouped = u"(SELECT story, count(*) AS n, min(thetime) AS first_time, max(thetime) AS last_time "
                            u"FROM contents WHERE story IS NOT NULL"_s
        % condition % u" GROUP BY story) s LEFT JOIN contents c ON c.id = s.story ORDER BY s.n DESC, s.story"_s;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(dialect.selectLimited(u"s.story, s.n, "_s % dialect.timeText(u"s.first_time") % u", "_s
                                            % dialect.timeText(u"s.last_time") % u", c.title"_s,
                                        grouped, top));
    if (since.isValid())
        query.addBindValue(since.startOfDay().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    if (!query.exec()) {
        qCWarning(lcStore) << "the largest stories cannot be read:" << query.lastError().text();
        return false;
    }
    while (query.next()) {
        stories.append({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toString(),
                        query.value(3).toString(), query.value(4).toString()});
    }
    return query.lastError().type() == QSqlError::NoError;
}

QString storiesTsv(const QList<StorySpread> &stories)
{
    QString text;
    for (const StorySpread &story : stories) {
        QString title = story.title;
        title.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
        text += QString::number(story.story) % u'\t' % QString::number(story.rows) % u'\t' % story.first % u'\t'
            % story.last % u'\t' % title % u'\n';
    }
    return text;
}

} // namespace tarvic
