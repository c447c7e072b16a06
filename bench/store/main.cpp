// Times the store's scope operations on a large embedded database against the plain LIKE
// statements on the same data, and the rate of single-row inserts as the crawl jobs make them.
//
//   bench_store [--rows N] [--dir DIR]
// DIR keeps the program directory (and its filled database) for the next run; without it a
// temporary one is used and removed.

#include "appsettings.h"
#include "benchstation.h"
#include "configdir.h"
#include "contentqueries.h"
#include "contentstore.h"
#include "oledate.h"
#include "passwordprotector.h"
#include "settingsfile.h"
#include "sqldialect.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::bench;

namespace {

constexpr int kCategories = 50;
constexpr int kPagesPerCategory = 10;
constexpr int kPages = kCategories * kPagesPerCategory;

QString categoryName(int category) { return u"类别%1"_s.arg(category, 2, 10, QChar(u'0')); }
QString pageName(int page) { return u"站点%1号"_s.arg(page, 3, 10, QChar(u'0')); }
QString topclassOf(int page) { return categoryName(page / kPagesPerCategory) + u"{+}"_s + pageName(page); }

qint64 rowCount(QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(u"SELECT count(*) FROM contents"_s) && query.next() ? query.value(0).toLongLong() : -1;
}

void fill(QSqlDatabase &db, qint64 rows)
{
    QRandomGenerator random(20240513);
    const QDateTime start = oledate::now().addDays(-365);
    const double secondsPerRow = 365.0 * 86400.0 / double(rows);
    QElapsedTimer timer;
    timer.start();
    QSqlQuery insert(db);
    insert.prepare(u"INSERT INTO contents (url, title, befrom, weight, thetime, taskname, outport, becollect, "
                   u"topclass, editor) VALUES (?, ?, ?, 5, ?, ?, 0, ?, ?, ?)"_s);
    constexpr qint64 kBatch = 20000;
    for (qint64 i = 0; i < rows; i += kBatch) {
        db.transaction();
        for (qint64 k = i; k < std::min(rows, i + kBatch); ++k) {
            const int page = int(random.bounded(kPages));
            insert.addBindValue(u"http://www.site%1.cn/news/2024/%2.html"_s.arg(page).arg(k));
            insert.addBindValue(u"第%1条新闻标题：关于某地政务工作的最新进展报道"_s.arg(k));
            insert.addBindValue(u"www.site%1.cn"_s.arg(page));
            insert.addBindValue(start.addSecs(qint64(double(k) * secondsPerRow)).toString(u"yyyy-MM-dd HH:mm:ss"_s));
            insert.addBindValue(pageName(page));
            insert.addBindValue(random.bounded(3) == 0 ? 1 : 0);
            insert.addBindValue(topclassOf(page));
            insert.addBindValue(u"值班编辑"_s);
            if (!insert.exec())
                qFatal("fill failed: %s", qPrintable(insert.lastError().text()));
        }
        db.commit();
        std::fprintf(stderr, "\rfilled %lld rows", static_cast<long long>(std::min(rows, i + kBatch)));
    }
    std::fprintf(stderr, "\n");
    std::printf("fill: %lld rows in %.1f s\n", static_cast<long long>(rows), double(timer.elapsed()) / 1000.0);
}

// Median of `runs` timings in milliseconds, after one warm-up run.
double medianMs(int runs, const std::function<void()> &operation)
{
    operation();
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        operation();
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchArguments arguments = BenchArguments::parse(app.arguments());
    const qint64 rows = arguments.rows;
    const QString keepDir = arguments.keepDir;
    QTemporaryDir temporary;
    const ConfigDir dir(keepDir.isEmpty() ? temporary.path() : keepDir);
    const PasswordProtector protector(dir.programDir() + u"key/bench.key"_s);
    writeBenchGlobalXml(dir, protector, u"data/bench.db"_s);

    ContentStore store(dir, protector);
    if (!store.open())
        qFatal("cannot open the embedded database");
    const auto dialect = SqlDialect::create(SqlDialect::Kind::Sqlite);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench"_s);
        db.setDatabaseName(dir.programDir() + u"data/bench.db"_s);
        if (!db.open())
            qFatal("cannot open the raw connection");
        QSqlQuery(db).exec(u"PRAGMA synchronous=NORMAL"_s);
        const qint64 present = rowCount(db);
        if (present < rows)
            fill(db, rows - present);
        std::printf("rows: %lld in %d pages of %d categories\n", static_cast<long long>(rowCount(db)), kPages,
                    kCategories);

        ContentQueries plain(db, *dialect, ContentQueries::ScopeLookup::PlainScan);
        using State = ContentQueries::ReadState;
        const QList<std::pair<const char *, QString>> scopes = {
            {"page", pageName(123)}, {"category", categoryName(7)}, {"root", kScopeAll.toString()}};
        struct Operation {
            const char *name;
            std::function<int(const QString &)> viaStore;
            std::function<int(const QString &)> viaPlain;
        };
        const QList<Operation> operations = {
            {"ListArticles", [&](const QString &s) { ArticleRows r; return store.listArticles(s, &r) + int(r.size()); },
             [&](const QString &s) { ArticleRows r; return plain.listScope(s, State::Any, &r) + int(r.size()); }},
            {"ListUnread", [&](const QString &s) { ArticleRows r; return store.listUnread(s, &r) + int(r.size()); },
             [&](const QString &s) { ArticleRows r; return plain.listScope(s, State::Unread, &r) + int(r.size()); }},
            {"ListRead", [&](const QString &s) { ArticleRows r; return store.listRead(s, &r) + int(r.size()); },
             [&](const QString &s) { ArticleRows r; return plain.listScope(s, State::Read, &r) + int(r.size()); }},
            {"ListArticles (count only)", [&](const QString &s) { return store.listArticles(s, nullptr); },
             [&](const QString &s) { return plain.listScope(s, State::Any, nullptr); }},
            {"CountArticles", [&](const QString &s) { return store.countArticles(s); },
             [&](const QString &s) { return plain.countArticles(s); }},
        };
        std::printf("\n%-26s %-9s %12s %12s %9s\n", "operation", "scope", "store ms", "LIKE scan ms", "ratio");
        for (const Operation &operation : operations) {
            for (const auto &[scopeName, scope] : scopes) {
                // The same answer both ways, or the timing means nothing.
                if (operation.viaStore(scope) != operation.viaPlain(scope))
                    qFatal("%s %s: the store and the plain statement disagree", operation.name, scopeName);
                const double fast = medianMs(21, [&] { operation.viaStore(scope); });
                const double slow = medianMs(5, [&] { operation.viaPlain(scope); });
                std::printf("%-26s %-9s %12.3f %12.3f %8.0fx\n", operation.name, scopeName, fast, slow, slow / fast);
            }
        }
        const QString unreadScope = kScopeAllUnread.toString();
        const double unreadFast = medianMs(21, [&] { store.countArticles(unreadScope); });
        const double unreadSlow = medianMs(5, [&] { plain.countArticles(unreadScope); });
        std::printf("%-26s %-9s %12.3f %12.3f %8.0fx\n", "CountArticles", "unread", unreadFast, unreadSlow,
                    unreadSlow / unreadFast);

        std::printf("\nother operations (store, ms):\n");
        std::printf("  ListLatestUnread           %9.3f\n", medianMs(11, [&] { ArticleRows r; store.listLatestUnread(r); }));
        std::printf("  ListRecent(1)              %9.3f\n", medianMs(11, [&] { ArticleRows r; store.listRecent(1, r); }));
        std::printf("  ListRecent(0)              %9.3f\n", medianMs(11, [&] { ArticleRows r; store.listRecent(0, r); }));
        std::printf("  SearchTitles(\"政务工作\")     %9.3f\n",
                    medianMs(11, [&] { ArticleRows r; store.searchTitles(u"政务工作"_s, r); }));
        std::printf("  SearchTitles(rare word)    %9.3f\n",
                    medianMs(3, [&] { ArticleRows r; store.searchTitles(u"第999999条"_s, r); }));
        std::printf("  MarkRead(one address)      %9.3f\n",
                    medianMs(3, [&] { store.markRead(u"http://www.site1.cn/news/2024/12345.html"_s); }));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"bench"_s);

