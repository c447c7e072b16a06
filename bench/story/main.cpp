// Times the story decision of a new row: first in memory (normalising the headline, the
// candidate search and the decision) against a window of W rows, then through the store on an
// embedded database of N rows (the insert with its story decided and recorded).
//
//   bench_story [--window W] [--rows N] [--dir DIR]
// Headlines are made from the labelled pairs' headlines with three characters replaced, so they have
// the length and the characters of real ones and are distinct; a quarter of the new rows are
// decorated reprints of rows of the window. DIR keeps the filled database for the next run.

#include "core/store/contentstore.h"
#include "core/story/headline.h"
#include "core/config/oledate.h"
#include "core/config/passwordprotector.h"
#include "core/config/settingsfile.h"
#include "core/story/storyindex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

QStringList seedHeadlines()
{
    QFile file(QStringLiteral(TARVIC_SOURCE_DIR "/tests/story/headlinepairs.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the labelled pairs");
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QStringList seeds;
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(u'\t');
        if (fields.size() == 4 && !fields.at(0).startsWith(u'#'))
            seeds << fields.at(2) << fields.at(3);
    }
    seeds.removeDuplicates();
    return seeds;
}

class Headlines {
public:
    Headlines()
        : m_seeds(seedHeadlines())
        , m_random(7)
    {
    }
    // A distinct headline: a seed with three characters in a row replaced by made-up ones (a
    // word put in would be more detail of the seed's story).
    QString next()
    {
        // Pieces of three headlines, so that no two share more than a piece by chance.
        QString title;
        for (int piece = 0; piece < 3; ++piece) {
            const QString &seed = m_seeds.at(int(m_random.bounded(quint32(m_seeds.size()))));
            const qsizetype length = 4 + qsizetype(m_random.bounded(5u));
            title += seed.mid(qsizetype(m_random.bounded(quint32(std::max<qsizetype>(1, seed.size() - length)))), length);
        }
        const qsizetype at = title.size() > 3 ? qsizetype(m_random.bounded(quint32(title.size() - 3))) : 0;
        for (qsizetype i = at; i < at + 3 && i < title.size(); ++i) {
            // A character of the headlines, as often as they use it (random code points would be
            // traditional ones a third of the time).
            const QString &other = m_seeds.at(int(m_random.bounded(quint32(m_seeds.size()))));
            title[i] = other.at(qsizetype(m_random.bounded(quint32(other.size()))));
        }
        return title;
    }
    QString reprintOf(const QString &title)
    {
        static const QStringList dress = {u"【转载】%1"_s, u"%1_新浪新闻"_s, u"新华社：%1"_s, u"%1 - 人民网"_s, u"[视频]%1"_s};
        return dress.at(int(m_random.bounded(quint32(dress.size())))).arg(title);
    }
    quint32 bounded(quint32 n) { return m_random.bounded(n); }

private:
    QStringList m_seeds;
    QRandomGenerator m_random;
};

// The processor time of this thread: on a machine shared with other work the wall time also
// counts the waits for a processor, which say nothing of the decision.
double threadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

long residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void inMemory(int window, int decisions)
{
    Headlines headlines;
    QStringList stored;
    stored.reserve(window);
    const long before = residentKiB();
    StoryIndex index;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < window; ++i) {
        stored.append(headlines.next());
        index.add(i + 1, i + 1, i, normaliseHeadline(stored.constLast()));
    }
    std::printf("in memory: %d rows filed in %.1f s, %.0f MiB more resident\n", window, timer.elapsed() / 1000.0,
                (residentKiB() - before) / 1024.0);
    timer.restart();
    double cpu = threadCpuMicros();
    qsizetype characters = 0;
    for (int i = 0; i < 100000; ++i)
        characters += normaliseHeadline(stored.at(i % window)).text.size();
    std::printf("in memory: normalising a headline: %.1f us, %.1f us of processor time (%lld characters kept)\n",
                double(timer.nsecsElapsed()) / 1000.0 / 100000, (threadCpuMicros() - cpu) / 100000,
                qlonglong(characters));
    int merged = 0;
    qint64 checked = 0;
    timer.restart();
    cpu = threadCpuMicros();
    for (int i = 0; i < decisions; ++i) {
        const bool reprint = i % 4 == 0;
        const QString title = reprint ? headlines.reprintOf(stored.at(int(headlines.bounded(quint32(window)))))
                                      : headlines.next();
        merged += index.findStory(normaliseHeadline(title)) != 0 ? 1 : 0;
        checked += index.lastChecked();
    }
    const double micros = double(timer.nsecsElapsed()) / 1000.0 / decisions;
    const double cpuMicros = (threadCpuMicros() - cpu) / decisions;
    std::printf("in memory: %d decisions against %d rows: %.1f us per row (%.1f us of processor time), %.2f "
                "candidates checked per row, %d merged (%d reprints among them)\n",
                decisions, window, micros, cpuMicros, double(checked) / decisions, merged, (decisions + 3) / 4);
}

