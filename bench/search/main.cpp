// Times the advanced search on a large embedded database: a query of two rare words over a
// period until its first page is read, the count of its rows, and the export of about 100,000
// rows to CSV and to .xlsx.
//
//   bench_search [--rows N] [--dir DIR] [--pgsql "host=... port=... dbname=... user=... password=..."]
// DIR keeps the program directory (and its filled database) for the next run; without it a
// temporary one is used and removed. With --pgsql the PostgreSQL database named there is used:
// filled through COPY unless it holds N rows already (anything else in it is dropped first).

#include "core/store/articlesearch.h"
#include "bench/benchdata.h"
#include "bench/store/benchdatabase.h"
#include "bench/store/pgcopy.h"
#include "core/store/contentstore.h"
#include "quelm/resultexport.h"
#include "core/config/xmldocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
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

// A benchmark of a failed search would time the failure.
void mustRead(const StoreStatus &read)
{
    if (!read.ok())
        qFatal("the search failed: %s", qPrintable(read.reason()));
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
    const QStringList args = app.arguments();
    const qsizetype pgsqlAt = args.indexOf(u"--pgsql"_s);
    const QString pgsql = pgsqlAt > 0 && pgsqlAt + 1 < args.size() ? args.at(pgsqlAt + 1) : QString();
    QTemporaryDir temporary;
    const QString root = arguments.keepDir.isEmpty() ? temporary.path() : arguments.keepDir;
    QDir().mkpath(root + u"/data"_s);
    const ConfigDir configDir(root);
    const PasswordProtector protector(root + u"/key/user.key"_s);
    writeGlobalXml(configDir, protector, benchDatabaseSettings(pgsql, u"data/station.db"_s));

    const auto dialect = SqlDialect::create(pgsql.isEmpty() ? SqlDialect::Kind::Sqlite : SqlDialect::Kind::Pgsql);
    {
        QSqlDatabase db = openBenchConnection(u"fill"_s, pgsql, root + u"/data/station.db"_s);
        if (pgsql.isEmpty()) {
            createBareTables(db, *dialect);
            const qint64 have = rowCount(db);
            if (have < arguments.rows)
                fill(db, *dialect, have, arguments.rows - have);
        } else {
            QSqlQuery(db).exec(u"SET client_min_messages = warning"_s);
            if (std::max<qint64>(rowCount(db), 0) != arguments.rows) {
                for (const QString &statement :
                     {u"DROP TABLE IF EXISTS contents, contents1, topclass_counts, schema_version, source_health, "
                      u"mail_push_start, mail_sent, alert_marks CASCADE"_s,
                      u"DROP FUNCTION IF EXISTS contents_count_rows() CASCADE"_s,
                      u"DROP FUNCTION IF EXISTS title_bigrams(text) CASCADE"_s}) {
                    QSqlQuery drop(db);
                    if (!drop.exec(statement))
                        qFatal("%s: %s", qPrintable(statement), qPrintable(drop.lastError().text()));
                }
                fillByCopy(db, *dialect, pgsql, 0, arguments.rows);
            }
            QSqlQuery(db).exec(u"VACUUM ANALYZE contents"_s);
        }
        std::printf("rows: %lld (%s)\n", static_cast<long long>(rowCount(db)),
                    pgsql.isEmpty() ? "embedded database" : "PostgreSQL");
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
        const double first = millisecondsOf([&] { mustRead(store.searchPage(rare, 0, search::kPageRows, rows)); });
        qint64 count = 0;
        const double counting = millisecondsOf([&] {
            const StoreResult<qint64> counted = store.countSearch(rare);
            if (!counted.ok())
                qFatal("the count failed: %s", qPrintable(counted.reason()));
            count = counted.value();
        });
        std::printf("rare words over 90 days: first page %.1f ms (%lld rows), count %.1f ms (%lld)\n", first,
                    static_cast<long long>(rows.size()), counting, static_cast<long long>(count));

        ArticleSearch both = parsed(u"鲲鹏 罕见词组"_s);
        both.filters.from = QDate::currentDate().addDays(-90);
        rows.clear();
        const double bothFirst = millisecondsOf([&] { mustRead(store.searchPage(both, 0, search::kPageRows, rows)); });
        std::printf("two rare words, both required, over 90 days: first page %.1f ms (%lld rows)\n", bothFirst,
                    static_cast<long long>(rows.size()));

        ArticleSearch common = parsed(u"政务公开 OR GDP增长"_s);
        rows.clear();
        const double commonFirst = millisecondsOf([&] { mustRead(store.searchPage(common, 0, search::kPageRows, rows)); });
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
