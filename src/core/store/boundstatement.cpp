#include "boundstatement.h"

#include "sqldialect.h"

#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

bool execBound(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

QString articleRowColumns(const SqlDialect &dialect)
{
    return u"id, url, title, "_s % dialect.timeText(u"thetime") % u" AS thetime, taskname, editor, becollect, befrom"_s;
}

ArticleRow articleRowOf(const QSqlQuery &query)
{
    ArticleRow row;
    row.id = query.value(0).toLongLong();
    row.url = query.value(1).toString();
    row.title = query.value(2).toString();
    row.time = query.value(3).toString();
    row.taskName = query.value(4).toString();
    row.editor = query.value(5).toString();
    row.read = query.value(6).toInt() == 1;
    row.source = query.value(7).toString();
    return row;
}

} // namespace tarvic
