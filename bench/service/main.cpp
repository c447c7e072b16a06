// Times read marks through the window's article service on a large embedded database, and the
// longest stall of the caller's event loop meanwhile (the window's goal: under 16 ms). A collector
// stand-in on a connection of its own stores pages of 20 rows all along: its rows per second
// before and during the mark, and its longest wait for one page, show whether the mark lets it in.
//
//   bench_service [--rows N] [--dir DIR]
// DIR keeps the program directory (and its filled database) for the next run; without it a
// temporary one is used and removed.

#include "core/config/appsettings.h"
#include "core/store/articleservice.h"
#include "bench/benchstation.h"
#include "core/config/configdir.h"
#include "core/store/contentstore.h"
#include "core/config/oledate.h"
#include "core/config/passwordprotector.h"
#include "bench/stallmeter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <future>
#include <atomic>
#include <thread>
#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::bench;

namespace {

// Rows of 500 pages in 50 categories, every third read, in one statement.
void fill(const QString &file, qint64 rows)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"fill"_s);
    db.setDatabaseName(file);
    if (!db.open())
        qFatal("cannot open %s", qPrintable(file));
    QSqlQuery query(db);
    query.exec(u"SELECT count(*) FROM contents"_s);
    const qint64 present = query.next() ? query.value(0).toLongLong() : 0;
    if (present < rows) {
        QElapsedTimer timer;
        timer.start();
        query.prepare(u"WITH RECURSIVE seq(n) AS (SELECT ? UNION ALL SELECT n + 1 FROM seq WHERE n < ?) "
                      u"INSERT INTO contents (url, title, befrom, weight, thetime, taskname, outport, becollect, "
                      u"topclass, editor) SELECT 'http://www.site' || (n % 500) || '.cn/news/' || n || '.html', "
                      u"'第' || n || '条新闻标题：关于某地政务工作的最新进展报道', 'www.site' || (n % 500) || '.cn', 5, "
                      u"datetime('now', '-' || (n % 365) || ' days'), '站点' || (n % 500) || '号', 0, "
                      u"CASE WHEN n % 3 = 0 THEN 1 ELSE 0 END, "
                      u"'类别' || (n % 50) || '{+}站点' || (n % 500) || '号', '值班编辑' FROM seq"_s);
        query.addBindValue(present + 1);
        query.addBindValue(rows);
        if (!query.exec())
            qFatal("fill failed: %s", qPrintable(query.lastError().text()));
        std::printf("fill: %lld rows in %.1f s\n", static_cast<long long>(rows - present), timer.elapsed() / 1000.0);
    }
    query = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"fill"_s);
}

QList<qint64> unreadIds(const QString &file, int count)
{
    QList<qint64> ids;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"ids"_s);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery query(db);
        query.prepare(u"SELECT id FROM contents WHERE becollect = 0 ORDER BY random() LIMIT ?"_s);
        query.addBindValue(count);
        query.exec();
        while (query.next())
            ids.append(query.value(0).toLongLong());
    }
    QSqlDatabase::removeDatabase(u"ids"_s);
    return ids;
}

