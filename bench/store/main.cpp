// Times the store's operations on a large database against the plain statements on the same
// data, the building of the title index for a database filled before it, and the rate of
// single-row inserts as the crawl jobs make them (with the title index, then without it).
//
//   bench_store [--rows N] [--dir DIR] [--pgsql "host=... port=... dbname=... user=... password=..."] [--fill-only]
// DIR keeps the program directory (and its filled embedded database) for the next run; without it
// a temporary one is used and removed. With --pgsql the PostgreSQL database named there is
// emptied and filled instead of the embedded one.

#include "appsettings.h"
#include "configdir.h"
#include "contentqueries.h"
#include "contentstore.h"
#include "oledate.h"
#include "passwordprotector.h"
#include "schema.h"
#include "settingsfile.h"
#include "sqldialect.h"
#include "titleindexbuilder.h"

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

namespace {

constexpr int kCategories = 50;
constexpr int kPagesPerCategory = 10;
constexpr int kPages = kCategories * kPagesPerCategory;

QString categoryName(int category) { return u"类别%1"_s.arg(category, 2, 10, QChar(u'0')); }
QString pageName(int page) { return u"站点%1号"_s.arg(page, 3, 10, QChar(u'0')); }
QString topclassOf(int page) { return categoryName(page / kPagesPerCategory) + u"{+}"_s + pageName(page); }

// Titles made of words of a made-up vocabulary whose use follows Zipf's law, as words of real
// headlines do, with a few fixed words planted at known rates.
class TitleMaker {
public:
    static constexpr int kVocabulary = 30000;

    explicit TitleMaker(quint32 seed)
        : m_random(seed)
    {
        QRandomGenerator words(7);
        for (int i = 0; i < kVocabulary; ++i) {
            // 3000 characters of the CJK block, two or (one word in ten) three to a word.
            const int length = i % 10 == 9 ? 3 : 2;
            QString word;
            for (int k = 0; k < length; ++k)
                word += QChar(char16_t(0x4E00 + 300 + words.bounded(3000)));
            m_words.append(word);
        }
        double sum = 0;
        for (int i = 0; i < kVocabulary; ++i) {
            sum += 1.0 / double(i + 1);
            m_cumulative.append(sum);
        }
        for (double &c : m_cumulative)
            c /= sum;
    }

    const QString &word(int rank) const { return m_words[rank]; }

    QString title(qint64 row)
    {
        QString title;
        const int words = 4 + int(m_random.bounded(4));
        for (int i = 0; i < words; ++i) {
            title += m_words[pickRank()];
            if (i == 1 && m_random.bounded(2) == 0)
                title += u"："_s;
        }
        if (row % 20 == 3)
            title += u"政务公开"_s; // common four-character word, 5 % of the rows
        if (row % 100 == 7)
            title += u"GDP增长"_s; // common mixed word, 1 %
        if (row % 1000003 == 11)
            title += u"鲲鹏"_s; // rare two-character word, about one row in a million
        if (row % 999983 == 17)
            title = u"Tarvic罕见词组"_s + title; // rare mixed word
        if (m_random.bounded(8) == 0)
            title += u" 第%1期"_s.arg(row % 5000);
        return title;
    }

private:
    int pickRank()
    {
        const double r = m_random.generateDouble();
        return int(std::lower_bound(m_cumulative.begin(), m_cumulative.end(), r) - m_cumulative.begin());
    }

    QRandomGenerator m_random;
    QStringList m_words;
    QList<double> m_cumulative;
};

QHash<QString, QString> parseConnectionText(const QString &text)
{
    QHash<QString, QString> values;
    for (const QString &pair : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals > 0)
            values.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return values;
}

void writeGlobalXml(const ConfigDir &dir, const PasswordProtector &protector, const DatabaseSettings &settings)
{
    QDir().mkpath(dir.configFolder());
    QFile file(dir.globalFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><global/>"
                      "<database server=\"\" dbname=\"\" username=\"\" password=\"\" selectdb=\"\" accserver=\"\"/>"
                      "</config>\n") < 0)
        qFatal("cannot write global.xml");
    file.close();
    if (!writeDatabaseSettings(dir.globalFile(), settings, protector))
        qFatal("cannot write the database settings");
}

qint64 rowCount(QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(u"SELECT count(*) FROM contents"_s) && query.next() ? query.value(0).toLongLong() : -1;
}

void exec(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
}

