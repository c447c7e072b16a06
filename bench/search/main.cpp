// Times the advanced search on a large embedded database: a query of two rare words over a
// period until its first page is read, the count of its rows, and the export of about 100,000
// rows to CSV and to .xlsx.
//
//   bench_search [--rows N] [--dir DIR]
// DIR keeps the program directory (and its filled database) for the next run; without it a
// temporary one is used and removed.

#include "core/store/articlesearch.h"
#include "bench/benchdata.h"
#include "core/store/contentstore.h"
#include "quelm/resultexport.h"
#include "core/config/xmldocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::bench;

namespace {

double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

ArticleSearch parsed(const QString &text)
{
    ArticleSearch search;
    SearchQueryError error;
    if (!parseSearchQuery(text, search.query, error))
        qFatal("%s", qPrintable(error.message()));
    return search;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    initialiseXmlLibrary();
    const BenchArguments arguments = BenchArguments::parse(app.arguments());
    QTemporaryDir temporary;
    const QString root = arguments.keepDir.isEmpty() ? temporary.path() : arguments.keepDir;
    QDir().mkpath(root + u"/data"_s);
    const ConfigDir configDir(root);
    const PasswordProtector protector(root + u"/key/user.key"_s);
    writeBenchGlobalXml(configDir, protector, u"data/station.db"_s);

    const auto dialect = SqlDialect::create(SqlDialect::Kind::Sqlite);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"fill"_s);
        db.setDatabaseName(root + u"/data/station.db"_s);
        if (!db.open())
            qFatal("cannot open the database");
        createBareTables(db, *dialect);
        const qint64 have = rowCount(db);
        if (have < arguments.rows)
            fill(db, *dialect, have, arguments.rows - have);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"fill"_s);

    ContentStore store(configDir, protector);
    if (!store.open())
        qFatal("cannot open the store: %s", qPrintable(store.lastError()));
    // The words' candidates come from the title index, as on a station whose index is complete.
    if (!store.titleIndexComplete())
        std::printf("title index built in %.1f s\n", buildTitleIndex(configDir, protector));

    for (int run = 0; run < 3; ++run) {
        ArticleSearch rare = parsed(u"鲲鹏 OR 罕见词组 -不存在"_s);
        rare.filters.from = QDate::currentDate().addDays(-90);
        rare.filters.to = QDate::currentDate();
        ArticleRows rows;
        const double first = millisecondsOf([&] { store.searchPage(rare, 0, search::kPageRows, rows).ok(); });
        qint64 count = 0;
        const double counting = millisecondsOf([&] { count = store.countSearch(rare).value(); });
        std::printf("rare words over 90 days: first page %.1f ms (%lld rows), count %.1f ms (%lld)\n", first,
                    static_cast<long long>(rows.size()), counting, static_cast<long long>(count));

        ArticleSearch both = parsed(u"鲲鹏 罕见词组"_s);
        both.filters.from = QDate::currentDate().addDays(-90);
        rows.clear();
        const double bothFirst = millisecondsOf([&] { store.searchPage(both, 0, search::kPageRows, rows).ok(); });
        std::printf("two rare words, both required, over 90 days: first page %.1f ms (%lld rows)\n", bothFirst,
                    static_cast<long long>(rows.size()));

        ArticleSearch common = parsed(u"政务公开 OR GDP增长"_s);
        rows.clear();
        const double commonFirst = millisecondsOf([&] { store.searchPage(common, 0, search::kPageRows, rows).ok(); });
        std::printf("common words, no period: first page %.1f ms (%lld rows)\n", commonFirst,
                    static_cast<long long>(rows.size()));
    }

    // The newest rows of about a tenth of the year: some 100,000 of 1,000,000.
    ArticleSearch recent;
    recent.filters.from = QDate::currentDate().addDays(-36);
    for (const QString &name : {u"export.csv"_s, u"export.xlsx"_s}) {
        ExportOutcome outcome;
        const double ms = millisecondsOf([&] { outcome = exportSearch(store, recent, root + u'/' + name); });
        std::printf("export %s: %lld rows in %.0f ms, %lld bytes\n", qPrintable(name),
                    static_cast<long long>(outcome.rows), ms,
                    static_cast<long long>(QFileInfo(root + u'/' + name).size()));
    }
    return 0;
}
