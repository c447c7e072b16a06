// Collector benchmark: a program directory with 200 monitored pages served on 127.0.0.1 by this
// program, collected by `tarvic-collect --once --pause-ms 0`; then, optionally, a minute of
// periodic collection with nothing due, under /usr/bin/time, to show what idle workers cost.
//
//   bench_collect [--pages N] [--links N] [--idle-seconds S]

#include "localsite.h"
#include "sitepages.h"
#include "stationfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include "oledate.h"

#include <csignal>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

int intOption(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

QString buildSite(LocalSite &site, int pageCount, int linkCount, const QString &lasttime, int cycle)
{
    QString tree = u"<node0 name=\"基准\" data=\"no\">"_s;
    for (int p = 0; p < pageCount; ++p) {
        QList<std::pair<QString, QString>> links;
        for (int l = 0; l < linkCount; ++l)
            links.append({u"a/%1/%2.htm"_s.arg(p).arg(l), u"第%1版第%2条关于做好近期重点工作的通知"_s.arg(p).arg(l)});
        const QString path = u"/site%1/list.htm"_s.arg(p);
        site.set(path, page(p % 2 ? utf8Page(links) : gbkPage(links)));
        tree += u"<node1 name=\"页面%1\" data=\"yes\" value=\"%2\" cycle=\"%3\" lasttime=\"%4\" editor=\"编辑\"/>"_s.arg(p)
                    .arg(site.url(path))
                    .arg(cycle)
                    .arg(lasttime);
    }
    return tree + u"</node0>"_s;
}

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
    const QString collector = QStringLiteral(TARVIC_COLLECT_PATH);
    QTemporaryDir home;

    {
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
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const QString output = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        const qsizetype rows = station.rows().size();
        std::printf("single pass: %d pages x %d links, %.2f s, %.1f pages/s, %.0f rows/s (%lld rows in the table)\n",
                    pageCount, linkCount, seconds, pageCount / seconds, double(rows) / seconds, qlonglong(rows));
        std::printf("collector: %s\n", qPrintable(output.section(u'\n', -1)));
    }

    if (idleSeconds > 0) {
        // Every page was collected just now and waits 30 minutes: the workers have nothing to do.
        Station station;
        LocalSite site;
        station.setTaskFile(buildSite(site, pageCount, 1, oledate::format(oledate::now()), 30));
        QProcess process;
        process.setProcessEnvironment(isolatedEnvironment(home.path()));
        process.start(u"/usr/bin/time"_s, {u"-v"_s, collector, u"--dir"_s, station.path()});
        if (!process.waitForStarted())
            return 1;
        QThread::sleep(unsigned(idleSeconds));
        // /usr/bin/time passes no signal on: end its child, the collector, by that child's id.
        const QString timePid = QString::number(process.processId());
        QFile children(u"/proc/%1/task/%1/children"_s.arg(timePid));
        if (children.open(QIODevice::ReadOnly)) {
            const QByteArray ids = children.readAll().trimmed();
            for (const QByteArray &id : ids.split(' '))
                if (const int pid = id.toInt(); pid > 0)
                    ::kill(pid_t(pid), SIGTERM);
        }
        process.waitForFinished(60000);
        const QString report = QString::fromLocal8Bit(process.readAllStandardError());
        const auto field = [&](const QString &name) {
            const QRegularExpression pattern(QRegularExpression::escape(name) + u":\\s*([^\\n]+)"_s);
            return pattern.match(report).captured(1).trimmed();
        };
        std::printf("idle periodic run, %d s, %d pages not due: user %s s, sys %s s, max RSS %s kB, %s voluntary switches\n",
                    idleSeconds, pageCount, qPrintable(field(u"User time (seconds)"_s)),
                    qPrintable(field(u"System time (seconds)"_s)), qPrintable(field(u"Maximum resident set size (kbytes)"_s)),
                    qPrintable(field(u"Voluntary context switches"_s)));
        std::printf("collector: %s\n", qPrintable(report.section(u"\n\tCommand"_s, 0, 0).trimmed().section(u'\n', -1)));
    }
    return 0;
}
