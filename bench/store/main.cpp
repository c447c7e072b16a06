// Times the store's operations on a large database against the plain statements on the same
// data, the building of the title index for a database filled before it, and the rate of
// single-row inserts as the crawl jobs make them (with the title index, then without it).
//
//   bench_store [--rows N] [--dir DIR] [--pgsql "host=... port=... dbname=... user=... password=..."] [--fill-only | --search-only] [--explain]
// DIR keeps the program directory (and its filled embedded database) for the next run; without it
// a temporary one is used and removed. With --pgsql the PostgreSQL database named there is
// emptied and filled (through COPY) instead of the embedded one; one already holding N rows is
// used as it is. --search-only times the title searches alone (and leaves the database as it
// is); --explain prints the server's plan of each title search (PostgreSQL).

#include "core/config/appsettings.h"
#include "bench/benchdata.h"
#include "core/config/configdir.h"
#include "core/store/contentqueries.h"
#include "core/store/contentstore.h"
#include "core/config/oledate.h"
#include "core/config/passwordprotector.h"
#include "benchdatabase.h"
#include "pgcopy.h"
#include "core/store/schema.h"
#include "core/config/settingsfile.h"
#include "core/store/sqldialect.h"
#include "core/store/boundstatement.h"
#include "core/store/titleindex.h"
#include "core/store/storyqueries.h"
#include "core/store/titleindexbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::bench;

namespace {

// Median of `runs` timings in milliseconds, after one warm-up run.
double medianMs(int runs, const std::function<void()> &operation)
{
    // The untimed warm-up run loads caches and prepares what the first call alone would pay for.
    // An operation therefore runs `runs` + 1 times, and one that writes has already written once
    // when the timing begins.
    operation();
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        operation();
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 11 runs this is the sixth smallest time, with 3 the second, with 1 the single time
    // itself. An even count gives the upper of the two middle times. `runs` must be at least 1, as
    // the list would otherwise be empty here.
    return times[times.size() / 2];
}

// Keeps the order of the rows, so comparing two of these lists checks the order of the answers as
// well as their contents.
QStringList urlsOf(const ArticleRows &rows)
{
    QStringList urls;
    for (const ArticleRow &row : rows)
        urls.append(row.url);
    return urls;
}

} // namespace

