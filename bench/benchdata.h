#pragma once

// The data of the large-database benchmarks: 50 categories of 10 pages each, titles whose words
// follow Zipf's law with a few words planted at known rates, filled in bulk.

#include "benchstation.h"
#include "core/config/configdir.h"
#include "core/config/gbk.h"
#include "core/config/oledate.h"
#include "core/config/passwordprotector.h"
#include "core/store/schema.h"
#include "core/store/sqldialect.h"
#include "core/store/titleindexbuilder.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace tarvic::bench {

using namespace Qt::Literals::StringLiterals;

constexpr int kCategories = 50;
constexpr int kPagesPerCategory = 10;
constexpr int kPages = kCategories * kPagesPerCategory;

inline QString categoryName(int category) { return u"类别%1"_s.arg(category, 2, 10, QChar(u'0')); }
inline QString pageName(int page) { return u"站点%1号"_s.arg(page, 3, 10, QChar(u'0')); }
inline QString topclassOf(int page) { return categoryName(page / kPagesPerCategory) + u"{+}"_s + pageName(page); }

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

inline qint64 rowCount(QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(u"SELECT count(*) FROM contents"_s) && query.next() ? query.value(0).toLongLong() : -1;
}

inline void exec(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
}

// The rows of the large-database benchmarks, one after another: row r is the same whichever way
// the rows reach the database.
class RowMaker {
public:
    struct Row {
        QString url;
        QString title;
        QString befrom;
        QString thetime; // yyyy-MM-dd HH:mm:ss
        QString taskname;
        int becollect = 0;
        QString topclass;
    };

    // `from` is the first row made; `total` the rows the database holds once filled.
    RowMaker(qint64 from, qint64 total)
        : m_random(20240513 + quint32(from))
        , m_titles(quint32(from) + 1)
        , m_start(oledate::now().addDays(-365))
        , m_secondsPerRow(365.0 * 86400.0 / double(total))
    {
    }

    // Rows are made in order: r is one more than the last call's.
    Row row(qint64 r)
    {
        Row row;
        const int page = int(m_random.bounded(kPages));
        row.url = u"http://www.site%1.cn/news/2024/%2.html"_s.arg(page).arg(r);
        row.title = m_titles.title(r);
        row.befrom = u"www.site%1.cn"_s.arg(page);
        row.thetime = m_start.addSecs(qint64(double(r) * m_secondsPerRow)).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        row.taskname = pageName(page);
        row.becollect = m_random.bounded(3) == 0 ? 1 : 0;
        row.topclass = topclassOf(page);
        return row;
    }

    static inline const QString kEditor = u"值班编辑"_s;

private:
    QRandomGenerator m_random;
    TitleMaker m_titles;
    QDateTime m_start;
    double m_secondsPerRow;
};

// The bulk path: many rows per prepared statement, one transaction per batch, the tables as an
// older station made them (no title index: the station adds and builds it on first open).
inline void fill(QSqlDatabase &db, const SqlDialect &dialect, qint64 from, qint64 rows)
{
    constexpr int kRowsPerStatement = 250;
    constexpr qint64 kBatch = 50000;
    RowMaker maker(from, from + rows);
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
                const RowMaker::Row row = maker.row(r);
                insert.addBindValue(row.url);
                insert.addBindValue(row.title);
                insert.addBindValue(row.befrom);
                insert.addBindValue(row.thetime);
                insert.addBindValue(row.taskname);
                insert.addBindValue(row.becollect);
                insert.addBindValue(row.topclass);
                insert.addBindValue(RowMaker::kEditor);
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

// The tables as an older station made them, without the title index (the station adds it and
// builds it on first open).
inline void createBareTables(QSqlDatabase &db, const SqlDialect &dialect)
{
    if (tableExists(db, dialect, u"contents"_s))
        return;
    const SchemaScript script = SchemaScript::fromResource(dialect.schemaResource());
    for (const QString &section : {u"contents"_s, u"counts"_s}) {
        db.transaction();
        for (const QString &statement : script.statements(section))
            exec(db, statement);
        db.commit();
    }
}

// task.xml of the benchmark's pages, under their categories, none due for collection.
inline void writeTaskXml(const ConfigDir &dir)
{
    QString body = u"<config name=\"所有监控页面\">"_s;
    for (int category = 0; category < kCategories; ++category) {
        body += u"<node0 name=\"%1\" data=\"no\">"_s.arg(categoryName(category));
        for (int page = category * kPagesPerCategory; page < (category + 1) * kPagesPerCategory; ++page)
            body += u"<node1 name=\"%1\" data=\"yes\" value=\"http://www.site%2.cn/\" cycle=\"30\" "
                    u"lasttime=\"%3\" keyword=\"false\" area=\"false\"/>"_s.arg(pageName(page)).arg(page)
                        .arg(oledate::format(oledate::now()));
        body += u"</node0>"_s;
    }
    body += u"</config>"_s;
    QDir().mkpath(dir.configFolder());
    QFile file(dir.taskFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n") < 0
        || file.write(gbk::encode(body)) < 0)
        qFatal("cannot write task.xml");
}

inline double buildTitleIndex(const ConfigDir &dir, const PasswordProtector &protector)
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

} // namespace tarvic::bench