// The bulk path: many rows per prepared statement, one transaction per batch, the tables as an
// older station made them (no title index: the station adds and builds it on first open).
void fill(QSqlDatabase &db, const SqlDialect &dialect, qint64 from, qint64 rows)
{
    constexpr int kRowsPerStatement = 250;
    constexpr qint64 kBatch = 50000;
    QRandomGenerator random(20240513 + quint32(from));
    TitleMaker titles(quint32(from) + 1);
    const QDateTime start = oledate::now().addDays(-365);
    const double secondsPerRow = 365.0 * 86400.0 / double(from + rows);
    QStringList placeholders;
    for (int i = 0; i < kRowsPerStatement; ++i)
        placeholders.append(u"(?, ?, ?, 5, "_s + dialect.timeParameter() + u", ?, 0, ?, ?, ?)"_s);
    QSqlQuery insert(db);
    if (!insert.prepare(u"INSERT INTO contents (url, title, befrom, weight, thetime, taskname, outport, becollect, "
                        u"topclass, editor) VALUES "_s + placeholders.join(u", "_s)))
        qFatal("cannot prepare the fill: %s", qPrintable(insert.lastError().text()));
    QElapsedTimer timer;
    timer.start();
    const qint64 end = from + rows;
    for (qint64 k = from; k < end;) {
        db.transaction();
        const qint64 batchEnd = std::min(end, k + kBatch);
        for (; k + kRowsPerStatement <= batchEnd; k += kRowsPerStatement) {
            for (qint64 r = k; r < k + kRowsPerStatement; ++r) {
                const int page = int(random.bounded(kPages));
                insert.addBindValue(u"http://www.site%1.cn/news/2024/%2.html"_s.arg(page).arg(r));
                insert.addBindValue(titles.title(r));
                insert.addBindValue(u"www.site%1.cn"_s.arg(page));
                insert.addBindValue(start.addSecs(qint64(double(r) * secondsPerRow)).toString(u"yyyy-MM-dd HH:mm:ss"_s));
                insert.addBindValue(pageName(page));
                insert.addBindValue(random.bounded(3) == 0 ? 1 : 0);
                insert.addBindValue(topclassOf(page));
                insert.addBindValue(u"值班编辑"_s);
            }
            if (!insert.exec())
                qFatal("fill failed: %s", qPrintable(insert.lastError().text()));
        }
        if (!db.commit())
            qFatal("fill commit failed");
        if (k < batchEnd)
            qFatal("--rows must be a multiple of %d", kRowsPerStatement);
        std::fprintf(stderr, "\rfilled %lld rows", static_cast<long long>(k));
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

QStringList urlsOf(const ArticleRows &rows)
{
    QStringList urls;
    for (const ArticleRow &row : rows)
        urls.append(row.url);
    return urls;
}

double buildTitleIndex(const ConfigDir &dir, const PasswordProtector &protector)
{
    std::mutex mutex;
    std::condition_variable done;
    bool complete = false;
    QElapsedTimer timer;
    timer.start();
    qint64 lastShown = -1;
    TitleIndexBuilder builder(dir, protector, [&](const TitleIndexProgress &progress) {
        if (progress.done / 500000 != lastShown || progress.complete) {
            lastShown = progress.done / 500000;
            std::fprintf(stderr, "\rtitle index: %lld of %lld rows", static_cast<long long>(progress.done),
                         static_cast<long long>(progress.total));
        }
        if (progress.complete) {
            std::lock_guard lock(mutex);
            complete = true;
            done.notify_all();
        }
    });
    builder.setPauses(std::chrono::milliseconds(0), std::chrono::milliseconds(1000), std::chrono::milliseconds(1000));
    builder.start();
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return complete; });
    std::fprintf(stderr, "\n");
    return double(timer.elapsed()) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 rows = 1000000;
    QString keepDir;
    QString pgsql;
    const QStringList args = app.arguments();
    const bool fillOnly = args.contains(u"--fill-only"_s);
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--rows")
            rows = args[i + 1].toLongLong();
        else if (args[i] == u"--dir")
            keepDir = args[i + 1];
        else if (args[i] == u"--pgsql")
            pgsql = args[i + 1];
    }
    QTemporaryDir temporary;
    const ConfigDir dir(keepDir.isEmpty() ? temporary.path() : keepDir);
    const PasswordProtector protector(dir.programDir() + u"key/bench.key"_s);
    const SqlDialect::Kind kind = pgsql.isEmpty() ? SqlDialect::Kind::Sqlite : SqlDialect::Kind::Pgsql;
    const auto dialect = SqlDialect::create(kind);
    const QHash<QString, QString> server = parseConnectionText(pgsql);
    DatabaseSettings settings;
    if (kind == SqlDialect::Kind::Sqlite) {
        settings.selectdb = u"access"_s;
        settings.accserver = u"data/bench.db"_s;
    } else {
        settings.selectdb = u"pgsql"_s;
        settings.server = server.value(u"host"_s) + u":"_s + server.value(u"port"_s, u"5432"_s);
        settings.dbname = server.value(u"dbname"_s);
        settings.username = server.value(u"user"_s);
        settings.password = server.value(u"password"_s);
    }
    writeGlobalXml(dir, protector, settings);
    const QString sqliteFile = dir.programDir() + u"data/bench.db"_s;

    QSqlDatabase db = QSqlDatabase::addDatabase(dialect->driverName(), u"bench"_s);
    if (kind == SqlDialect::Kind::Sqlite) {
        QDir().mkpath(QFileInfo(sqliteFile).absolutePath());
        db.setDatabaseName(sqliteFile);
    } else {
        db.setHostName(server.value(u"host"_s));
        db.setPort(server.value(u"port"_s, u"5432"_s).toInt());
        db.setDatabaseName(settings.dbname);
        db.setUserName(settings.username);
        db.setPassword(settings.password);
    }
    if (!db.open())
        qFatal("cannot open the raw connection: %s", qPrintable(db.lastError().text()));
    if (kind == SqlDialect::Kind::Sqlite) {
        exec(db, u"PRAGMA journal_mode=WAL"_s);
        exec(db, u"PRAGMA cache_size=-1000000"_s);
    } else {
        exec(db, u"SET client_min_messages = warning"_s);
        if (rowCount(db) != rows) { // a database of another size is filled anew
            exec(db, u"DROP TABLE IF EXISTS contents, contents1, topclass_counts CASCADE"_s);
            exec(db, u"DROP FUNCTION IF EXISTS contents_count_rows() CASCADE"_s);
            exec(db, u"DROP FUNCTION IF EXISTS title_bigrams(text) CASCADE"_s);
        }
    }
    if (!tableExists(db, *dialect, u"contents"_s)) {
        const SchemaScript script = SchemaScript::fromResource(dialect->schemaResource());
        for (const QString &section : {u"contents"_s, u"counts"_s}) {
            db.transaction();
            for (const QString &statement : script.statements(section))
                exec(db, statement);
            db.commit();
        }
    }
    const qint64 present = rowCount(db);
    if (present < rows)
        fill(db, *dialect, present, rows - present);
    if (fillOnly)
        return 0;
    if (kind == SqlDialect::Kind::Pgsql)
        exec(db, u"VACUUM ANALYZE contents"_s);
    std::printf("rows: %lld in %d pages of %d categories (%s)\n", static_cast<long long>(rowCount(db)), kPages,
                kCategories, kind == SqlDialect::Kind::Sqlite ? "embedded database" : "PostgreSQL");

    ContentStore store(dir, protector);
    if (!store.open())
        qFatal("cannot open the store");
    if (!store.titleIndexComplete()) {
        const double seconds = buildTitleIndex(dir, protector);
        std::printf("title index built for the rows already there in %.1f s\n", seconds);
        if (kind == SqlDialect::Kind::Pgsql)
            exec(db, u"ANALYZE contents"_s);
    }
    if (kind == SqlDialect::Kind::Sqlite) {
        QSqlQuery size(db);
        if (size.exec(u"SELECT sum(pgsize) FROM dbstat WHERE name LIKE 'title_index%' OR name = 'contents_long_titles'"_s)
            && size.next())
            std::printf("title index size on disk: %.1f MiB (database file %.1f MiB)\n",
                        size.value(0).toDouble() / 1048576.0, double(QFileInfo(sqliteFile).size()) / 1048576.0);
    } else {
        QSqlQuery size(db);
        if (size.exec(u"SELECT pg_relation_size('contents_title_bigrams'), pg_total_relation_size('contents')"_s)
            && size.next())
            std::printf("title index size on disk: %.1f MiB (table with its indexes %.1f MiB)\n",
                        size.value(0).toDouble() / 1048576.0, size.value(1).toDouble() / 1048576.0);
    }

    {
        ContentQueries plain(db, *dialect, ContentQueries::ScopeLookup::PlainScan,
                             ContentQueries::TitleLookup::PlainScan);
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
        std::printf("\n%-34s %-9s %6s %10s %13s\n", "operation", "argument", "rows", "store ms", "plain stmt ms");
        auto show = [](const char *name, const QString &argument, qsizetype found, double fast, double slow) {
            std::printf("%-34s %-9s %6lld %10.3f %13.3f\n", name, qPrintable(argument), static_cast<long long>(found),
                        fast, slow);
        };
        for (const Operation &operation : operations) {
            for (const auto &[scopeName, scope] : scopes) {
                // The same answer both ways, or the timing means nothing.
                const int answer = operation.viaStore(scope);
                if (answer != operation.viaPlain(scope))
                    qFatal("%s %s: the store and the plain statement disagree", operation.name, scopeName);
                const double fast = medianMs(11, [&] { operation.viaStore(scope); });
                const double slow = medianMs(1, [&] { operation.viaPlain(scope); });
                show(operation.name, QString::fromLatin1(scopeName), answer, fast, slow);
            }
        }
        const QString unreadScope = kScopeAllUnread.toString();
        show("CountArticles", u"unread"_s, store.countArticles(unreadScope),
             medianMs(11, [&] { store.countArticles(unreadScope); }),
             medianMs(1, [&] { plain.countArticles(unreadScope); }));
        {
            ArticleRows a;
            ArticleRows b;
            store.listLatestUnread(a);
            plain.listLatestUnread(b);
            show("ListLatestUnread", u"-"_s, a.size(), medianMs(11, [&] { ArticleRows r; store.listLatestUnread(r); }),
                 medianMs(3, [&] { ArticleRows r; plain.listLatestUnread(r); }));
        }
        for (int days : {0, 1, 30}) {
            ArticleRows a;
            store.listRecent(days, a);
            show("ListRecent", QString::number(days), a.size(), medianMs(11, [&] { ArticleRows r; store.listRecent(days, r); }),
                 medianMs(3, [&] { ArticleRows r; plain.listRecent(days, r); }));
        }
        show("MarkRead (one address)", u"-"_s, 1,
             medianMs(11, [&] { store.markRead(u"http://www.site1.cn/news/2024/12345.html"_s); }),
             medianMs(1, [&] { plain.markRead(u"http://www.site1.cn/news/2024/12345.html"_s); }));

        TitleMaker vocabulary(1);
        const QList<std::pair<const char *, QString>> words = {
            {"common 2-char word (rank 1)", vocabulary.word(0)},
            {"common 3-char word (rank 10)", vocabulary.word(9)},
            {"common 4-char word, 5 %", u"政务公开"_s},
            {"common mixed word, 1 %", u"GDP增长"_s},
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
            store.searchTitles(word, indexed);
            plain.searchTitles(word, scanned);
            if (urlsOf(indexed) != urlsOf(scanned))
                qFatal("SearchTitles %s: the store and the plain statement disagree", name);
            show(name, word.left(8), indexed.size(), medianMs(11, [&] { ArticleRows r; store.searchTitles(word, r); }),
                 medianMs(1, [&] { ArticleRows r; plain.searchTitles(word, r); }));
        }
    }

    // The crawl job: a new store per page, one insert per link.
    constexpr int kInsertPages = 200;
    constexpr int kLinksPerPage = 50;
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    TitleMaker newTitles(99);
    QStringList titles;
    for (int i = 0; i < kInsertPages * kLinksPerPage * 4; ++i)
        titles.append(newTitles.title(i));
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
                record.title = titles[(worker * 977 + page * kLinksPerPage + link) % titles.size()];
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
    auto insertRate = [&](int workers, int firstWorker) {
        std::atomic<int> failures{0};
        QElapsedTimer timer;
        timer.start();
        QList<QThread *> threads;
        for (int w = 0; w < workers; ++w) {
            threads.append(QThread::create([&, w] { crawlPages(firstWorker + w, kInsertPages / workers, failures); }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("Insert, %2d workers: %d pages x %d links in %.2f s = %.0f rows/s (%d failed)\n", workers,
                    kInsertPages, kLinksPerPage, seconds, kInsertPages * kLinksPerPage / seconds, failures.load());
    };
    {
        // As in the station: a builder moves the queued rows into the index every second.
        TitleIndexBuilder drainer(dir, protector, {});
        drainer.start();
        std::printf("\nwith the title index (its builder running beside):\n");
        insertRate(1, 0);
        insertRate(20, 100);
    }
    if (kind == SqlDialect::Kind::Pgsql || rows <= 1000000) {
        QElapsedTimer timer;
        timer.start();
        const TitleIndexCheck check = store.checkTitleIndex();
        std::printf("integrity check (%.1f s): %s\n", double(timer.elapsed()) / 1000.0, qPrintable(check.detail));
    }

    // The same inserts as the station made them before the title index.
    if (kind == SqlDialect::Kind::Sqlite) {
        exec(db, u"DROP TRIGGER contents_title_index_insert"_s);
    } else {
        exec(db, u"DROP INDEX contents_title_bigrams"_s);
    }
    std::printf("without the title index (as before):\n");
    insertRate(1, 1000);
    insertRate(20, 1100);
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
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"bench"_s);
    return 0;
}
