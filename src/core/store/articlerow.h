#pragma once

#include <QList>
#include <QString>

namespace tarvic {

// One article from the table to a result list: what a list reads, what a crawl job previews.
struct ArticleRow {
    qint64 id = 0; // 0 until the row is read from the table (a live preview row)
    QString url;
    QString title;
    bool read = false;
    QString source; // befrom: the site
    QString time;   // "yyyy-MM-dd HH:mm:ss"
    QString taskName;
    QString editor;
    // The first row of its story and the rows the story has in the table (itself and its
    // reprints); both 0 while not known (a live preview row, a table without stories).
    qint64 story = 0;
    qint64 storyRows = 0;
};
using ArticleRows = QList<ArticleRow>;

// The rows a read mark is for: by id where the row has one, else by its address.
struct ArticleKeys {
    QList<qint64> ids;
    QStringList urls;

    bool isEmpty() const { return ids.isEmpty() && urls.isEmpty(); }
    void add(const ArticleRow &row)
    {
        if (row.id > 0)
            ids.append(row.id);
        else if (!row.url.isEmpty())
            urls.append(row.url);
    }
};

} // namespace tarvic
