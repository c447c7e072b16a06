// Collector benchmark: the real list pages of the shared corpus, each served on 127.0.0.1 by this
// program under --copies folders (so relative links differ per copy and absolute ones come again
// as the duplicates a collector meets), collected by `tarvic-collect --once --pause-ms 0` with its
// 20 workers into the embedded database, and into PostgreSQL with --pgsql; then a program
// directory with 200 generated pages the same way; then, optionally, a minute of periodic
// collection with nothing due, under /usr/bin/time, to show what idle workers cost.
//
//   bench_collect [--collector PATH] [--corpus DIR] [--copies N] [--pgsql "host=... port=... dbname=... user=... password=..."]
//                 [--pages N] [--links N] [--idle-seconds S]

#include "tests/collection/localsite.h"
#include "tests/collection/sitepages.h"
#include "tests/collection/stationfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include "core/config/oledate.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// The fallback serves only when the option is absent or is the last argument. A value that is not
// a number reads as 0, which for --copies or --idle-seconds switches that part off.
int intOption(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

// Declared ahead because collectOnce needs it before its definition further down.
QProcessEnvironment isolatedEnvironment(const QString &home);

QString textOption(const QStringList &arguments, const QString &name, const QString &fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

// Every page of the corpus under each of `copies` folders; the task file's tree.
QString buildCorpusSite(LocalSite &site, const QString &corpus, int copies, int &pageCount)
{
    // `pageCount` both numbers the nodes and returns their total, so names stay unique across
    // copies: 3 files under 2 folders give the nodes 0 to 5 and a count of 6.
    QString tree = u"<node0 name=\"语料\" data=\"no\">"_s;
    const QStringList files = QDir(corpus).entryList({u"*.html"_s, u"*.htm"_s}, QDir::Files, QDir::Name);
    pageCount = 0;
    for (const QString &name : files) {
        QFile file(corpus + u'/' + name);
        // An unreadable page stops the program, since a corpus with gaps would give figures that
        // cannot be compared between runs.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file.fileName()));
        const QByteArray body = file.readAll();
        for (int c = 0; c < copies; ++c) {
            const QString path = u"/copy%1/%2"_s.arg(c).arg(name);
            site.set(path, page(body));
            tree += u"<node1 name=\"语料%1\" data=\"yes\" value=\"%2\" cycle=\"30\" lasttime=\"\" editor=\"编辑\"/>"_s
                        .arg(pageCount++)
                        .arg(site.url(path));
        }
    }
    return tree + u"</node0>"_s;
}

// User plus system time of the child processes that have ended and been waited for; a running
// child is not in it. The figure grows over the whole program, so a single run is the difference
// of two readings, the second taken after waitForFinished.
double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The wall time includes starting and ending the collector's process. `lastLine` is the last line
// the collector wrote to standard error.
struct PassFigures {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    QString lastLine;
};

// One `--once --pause-ms 0` run of the collector on the station; nullopt when it failed.
std::optional<PassFigures> collectOnce(const QString &collector, const QString &stationPath, const QString &home)
{
    QProcess process;
    process.setProcessEnvironment(isolatedEnvironment(home));
    const double cpuBefore = childCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    process.start(collector, {u"--dir"_s, stationPath, u"--once"_s, u"--pause-ms"_s, u"0"_s});
    // waitForFinished is also false when the program could not be started or is still running
    // after ten minutes; in the latter case the QProcess destructor kills it on return.
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "collector failed: %s\n", process.readAllStandardError().constData());
        return std::nullopt;
    }
    PassFigures figures;
    figures.wallSeconds = double(clock.nsecsElapsed()) / 1e9;
    figures.cpuSeconds = childCpuSeconds() - cpuBefore;
    // Trimming comes first, because a closing newline would make the last section empty.
    figures.lastLine = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().section(u'\n', -1);
    return figures;
}