// The order of the phases matters: the database is filled before the store opens it, the lookups
// are timed on the filled data, and the phases that add rows or take the title index away come
// last, so that they do not change what the lookups measure.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 rows = 1000000;
    QString keepDir;
    QString pgsql;
    const QStringList args = app.arguments();
    const bool fillOnly = args.contains(u"--fill-only"_s);
    const bool searchOnly = args.contains(u"--search-only"_s);
    const bool explain = args.contains(u"--explain"_s);
    // Stops one short of the end because these options need a value after them: an option given
    // last without its value is ignored and the default stays. The three switches above take no
    // value and are found anywhere in the list.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--rows")
            rows = args[i + 1].toLongLong();
        else if (args[i] == u"--dir")
            keepDir = args[i + 1];
        else if (args[i] == u"--pgsql")
            pgsql = args[i + 1];
    }
    // Declared before the stores and the connection, so it is destroyed after them and its
    // directory is removed once their files are closed. It is created even when --dir is given,
    // but then stays unused.
    QTemporaryDir temporary;
    const ConfigDir dir(keepDir.isEmpty() ? temporary.path() : keepDir);
    const PasswordProtector protector(dir.programDir() + u"key/bench.key"_s);
    const SqlDialect::Kind kind = pgsql.isEmpty() ? SqlDialect::Kind::Sqlite : SqlDialect::Kind::Pgsql;
    const auto dialect = SqlDialect::create(kind);
    // The stores opened below get only the directory and the protector, so this file is what leads
    // them to the same database as the connection `db`. It has to be written before the first of
    // them opens.
    writeGlobalXml(dir, protector, benchDatabaseSettings(pgsql, u"data/bench.db"_s));
    const QString sqliteFile = dir.programDir() + u"data/bench.db"_s;
    // SQLite creates a missing database file but not a missing directory, so the directory must be
    // there before the connection opens.
    QDir().mkpath(QFileInfo(sqliteFile).absolutePath());
    QSqlDatabase db = openBenchConnection(u"bench"_s, pgsql, sqliteFile);
    if (kind == SqlDialect::Kind::Sqlite) {
        // In WAL mode readers and a writer do not block each other, which matters once the insert
        // workers and the index builder run beside this connection. The mode is recorded in the
        // database file and so holds for other connections too.
        exec(db, u"PRAGMA journal_mode=WAL"_s);
        // A negative size is in KiB, so this allows about 1 GB of page cache. It applies to this
        // connection alone, the one that fills the tables and runs the plain statements.
        exec(db, u"PRAGMA cache_size=-1000000"_s);
    } else {
        // Silences the notices that DROP ... IF EXISTS prints for things that are not there.
        exec(db, u"SET client_min_messages = warning"_s);
        // A database of another size is filled anew; the rows the insert phases below add do not
        // count, so a database of this size is used again.
        QSqlQuery filled(db);
        // Without a contents table the statement fails and the count becomes -1, which differs
        // from a sensible --rows value, so the drops below run. The address pattern must match the
        // addresses crawlPages builds, or a kept database would be dropped and filled again on the
        // next run.
        const qint64 filledRows = filled.exec(u"SELECT count(*) FROM contents WHERE url NOT LIKE 'http://insert.example.cn/%'"_s)
                && filled.next()
            ? filled.value(0).toLongLong()
            : -1;
        filled.finish();
        if (filledRows != rows) {
            exec(db, u"DROP TABLE IF EXISTS contents, contents1, topclass_counts CASCADE"_s);
            // Dropping a table does not drop the functions its triggers or indexes use, so they
            // are named separately; CASCADE takes along what still depends on them.
            exec(db, u"DROP FUNCTION IF EXISTS contents_count_rows() CASCADE"_s);
            exec(db, u"DROP FUNCTION IF EXISTS title_bigrams(text) CASCADE"_s);
        }
    }
    if (kind == SqlDialect::Kind::Sqlite) {
        createBareTables(db, *dialect);
        // Only the missing rows are added, so a kept file can be grown by a later run with a
        // larger --rows. A file with more rows is used as it is: after a run with 1,000,000 rows
        // the insert phases may have left 1,040,000, and nothing is filled.
        const qint64 present = rowCount(db);
        if (present < rows)
            fill(db, *dialect, present, rows - present);
    } else {
        // A count below zero, as for a missing table, is taken as an empty one. After the drops
        // above the fill thus starts at row 0; a kept database has at least `rows` rows and is
        // left alone.
        const qint64 present = std::max<qint64>(rowCount(db), 0);
        if (present < rows)
            fillByCopy(db, *dialect, pgsql, present, rows - present);
    }
    if (fillOnly)
        return 0;
    // Gives the planner fresh statistics after the bulk load, without which it could choose poor
    // plans for both sides of the comparison. VACUUM cannot run inside a transaction, so this
    // connection must have none open.
    if (kind == SqlDialect::Kind::Pgsql)
        exec(db, u"VACUUM ANALYZE contents"_s);
    std::printf("rows: %lld in %d pages of %d categories (%s)\n", static_cast<long long>(rowCount(db)), kPages,
                kCategories, kind == SqlDialect::Kind::Sqlite ? "embedded database" : "PostgreSQL");

    ContentStore store(dir, protector);
    if (!store.open())
        qFatal("cannot open the store");
    // The table was filled by bulk statements, so its titles may not be indexed yet. The index has
    // to be complete before the searches below, which are meant to time it.
    if (!store.titleIndexComplete()) {
        const double seconds = buildTitleIndex(dir, protector);
        std::printf("title index built for the rows already there in %.1f s\n", seconds);
        // Statistics taken before the index was built say nothing about the values of an index on
        // an expression, so they are gathered again.
        if (kind == SqlDialect::Kind::Pgsql)
            exec(db, u"ANALYZE contents"_s);
    }
    if (kind == SqlDialect::Kind::Sqlite) {
        QSqlQuery size(db);
        // The dbstat table exists only in SQLite builds that include it. Where it is missing the
        // query fails and the size line is left out, without ending the run.
        if (size.exec(u"SELECT sum(pgsize) FROM dbstat WHERE name LIKE 'title_index%' OR name = 'contents_long_titles'"_s)
            && size.next())
            std::printf("title index size on disk: %.1f MiB (database file %.1f MiB)\n",
                        size.value(0).toDouble() / 1048576.0, double(QFileInfo(sqliteFile).size()) / 1048576.0);
    } else {
        QSqlQuery size(db);
        // The first value covers the main data of the index, the second the table with all its
        // indexes and its out-of-line storage.
        if (size.exec(u"SELECT pg_relation_size('contents_title_bigrams'), pg_total_relation_size('contents')"_s)
            && size.next())
            std::printf("title index size on disk: %.1f MiB (table with its indexes %.1f MiB)\n",
                        size.value(0).toDouble() / 1048576.0, size.value(1).toDouble() / 1048576.0);
    }

    {
        // Runs the same kinds of query on `db` but with both lookups set to plain scans, which
        // makes it the yardstick for the times and the check of the answers. The enclosing block
        // ends its life before `db` is removed at the end.
        ContentQueries plain(db, *dialect, ContentQueries::ScopeLookup::PlainScan,
                             ContentQueries::TitleLookup::PlainScan);
        using State = ContentQueries::ReadState;
        const QList<std::pair<const char *, QString>> scopes = {
            {"page", pageName(123)}, {"category", categoryName(7)}, {"root", kScopeAll.toString()}};
        // Both functions take a scope and return one number, which must come out equal. Where rows
        // are listed, it is the returned number plus the count of rows read, so 200 returned with
        // 200 rows gives 400. That sum is also what the rows column shows for them.
        struct Operation {
            const char *name;
            std::function<int(const QString &)> viaStore;
            std::function<int(const QString &)> viaPlain;
        };
        const QList<Operation> operations = {
            {"ListArticles", [&](const QString &s) { ArticleRows r; return store.listArticles(s, &r).value() + int(r.size()); },
             [&](const QString &s) { ArticleRows r; return plain.listScope(s, State::Any, &r).value() + int(r.size()); }},
            {"ListUnread", [&](const QString &s) { ArticleRows r; return store.listUnread(s, &r).value() + int(r.size()); },
             [&](const QString &s) { ArticleRows r; return plain.listScope(s, State::Unread, &r).value() + int(r.size()); }},
            {"ListRead", [&](const QString &s) { ArticleRows r; return store.listRead(s, &r).value() + int(r.size()); },
             [&](const QString &s) { ArticleRows r; return plain.listScope(s, State::Read, &r).value() + int(r.size()); }},
            {"ListArticles (count only)", [&](const QString &s) { return store.listArticles(s, nullptr).value(); },
             [&](const QString &s) { return plain.listScope(s, State::Any, nullptr).value(); }},
            {"CountArticles", [&](const QString &s) { return store.countArticles(s).value(); },
             [&](const QString &s) { return plain.countArticles(s).value(); }},
        };
        std::printf("\n%-34s %-9s %6s %10s %13s\n", "operation", "argument", "rows", "store ms", "plain stmt ms");
        // The column widths repeat those of the header line above; change both together.
        auto show = [](const char *name, const QString &argument, qsizetype found, double fast, double slow) {
            std::printf("%-34s %-9s %6lld %10.3f %13.3f\n", name, qPrintable(argument), static_cast<long long>(found),
                        fast, slow);
        };
        // With --search-only the loop gets an empty list, so no listing or count is timed.
        for (const Operation &operation : searchOnly ? QList<Operation>{} : operations) {
            for (const auto &[scopeName, scope] : scopes) {
                // The same answer both ways, or the timing means nothing.
                const int answer = operation.viaStore(scope);
                if (answer != operation.viaPlain(scope))
                    qFatal("%s %s: the store and the plain statement disagree", operation.name, scopeName);
                // The store's call is short and is repeated 11 times to steady the median. The
                // plain scan may take long, so it gets one timed run after its warm-up.
                const double fast = medianMs(11, [&] { operation.viaStore(scope); });
                const double slow = medianMs(1, [&] { operation.viaPlain(scope); });
                show(operation.name, QString::fromLatin1(scopeName), answer, fast, slow);
            }
        }
        if (!searchOnly) {
        const QString unreadScope = kScopeAllUnread.toString();
        show("CountArticles", u"unread"_s, store.countArticles(unreadScope).value(),
             medianMs(11, [&] { store.countArticles(unreadScope).value(); }),
             medianMs(1, [&] { plain.countArticles(unreadScope).value(); }));
        {
            ArticleRows a;
            ArticleRows b;
            (void)store.listLatestUnread(a);
            (void)plain.listLatestUnread(b);
            show("ListLatestUnread", u"-"_s, a.size(), medianMs(11, [&] { ArticleRows r; store.listLatestUnread(r).ok(); }),
                 medianMs(3, [&] { ArticleRows r; plain.listLatestUnread(r).ok(); }));
        }
        for (int days : {0, 1, 30}) {
            ArticleRows a;
            (void)store.listRecent(days, a);
            show("ListRecent", QString::number(days), a.size(), medianMs(11, [&] { ArticleRows r; store.listRecent(days, r).ok(); }),
                 medianMs(3, [&] { ArticleRows r; plain.listRecent(days, r).ok(); }));
        }
        // The same address is marked in every run, so after the warm-up a row with that address is
        // already read and the times are those of marking it again.
        show("MarkRead (one address)", u"-"_s, 1,
             medianMs(11, [&] { store.markRead(u"http://www.site1.cn/news/2024/12345.html"_s).ok(); }),
             medianMs(1, [&] { plain.markRead(u"http://www.site1.cn/news/2024/12345.html"_s).ok(); }));

        }

        // word() counts from 0 while the labels give ranks from 1: word(9) is rank 10 and
        // word(1999) is rank 2000.
        TitleMaker vocabulary(1);
        const QList<std::pair<const char *, QString>> words = {
            {"common 2-char word (rank 1)", vocabulary.word(0)},
            {"common 3-char word (rank 10)", vocabulary.word(9)},
            {"common 4-char word, 5 %", u"政务公开"_s},
            {"common mixed word, 1 %", u"GDP增长"_s},
            {"middle 3-char word (rank 100)", vocabulary.word(99)},
            {"middle word (rank 200)", vocabulary.word(199)},
            {"middle word (rank 500)", vocabulary.word(499)},
            {"less common word (rank 2000)", vocabulary.word(1999)},
            {"rare 3-char word (rank 29000)", vocabulary.word(28999)},
            {"rare 2-char word, 1 in 10^6", u"鲲鹏"_s},
            {"rare mixed word, 1 in 10^6", u"Tarvic罕见词组"_s},
            {"two common words side by side", vocabulary.word(0) + vocabulary.word(1)},
            {"word found nowhere", u"不存在词"_s},
            {"one character (scan)", vocabulary.word(0).left(1)},
        };
        std::printf("\nSearchTitles (at most 300 rows, newest first):\n");
        for (const auto &[name, word] : words) {
            ArticleRows indexed;
            ArticleRows scanned;
            (void)store.searchTitles(word, indexed);
            // This first scan serves both as the check of the answer and, with --search-only, as
            // the time shown. For the 14 words that makes 14 scans instead of 42, since
            // medianMs(1, ...) would add a warm-up and a timed run for each.
            QElapsedTimer plainTimer;
            plainTimer.start();
            (void)plain.searchTitles(word, scanned);
            const double plainOnce = double(plainTimer.nsecsElapsed()) / 1e6;
            if (urlsOf(indexed) != urlsOf(scanned))
                qFatal("SearchTitles %s: the store and the plain statement disagree", name);
            // Alone, the plain statement is timed once: a scan of ten million titles takes long.
            show(name, word.left(8), indexed.size(), medianMs(11, [&] { ArticleRows r; store.searchTitles(word, r).ok(); }),
                 searchOnly ? plainOnce : medianMs(1, [&] { ArticleRows r; plain.searchTitles(word, r).ok(); }));
        }
        if (explain) {
            // The server's plan of each search as the store runs it.
            const auto index = TitleIndex::create(*dialect);
            for (const auto &[name, word] : words) {
                QString statement;
                QVariantList values;
                // Words the index cannot serve have no indexed statement to explain and are passed
                // over. The row limit is the one ContentQueries declares for searches, so the plan
                // is for the same limit.
                if (!TitleIndex::canServe(word)
                    || !index->searchStatement(db, word, articleRowColumns(*dialect), ContentQueries::kSearchRowLimit,
                                               statement, values))
                    continue;
                std::printf("\nplan of %s:\n%s", name, qPrintable(explainAnalyze(pgsql, statement, values)));
            }
        }
    }

    // What follows writes to the database: it sets stories, adds articles, and drops and restores
    // a part of the title index. A search-only run has to end before that.
    if (searchOnly)
        return 0;
    {
        // The 转载 column: the stories of the rows a listing shows, read after the listing. Stories
        // as reprints make them: four rows in a row tell one story, and one row in a thousand
        // belongs to one large story.
        QSqlQuery undecided(db);
        // A kept database whose rows all have a story skips the update. One row without a story is
        // enough to run it, and it then sets the story of all rows, as the statement has no
        // condition.
        if (undecided.exec(u"SELECT count(*) FROM contents WHERE story IS NULL"_s) && undecided.next()
            && undecided.value(0).toLongLong() > 0) {
            QElapsedTimer timer;
            timer.start();
            // Ids 1 to 4 all get story 1 and ids 5, 6 and 8 get story 5, because id - ((id - 1) %
            // 4) is the first id of each group of four. Id 7 leaves its group: 7, 1007, 2007 and
            // so on share story 7, which makes about 1,000 rows in a table of 1,000,000.
            exec(db, u"UPDATE contents SET story = CASE WHEN id % 1000 = 7 THEN 7 ELSE id - ((id - 1) % 4) END"_s);
            if (kind == SqlDialect::Kind::Pgsql)
                exec(db, u"ANALYZE contents"_s);
            std::printf("\nstories recorded for the rows in %.1f s\n", double(timer.elapsed()) / 1000.0);
        }
        // Lets go of the count's statement. In SQLite a SELECT that was not read to its end keeps
        // its read transaction open, which would hold back the checkpoint of the log.
        undecided = QSqlQuery();
        std::printf("\n%-34s %-9s %6s %10s %13s\n", "the 转载 column of a listing", "argument", "rows", "list ms",
                    "stories ms");
        // Times a listing and the reading of its stories separately. `listed` is kept as the
        // listing returned it, and each story run works on a fresh copy, so no run starts from
        // rows that already carry counts; the copying is part of the time shown.
        auto storyCost = [&](const char *name, const QString &argument, const std::function<void(ArticleRows &)> &list) {
            ArticleRows listed;
            list(listed);
            ArticleRows counted = listed;
            if (!readStoryCounts(db, counted))
                qFatal("the stories of a listing cannot be read");
            const double listing = medianMs(11, [&] { ArticleRows r; list(r); });
            const double stories = medianMs(11, [&] {
                ArticleRows r = listed;
                (void)readStoryCounts(db, r);
            });
            std::printf("%-34s %-9s %6lld %10.3f %13.3f\n", name, qPrintable(argument), static_cast<long long>(listed.size()),
                        listing, stories);
        };
        storyCost("ListArticles", u"root"_s, [&](ArticleRows &r) { store.listArticles(kScopeAll.toString(), &r).value(); });
        storyCost("ListArticles", u"category"_s, [&](ArticleRows &r) { store.listArticles(categoryName(7), &r).value(); });
        storyCost("ListArticles", u"page"_s, [&](ArticleRows &r) { store.listArticles(pageName(123), &r).value(); });
        storyCost("ListRecent", u"30"_s, [&](ArticleRows &r) { store.listRecent(30, r).ok(); });
        storyCost("SearchTitles", u"政务公开"_s, [&](ArticleRows &r) { store.searchTitles(u"政务公开"_s, r).ok(); });
    }

    // The crawl job: a new store per page, one insert per link.
    constexpr int kInsertPages = 200;
    // One insertRate call stores up to 200 x 50 = 10,000 rows, and the four calls below up to
    // 40,000.
    constexpr int kLinksPerPage = 50;
    // Goes into the address of each new article, so that a later run on a kept database does not
    // meet the addresses of an earlier one.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    TitleMaker newTitles(99);
    QStringList titles;
    // The titles, 40,000 in number, are made before the clock starts, so that their making is not
    // counted as insert time.
    for (int i = 0; i < kInsertPages * kLinksPerPage * 4; ++i)
        titles.append(newTitles.title(i));
    // Runs on a worker's thread. The store is opened inside the page loop, so connecting is part
    // of the measured cost, and because a Qt SQL connection belongs to the thread that made it.
    // All workers begin at page 0, so several of them add rows to the same pages at once.
    auto crawlPages = [&](int worker, int pages, std::atomic<int> &failures) {
        for (int page = 0; page < pages; ++page) {
            ContentStore pageStore(dir, protector);
            if (!pageStore.open()) {
                // A page whose store does not open counts as 50 failed links, and the worker goes
                // on with the next page.
                failures += kLinksPerPage;
                continue;
            }
            for (int link = 0; link < kLinksPerPage; ++link) {
                ContentRecord record;
                // Stamp, worker, page and link together make the address unique, provided that no
                // two insertRate calls share worker numbers. The count of filled rows near the
                // start of main leaves these rows out by this host name.
                record.url = u"http://insert.example.cn/%1/%2/%3/%4"_s.arg(stamp).arg(worker).arg(page).arg(link);
                // Spreads the workers over the list. Worker 100 starts at 97,700 % 40,000 = 17,700
                // and worker 101 at 18,677; with 10 pages each uses 500 titles, so the two do not
                // overlap.
                record.title = titles[(worker * 977 + page * kLinksPerPage + link) % titles.size()];
                record.befrom = u"insert.example.cn"_s;
                record.thetime = oledate::format(oledate::now());
                record.taskname = pageName(page % kPages);
                record.topclass = topclassOf(page % kPages);
                record.editor = u"值班编辑"_s;
                // Any answer other than Stored counts as a failure.
                if (pageStore.insert(record) != InsertResult::Stored)
                    ++failures;
            }
            (void)pageStore.countArticles(pageName(page % kPages));
        }
    };
    // `workers` must divide kInsertPages evenly: 20 workers take 10 pages each, but 3 would take
    // 66 each and leave 2 undone, while the printed rate would still assume 200. `firstWorker`
    // keeps the addresses of the calls apart.
    auto insertRate = [&](int workers, int firstWorker) {
        std::atomic<int> failures{0};
        QElapsedTimer timer;
        timer.start();
        QList<QThread *> threads;
        for (int w = 0; w < workers; ++w) {
            // `w` is captured by value because the loop changes it while the thread starts. The
            // references to `failures` and `firstWorker` hold since all threads are waited for
            // before this function returns.
            threads.append(QThread::create([&, w] { crawlPages(firstWorker + w, kInsertPages / workers, failures); }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            thread->wait();
            // QThread::create leaves the thread object to its caller, who may delete it only after
            // it has finished.
            delete thread;
        }
        // The clock is read after the last worker is done, so the slowest one sets the time. The
        // rate divides all attempted rows, so it is to be read together with the number of
        // failures.
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("Insert, %2d workers: %d pages x %d links in %.2f s = %.0f rows/s (%d failed)\n", workers,
                    kInsertPages, kLinksPerPage, seconds, kInsertPages * kLinksPerPage / seconds, failures.load());
    };
    {
        // As in the station: a builder moves the queued rows into the index every second.
        TitleIndexBuilder drainer(dir, protector, {});
        // The builder works during both insert runs, so its load is part of their times. It is
        // destroyed with this block, before a part of the index is dropped below.
        drainer.start();
        std::printf("\nwith the title index (its builder running beside):\n");
        insertRate(1, 0);
        insertRate(20, 100);
    }
    // The check is left out for an embedded database when more than 1,000,000 rows were asked for;
    // on PostgreSQL it runs at any size.
    if (kind == SqlDialect::Kind::Pgsql || rows <= 1000000) {
        QElapsedTimer timer;
        timer.start();
        const TitleIndexCheck check = store.checkTitleIndex();
        std::printf("integrity check (%.1f s): %s\n", double(timer.elapsed()) / 1000.0, qPrintable(check.detail));
    }

    // The same inserts as the station made them before the title index. What is taken away for
    // them is put back afterwards, with their rows queued for the index, so that a kept database
    // is whole for the next run.
    const auto firstValue = [&](const QString &statement) {
        QSqlQuery query(db);
        if (!query.exec(statement) || !query.next())
            qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        return query.value(0);
    };
    // The trigger's or index's own definition is read from the catalog while it still exists, as
    // it is gone from there after the drop. Restoring from that text keeps this benchmark in step
    // with the schema without repeating it here.
    const QString indexPart = kind == SqlDialect::Kind::Sqlite
        ? firstValue(u"SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'contents_title_index_insert'"_s).toString()
        : firstValue(u"SELECT pg_get_indexdef(to_regclass('contents_title_bigrams'))"_s).toString();
    // Marks the border between the two insert phases. If the largest id is 1,020,000 here, the
    // rows added without the index are those above it; an empty table gives 0.
    const qint64 lastIndexedId = firstValue(u"SELECT coalesce(max(id), 0) FROM contents"_s).toLongLong();
    if (kind == SqlDialect::Kind::Sqlite) {
        exec(db, u"DROP TRIGGER contents_title_index_insert"_s);
    } else {
        exec(db, u"DROP INDEX contents_title_bigrams"_s);
    }
    std::printf("without the title index (as before):\n");
    insertRate(1, 1000);
    insertRate(20, 1100);
    // On PostgreSQL creating the index covers the rows already in the table, so nothing more is
    // needed. The SQLite trigger acts only on later inserts, which is why the rows it missed are
    // queued by hand next.
    exec(db, indexPart);
    if (kind == SqlDialect::Kind::Sqlite) {
        QSqlQuery queue(db);
        // OR IGNORE passes over ids that are in the queue already, so they do not make the
        // statement fail.
        queue.prepare(u"INSERT OR IGNORE INTO title_index_pending (id) SELECT id FROM contents WHERE id > ?"_s);
        queue.addBindValue(lastIndexedId);
        if (!queue.exec())
            qFatal("cannot queue the rows for the title index: %s", qPrintable(queue.lastError().text()));
    }
    {
        QElapsedTimer timer;
        timer.start();
        constexpr int kOpens = 200;
        // Each round makes, opens and destroys a store, so closing the connection is part of the
        // average.
        for (int i = 0; i < kOpens; ++i) {
            ContentStore probe(dir, protector);
            probe.open();
        }
        std::printf("Open (read global.xml, connect, check schema): %.3f ms each\n",
                    double(timer.nsecsElapsed()) / 1e6 / kOpens);
    }
    db.close();
    // Qt requires that no QSqlDatabase copy and no query still use a connection when it is
    // removed. The queries above lived in blocks that have ended, and this assignment gives up the
    // last handle held here.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"bench"_s);
    return 0;
}
