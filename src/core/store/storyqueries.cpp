/*
 * Answers questions about stories from the contents table, where a row's story column holds the id
 * of the story's first row, or NULL while undecided. Two readers fill article rows: one adds story
 * and count to rows already listed, the other loads a story's rows, and both treat an undecided
 * row as a story of its own. The ranking and the plain count see decided rows only. Results go
 * into the caller's containers, and the ranked list can then be turned into text.
 */
#include "storyqueries.h"

#include "boundstatement.h"
#include "storelog.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

bool largestStories(QSqlDatabase &db, const SqlDialect &dialect, const QDate &since, int top, QList<StorySpread> &stories)
{
    const QString condition = since.isValid() ? u" AND thetime >= "_s % dialect.timeParameter() : QString();
    // The join is on the story's id and outside the date condition, so a story that began before
    // `since` still gets its headline. LEFT keeps a story whose first row is gone, with an empty
    // title.
    const QString grouped = u"(SELECT story, count(*) AS n, min(thetime) AS first_time, max(thetime) AS last_time "
                            u"FROM contents WHERE story IS NOT NULL"_s
        % condition % u" GROUP BY story) s LEFT JOIN contents c ON c.id = s.story ORDER BY s.n DESC, s.story"_s;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(dialect.selectLimited(u"s.story, s.n, "_s % dialect.timeText(u"s.first_time") % u", "_s
                                            % dialect.timeText(u"s.last_time") % u", c.title"_s,
                                        grouped, top));
    // Must mirror the condition above: the time placeholder is in the statement only when `since`
    // is valid.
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
    // next() returns false at the end and on an error alike; only the last error tells a full list
    // from one cut short.
    return query.lastError().type() == QSqlError::NoError;
}


bool readStoryCounts(QSqlDatabase &db, ArticleRows &rows)
{
    QHash<qint64, qsizetype> at; // id → its row in the list
    QVariantList ids;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Rows without an id are left out, and a repeated id is asked for once: ids 7, 0, 7 bind a
        // single 7, mapped to the first position.
        if (rows.at(i).id > 0 && !at.contains(rows.at(i).id)) {
            at.insert(rows.at(i).id, i);
            ids.append(rows.at(i).id);
        }
    }
    // 1,200 ids make three statements, of 500, 500 and 200 placeholders.
    for (qsizetype from = 0; from < ids.size(); from += kStoryCountBatch) {
        const QVariantList slice = ids.mid(from, kStoryCountBatch);
        // A row whose story is not decided yet counts as a story of its own.
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!execBound(query,
                       u"SELECT c.id, c.story, (SELECT count(*) FROM contents r WHERE r.story = c.story) "
                       u"FROM contents c WHERE c.id IN ("_s
                           % placeholders(slice.size()) % u')',
                       slice)) {
            qCWarning(lcStore) << "the stories of" << ids.size() << "listed rows cannot be read:"
                               << query.lastError().text();
            return false;
        }
        while (query.next()) {
            ArticleRow &row = rows[at.value(query.value(0).toLongLong())];
            // For a NULL story the subquery's comparison is never true and counts 0, so the row
            // gets its own id and a count of 1.
            const bool decided = !query.value(1).isNull();
            row.story = decided ? query.value(1).toLongLong() : row.id;
            row.storyRows = decided ? std::max<qint64>(1, query.value(2).toLongLong()) : 1;
        }
        if (query.lastError().type() != QSqlError::NoError)
            return false;
    }
    // Other rows of a listed row (the same id twice) share what the first one read.
    for (ArticleRow &row : rows) {
        // A story still 0 marks a row the loop above did not fill. If the database did not return
        // the id, `first` is the row itself or equally unfilled, and it stays 0.
        if (row.id > 0 && row.story == 0) {
            const ArticleRow &first = rows.at(at.value(row.id));
            row.story = first.story;
            row.storyRows = first.storyRows;
        }
    }
    return true;
}

bool readStoryRows(QSqlDatabase &db, const SqlDialect &dialect, qint64 story, ArticleRows &rows)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The second arm finds an undecided row by its own id, the number readStoryCounts gives it as
    // its story.
    if (!execBound(query,
                   u"SELECT "_s % articleRowColumns(dialect)
                       % u" FROM contents WHERE story = ? OR (id = ? AND story IS NULL) ORDER BY contents.thetime, id"_s,
                   {story, story})) {
        qCWarning(lcStore) << "the rows of story" << story << "cannot be read:" << query.lastError().text();
        return false;
    }
    while (query.next()) {
        ArticleRow row = articleRowOf(query);
        row.story = story;
        rows.append(row);
    }
    // The count is known only after the last row is read, hence a second pass.
    for (ArticleRow &row : rows)
        row.storyRows = rows.size();
    return query.lastError().type() == QSqlError::NoError;
}

bool countStoryRows(QSqlDatabase &db, const QList<qint64> &stories, QHash<qint64, qint64> &counts)
{
    QVariantList wanted;
    for (const qint64 story : stories)
        wanted.append(story);
    for (qsizetype from = 0; from < wanted.size(); from += kStoryCountBatch) {
        const QVariantList slice = wanted.mid(from, kStoryCountBatch);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // IN never matches NULL, so undecided rows are not counted here. A story listed twice is
        // harmless, as insert() replaces its entry.
        if (!execBound(query,
                       u"SELECT story, count(*) FROM contents WHERE story IN ("_s % placeholders(slice.size())
                           % u") GROUP BY story"_s,
                       slice)) {
            qCWarning(lcStore) << "the rows of" << wanted.size() << "stories cannot be counted:"
                               << query.lastError().text();
            return false;
        }
        while (query.next())
            counts.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
        if (query.lastError().type() != QSqlError::NoError)
            return false;
    }
    return true;
}

QString storiesTsv(const QList<StorySpread> &stories)
{
    QString text;
    for (const StorySpread &story : stories) {
        QString title = story.title;
        // A raw tab or line break would split the record; "\r\n" becomes two spaces.
        title.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
        text += QString::number(story.story) % u'\t' % QString::number(story.rows) % u'\t' % story.first % u'\t'
            % story.last % u'\t' % title % u'\n';
    }
    return text;
}

} // namespace tarvic