// The server's values as the tests take them: "host=H port=P dbname=D user=U password=W".
QHash<QString, QString> serverValues(const QString &conninfo)
{
    // Only the first equals sign parts name from value, so "password=a=b" gives the value a=b.
    // Pairs are split at spaces, so a value cannot contain one.
    QHash<QString, QString> values;
    for (const QString &pair : conninfo.split(u' ', Qt::SkipEmptyParts))
        values.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return values;
}

// Drops the station's tables so that the pass starts on an empty database; the row count after it.
qint64 resetOrCountServer(const QHash<QString, QString> &server, bool reset)
{
    // Stays -1 after a reset, and also when the count cannot be read, so a missing table is told
    // apart from an empty one.
    qint64 rows = -1;
    {
        // The inner block ends the lives of `db` and `query` before removeDatabase below, which
        // must not be called while either still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"bench-admin"_s);
        db.setHostName(server.value(u"host"_s));
        db.setPort(server.value(u"port"_s, u"5432"_s).toInt());
        db.setDatabaseName(server.value(u"dbname"_s));
        db.setUserName(server.value(u"user"_s));
        db.setPassword(server.value(u"password"_s));
        if (!db.open())
            qFatal("cannot reach PostgreSQL");
        QSqlQuery query(db);
        if (reset) {
            // Hides the notices that PostgreSQL sends for each IF EXISTS that finds nothing, as on
            // a first run.
            query.exec(u"SET client_min_messages = warning"_s);
            // topclass_counts may be a view or a table, so it is dropped as both. The view has to
            // go first: DROP TABLE refuses a name that belongs to a view, and the whole statement
            // would then fail and leave the other tables in place.
            query.exec(u"DROP VIEW IF EXISTS topclass_counts"_s);
            query.exec(u"DROP TABLE IF EXISTS contents, contents1, topclass_counts, schema_version, source_health, "
                       u"mail_push_start, mail_sent CASCADE"_s);
            query.exec(u"DROP FUNCTION IF EXISTS contents_count_rows() CASCADE"_s);
            query.exec(u"DROP FUNCTION IF EXISTS title_bigrams(text) CASCADE"_s);
        } else if (query.exec(u"SELECT count(*) FROM contents"_s) && query.next()) {
            rows = query.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(u"bench-admin"_s);
    return rows;
}

// Makes generated list pages, each with its own links and titles, so no two links coincide: link 7
// of page 3 is "a/3/7.htm" relative to /site3/list.htm. `lasttime` and `cycle` go into every node
// and let the caller choose between pages never collected and pages collected just now.
QString buildSite(LocalSite &site, int pageCount, int linkCount, const QString &lasttime, int cycle)
{
    QString tree = u"<node0 name=\"基准\" data=\"no\">"_s;
    for (int p = 0; p < pageCount; ++p) {
        QList<std::pair<QString, QString>> links;
        for (int l = 0; l < linkCount; ++l)
            links.append({u"a/%1/%2.htm"_s.arg(p).arg(l), u"第%1版第%2条关于做好近期重点工作的通知"_s.arg(p).arg(l)});
        const QString path = u"/site%1/list.htm"_s.arg(p);
        // Odd pages are served in UTF-8 and even ones in GBK, so a run exercises both decoders.
        site.set(path, page(p % 2 ? utf8Page(links) : gbkPage(links)));
        tree += u"<node1 name=\"页面%1\" data=\"yes\" value=\"%2\" cycle=\"%3\" lasttime=\"%4\" editor=\"编辑\"/>"_s.arg(p)
                    .arg(site.url(path))
                    .arg(cycle)
                    .arg(lasttime);
    }
    return tree + u"</node0>"_s;
}

// Keeps the rest of the environment, such as PATH, but points the home and configuration folders
// at `home`, so that settings of the user running the benchmark do not influence the collector.
QProcessEnvironment isolatedEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home);
    return environment;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int pageCount = intOption(arguments, u"--pages"_s, 200);
    const int linkCount = intOption(arguments, u"--links"_s, 30);
    const int idleSeconds = intOption(arguments, u"--idle-seconds"_s, 60);
    const QString corpus = textOption(arguments, u"--corpus"_s, QStringLiteral(TARVIC_CORPUS_DIR));
    const int copies = intOption(arguments, u"--copies"_s, 10);
    const QString pgsql = textOption(arguments, u"--pgsql"_s, QString());
    // Another build of the collector (an older one, to compare) in place of this tree's.
    const QString collector = textOption(arguments, u"--collector"_s, QStringLiteral(TARVIC_COLLECT_PATH));
    // Shared by all the collector runs below and removed when main returns.
    QTemporaryDir home;

    // With --copies 0 both corpus passes are skipped, the PostgreSQL one included.
    if (copies > 0) {
        // Declared outside the two passes because both use `tree`, whose addresses point at this
        // site; it must live until the second collector has ended.
        LocalSite site;
        int corpusPages = 0;
        const QString tree = buildCorpusSite(site, corpus, copies, corpusPages);
        {
            Station station;
            station.setTaskFile(tree);
            const std::optional<PassFigures> pass = collectOnce(collector, station.path(), home.path());
            if (!pass)
                return 1;
            // Read only after the collector has exited, so that everything it stored is counted.
            const qsizetype rows = station.rows().size();
            // The page count includes the copies: 40 corpus files at the default 10 copies are
            // reported as 400 pages.
            std::printf("corpus, embedded database: %d pages, 20 workers: wall %.2f s, cpu %.2f s, %lld rows stored, "
                        "%.0f rows/s\n",
                        corpusPages, pass->wallSeconds, pass->cpuSeconds, qlonglong(rows), double(rows) / pass->wallSeconds);
            std::printf("collector: %s\n", qPrintable(pass->lastLine));
        }
        if (!pgsql.isEmpty()) {
            const QHash<QString, QString> server = serverValues(pgsql);
            // Tables left by an earlier run would turn its links into duplicates and lower the
            // number of rows stored. The tables named in resetOrCountServer are dropped here and
            // again after the pass, so --pgsql must name a database whose contents may be lost.
            resetOrCountServer(server, true);
            Station station;
            // Replaces the station's settings before the collector starts, so that it stores to
            // the server. The values go to a single arg call, which fills all places at once; with
            // chained calls a "%1" inside a password would be replaced in turn.
            writeConfigXml(station.configDir().globalFile(),
                           u"<config><global show_result=\"false\"/><usekeyword value=\"false\"/>"
                           "<database server=\"%1:%2\" dbname=\"%3\" username=\"%4\" password=\"%5\" selectdb=\"pgsql\"/></config>"_s
                               .arg(server.value(u"host"_s), server.value(u"port"_s, u"5432"_s), server.value(u"dbname"_s),
                                    server.value(u"user"_s), server.value(u"password"_s)));
            station.setTaskFile(tree);
            // The CPU time leaves out the database's own work, because the PostgreSQL server is
            // not a child of this program.
            const std::optional<PassFigures> pass = collectOnce(collector, station.path(), home.path());
            if (!pass)
                return 1;
            const qint64 rows = resetOrCountServer(server, false);
            std::printf("corpus, PostgreSQL: %d pages, 20 workers: wall %.2f s, cpu %.2f s (collector only), "
                        "%lld rows stored, %.0f rows/s\n",
                        corpusPages, pass->wallSeconds, pass->cpuSeconds, qlonglong(rows), double(rows) / pass->wallSeconds);
            std::printf("collector: %s\n", qPrintable(pass->lastLine));
            resetOrCountServer(server, true);
        }
    }

    {
        // Runs on a fresh station and site, so nothing from the corpus passes counts here. The
        // pages carry an empty last collection time; at the defaults, 200 pages of 30 links offer
        // 6000 different links.
        Station station;
        LocalSite site;
        station.setTaskFile(buildSite(site, pageCount, linkCount, QString(), 30));
        QProcess process;
        process.setProcessEnvironment(isolatedEnvironment(home.path()));
        QElapsedTimer clock;
        clock.start();
        process.start(collector, {u"--dir"_s, station.path(), u"--once"_s, u"--pause-ms"_s, u"0"_s});
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            std::fprintf(stderr, "collector failed: %s\n", process.readAllStandardError().constData());
            return 1;
        }
        // The clock is read before the output and the rows are fetched, so neither adds to the
        // measured time.
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const QString output = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        const qsizetype rows = station.rows().size();
        std::printf("single pass: %d pages x %d links, %.2f s, %.1f pages/s, %.0f rows/s (%lld rows in the table)\n",
                    pageCount, linkCount, seconds, pageCount / seconds, double(rows) / seconds, qlonglong(rows));
        std::printf("collector: %s\n", qPrintable(output.section(u'\n', -1)));
    }

    // --idle-seconds 0 leaves this part out, which otherwise lengthens the benchmark by at least
    // that time.
    if (idleSeconds > 0) {
        // Every page was collected just now and waits 30 minutes: the workers have nothing to do.
        Station station;
        LocalSite site;
        // The current time as last collection, with a cycle of 30, keeps the pages from falling
        // due. A run set longer than the cycle would start collecting and no longer measure idle
        // workers.
        station.setTaskFile(buildSite(site, pageCount, 1, oledate::format(oledate::now()), 30));
        QProcess process;
        process.setProcessEnvironment(isolatedEnvironment(home.path()));
        // Without --once the collector goes on until it is told to stop. With -v, time writes its
        // resource report to standard error once its child has ended.
        process.start(u"/usr/bin/time"_s, {u"-v"_s, collector, u"--dir"_s, station.path()});
        // Fails when /usr/bin/time is not installed. It says nothing about the collector, which
        // time starts by itself afterwards.
        if (!process.waitForStarted())
            return 1;
        QThread::sleep(unsigned(idleSeconds));
        // /usr/bin/time passes no signal on: end its child, the collector, by that child's id.
        const QString timePid = QString::number(process.processId());
        // Linux lists a thread's child processes here. The main thread's id equals the process id,
        // so the same number fills both places.
        QFile children(u"/proc/%1/task/%1/children"_s.arg(timePid));
        if (children.open(QIODevice::ReadOnly)) {
            const QByteArray ids = children.readAll().trimmed();
            // An empty list still splits into one empty entry, which reads as 0. The test for a
            // positive id matters, since kill with 0 would signal this program's own process
            // group.
            for (const QByteArray &id : ids.split(' '))
                if (const int pid = id.toInt(); pid > 0)
                    ::kill(pid_t(pid), SIGTERM);
        }
        // Gives the collector up to a minute to shut down and time the chance to write its report,
        // which is read next.
        process.waitForFinished(60000);
        const QString report = QString::fromLocal8Bit(process.readAllStandardError());
        // Returns the rest of the line after "name:", or an empty text when the report has no such
        // line. The names are escaped because of their parentheses: "User time (seconds): 0.12"
        // gives 0.12. Matching is case-sensitive, so "Voluntary context switches" does not hit the
        // line for involuntary ones.
        const auto field = [&](const QString &name) {
            const QRegularExpression pattern(QRegularExpression::escape(name) + u":\\s*([^\\n]+)"_s);
            return pattern.match(report).captured(1).trimmed();
        };
        std::printf("idle periodic run, %d s, %d pages not due: user %s s, sys %s s, max RSS %s kB, %s voluntary switches\n",
                    idleSeconds, pageCount, qPrintable(field(u"User time (seconds)"_s)),
                    qPrintable(field(u"System time (seconds)"_s)), qPrintable(field(u"Maximum resident set size (kbytes)"_s)),
                    qPrintable(field(u"Voluntary context switches"_s)));
        // The collector and time share one standard error stream. Cutting at the tabbed "Command"
        // line that opens the report leaves what came before it, and the last line of that is
        // printed.
        std::printf("collector: %s\n", qPrintable(report.section(u"\n\tCommand"_s, 0, 0).trimmed().section(u'\n', -1)));
    }
    return 0;
}