    // The crawl job: a new store per page, one insert per link.
    constexpr int kInsertPages = 200;
    constexpr int kLinksPerPage = 50;
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    auto crawlPages = [&](int worker, int pages, std::atomic<int> &failures) {
        for (int page = 0; page < pages; ++page) {
            ContentStore pageStore(dir, protector);
            if (!pageStore.open()) {
                failures += kLinksPerPage;
                continue;
            }
            for (int link = 0; link < kLinksPerPage; ++link) {
                ContentRecord record;
                record.url = u"http://insert.example.cn/%1/%2/%3/%4"_s.arg(stamp).arg(worker).arg(page).arg(link);
                record.title = u"新采集的文章标题"_s;
                record.befrom = u"insert.example.cn"_s;
                record.thetime = oledate::format(oledate::now());
                record.taskname = pageName(page % kPages);
                record.topclass = topclassOf(page % kPages);
                record.editor = u"值班编辑"_s;
                if (pageStore.insert(record) != InsertResult::Stored)
                    ++failures;
            }
            pageStore.countArticles(pageName(page % kPages));
        }
    };
    {
        std::atomic<int> failures{0};
        QElapsedTimer timer;
        timer.start();
        crawlPages(0, kInsertPages, failures);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("\nInsert, one worker: %d pages x %d links in %.2f s = %.0f rows/s (%d failed)\n", kInsertPages,
                    kLinksPerPage, seconds, kInsertPages * kLinksPerPage / seconds, failures.load());
    }
    {
        constexpr int kWorkers = 20;
        std::atomic<int> failures{0};
        QElapsedTimer timer;
        timer.start();
        QList<QThread *> threads;
        for (int w = 0; w < kWorkers; ++w) {
            threads.append(QThread::create([&, w] { crawlPages(100 + w, kInsertPages / kWorkers, failures); }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("Insert, %d workers: %d pages x %d links in %.2f s = %.0f rows/s (%d failed)\n", kWorkers,
                    kInsertPages, kLinksPerPage, seconds, kInsertPages * kLinksPerPage / seconds, failures.load());
    }
    {
        QElapsedTimer timer;
        timer.start();
        constexpr int kOpens = 200;
        for (int i = 0; i < kOpens; ++i) {
            ContentStore probe(dir, protector);
            probe.open();
        }
        std::printf("Open (read global.xml, connect, check schema): %.3f ms each\n",
                    double(timer.nsecsElapsed()) / 1e6 / kOpens);
    }
    return 0;
}