// Stores pages of 20 new rows through a store of its own until told to stop, as the collector's
// writer does.
class CollectorStandIn {
public:
    CollectorStandIn(const ConfigDir &dir, const PasswordProtector &protector)
        : m_thread([this, dir, protector] { run(dir, protector); })
    {
    }
    ~CollectorStandIn()
    {
        m_stop = true;
        m_thread.join();
    }
    // Waits for its first page: the first insert of a store loads the story window (seconds on a
    // large database), which is not what the mark is measured against.
    void waitForFirstPage() { m_firstPage.get_future().wait(); }
    // Rows stored so far, and the longest a page waited, since the last call.
    std::pair<qint64, double> take()
    {
        const qint64 rows = m_rows.exchange(0);
        const double longest = double(m_longestNs.exchange(0)) / 1e6;
        return {rows, longest};
    }

private:
    void run(const ConfigDir &dir, const PasswordProtector &protector)
    {
        ContentStore store(dir, protector);
        if (!store.open())
            qFatal("the collector stand-in cannot open the database: %s", qPrintable(store.lastError()));
        qint64 next = 0;
        QElapsedTimer clock;
        while (!m_stop) {
            QList<ContentRecord> page;
            for (int i = 0; i < 20; ++i, ++next) {
                page.append({u"http://collector.cn/%1.html"_s.arg(next), u"采集器第%1条新闻"_s.arg(next), u"collector.cn"_s,
                             oledate::format(oledate::now()), u"采集"_s, u"类别0{+}采集"_s, u"值班编辑"_s});
            }
            clock.start();
            const QList<InsertResult> results = store.insertPage(page);
            const qint64 waited = clock.nsecsElapsed();
            if (waited > m_longestNs)
                m_longestNs = waited;
            m_rows += results.count(InsertResult::Stored);
            if (!m_started) {
                m_started = true;
                m_firstPage.set_value();
            }
            // The collector's pages arrive about as fast as twenty workers fetch them.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::promise<void> m_firstPage;
    bool m_started = false;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_rows{0};
    std::atomic<qint64> m_longestNs{0};
    std::thread m_thread;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchArguments arguments = BenchArguments::parse(app.arguments());
    const qint64 rows = arguments.rows;
    const QString keepDir = arguments.keepDir;
    QTemporaryDir temporary;
    const QString root = keepDir.isEmpty() ? temporary.path() : QDir(keepDir).absolutePath();
    const ConfigDir dir(root);
    const PasswordProtector protector(root + u"/key/user.key"_s);
    writeBenchGlobalXml(dir, protector, u"data/service.db"_s);
    {
        ContentStore store(dir, protector); // the tables
        if (!store.open())
            qFatal("cannot open the database: %s", qPrintable(store.lastError()));
    }
    const QString file = root + u"/data/service.db"_s;
    fill(file, rows);

    ArticleService service(ArticleService::storeBackend(dir, protector));
    QObject window;
    StallMeter meter;
    std::optional<DatabaseStatus> status;
    meter.run([&](auto finished) {
        service.status(&window, [&, finished](DatabaseStatus answer) {
            status = answer;
            finished();
        });
    });
    std::printf("rows: %d unread of %lld\n", status ? status->unreadTotal : -1, static_cast<long long>(rows));

    // The same loop with nothing to wait for: what the machine's load alone costs.
    meter.run([](auto finished) { QTimer::singleShot(2000, finished); });
    std::printf("idle loop for 2 s: longest stall %.2f ms\n", meter.longestStallMs());

    ArticleKeys keys;
    keys.ids = unreadIds(file, 10000);
    bool ok = false;
    std::optional<CollectorStandIn> collector(std::in_place, dir, protector);
    collector->waitForFirstPage();
    (void)collector->take();
    meter.run([](auto finished) { QTimer::singleShot(1000, finished); });
    const auto [rowsBefore, longestBefore] = collector->take();
    const double markMs = meter.run([&](auto finished) {
        service.markRead(keys, &window, [&, finished](const StoreStatus &answer) {
            ok = answer.ok();
            finished();
        });
    });
    const auto [rowsDuring, longestDuring] = collector->take();
    collector.reset();
    std::printf("mark %lld rows read: %.1f ms (%s), longest stall of the caller's loop %.2f ms\n",
                static_cast<long long>(keys.ids.size()), markMs, ok ? "stored" : "FAILED", meter.longestStallMs());
    std::printf("collector beside it: %.0f rows/s in the second before, %.0f rows/s during the mark; longest wait for "
                "a page %.1f ms before, %.1f ms during\n",
                double(rowsBefore), double(rowsDuring) * 1000.0 / markMs, longestBefore, longestDuring);

    // "Mark all read" of a list: the unread rows of a category, then one request over their ids.
    ArticleKeys shown;
    const double listMs = meter.run([&](auto finished) {
        service.list(ArticleQuery::scope(u"类别7{+}"_s, ReadFilter::Unread), &window,
                     [&, finished](ArticleList list) {
                         for (const ArticleRow &row : std::as_const(list.rows))
                             shown.add(row);
                         finished();
                     });
    });
    const double listStall = meter.longestStallMs();
    const double allMs = meter.run([&](auto finished) {
        service.markRead(shown, &window, [&, finished](const StoreStatus &answer) {
            ok = answer.ok();
            finished();
        });
    });
    std::printf("list of %lld unread rows: %.1f ms (longest stall %.2f ms); mark all read: %.1f ms (%s), "
                "longest stall %.2f ms\n",
                static_cast<long long>(shown.ids.size()), listMs, listStall, allMs, ok ? "stored" : "FAILED",
                meter.longestStallMs());
    return 0;
}