void throughStore(const QString &dirPath, qint64 rows, int window, int inserts)
{
    const ConfigDir configDir(dirPath);
    QDir().mkpath(configDir.configFolder());
    const PasswordProtector protector(dirPath + u"/key/user.key"_s);
    QFile global(configDir.globalFile());
    if (!global.exists()) {
        if (!global.open(QIODevice::WriteOnly)
            || global.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><global show_result=\"true\"/>"
                            "<database server=\"\" dbname=\"\" username=\"\" password=\"\" selectdb=\"access\" "
                            "accserver=\"data/station.db\"/></config>\n") < 0)
            qFatal("cannot write global.xml");
        global.close();
    }
    Headlines headlines;
    {
        ContentStore store(configDir, protector);
        if (!store.open())
            qFatal("cannot open the store: %s", qPrintable(store.lastError()));
        qint64 have = 0;
        (void)store.useConnection(false, [&](QSqlDatabase &db, const SqlDialect &) {
            QSqlQuery count(db);
            if (count.exec(u"SELECT count(*) FROM contents"_s) && count.next())
                have = count.value(0).toLongLong();
            return true;
        });
        if (have < rows) {
            QElapsedTimer timer;
            timer.start();
            // The rows spread over rows / window weeks, newest last, so that a week holds `window` rows.
            const QDateTime now = QDateTime::currentDateTime();
            const qint64 span = qint64(7) * 86400 * rows / window;
            (void)store.useConnection(true, [&](QSqlDatabase &db, const SqlDialect &) {
                QSqlQuery query(db);
                for (qint64 i = have; i < rows;) {
                    db.transaction();
                    query.prepare(u"INSERT INTO contents (url, title, weight, thetime, taskname, becollect, topclass, story) "
                                  u"VALUES (?, ?, 5, ?, '页', 0, '类{+}页', ?)"_s);
                    for (int b = 0; b < 50000 && i < rows; ++b, ++i) {
                        query.addBindValue(u"http://bench.test/%1"_s.arg(i));
                        query.addBindValue(headlines.next());
                        query.addBindValue(now.addSecs(-span + span * i / rows - 60).toString(u"yyyy-MM-dd HH:mm:ss"_s));
                        query.addBindValue(i + 1);
                        if (!query.exec())
                            qFatal("fill: %s", qPrintable(query.lastError().text()));
                    }
                    db.commit();
                }
                return true;
            });
            std::printf("store: filled %lld rows in %.0f s\n", rows - have, timer.elapsed() / 1000.0);
        }
    }
    ContentStore store(configDir, protector);
    if (!store.open())
        qFatal("cannot open the store: %s", qPrintable(store.lastError()));
    QElapsedTimer timer;
    timer.start();
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    if (store.insert({u"http://new.test/%1/first"_s.arg(stamp), headlines.next(), {}, oledate::format(oledate::now()),
                      u"页"_s, u"类{+}页"_s, {}})
        != InsertResult::Stored)
        qFatal("insert failed: %s", qPrintable(store.lastError()));
    std::printf("store: the first insert, which loads the window's rows, took %.1f s\n", timer.elapsed() / 1000.0);
    timer.restart();
    for (int i = 0; i < inserts; ++i) {
        const QString title = headlines.next();
        if (store.insert({u"http://new.test/%1/%2"_s.arg(stamp).arg(i), title, {}, oledate::format(oledate::now()),
                          u"页"_s, u"类{+}页"_s, {}})
            != InsertResult::Stored)
            qFatal("insert failed: %s", qPrintable(store.lastError()));
    }
    std::printf("store: %d single-row inserts at %lld rows with the story decided and recorded: %.0f us per row\n",
                inserts, rows, double(timer.nsecsElapsed()) / 1000.0 / inserts);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int window = 700000;
    qint64 rows = 10000000;
    QString dir;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == u"--window"_s)
            window = args.at(i + 1).toInt();
        else if (args.at(i) == u"--rows"_s)
            rows = args.at(i + 1).toLongLong();
        else if (args.at(i) == u"--dir"_s)
            dir = args.at(i + 1);
    }
    inMemory(window, 100000);
    QTemporaryDir temporary;
    throughStore(dir.isEmpty() ? temporary.path() : dir, rows, window, 2000);
    return 0;
}
