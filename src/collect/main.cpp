// tarvic-collect: the station's collection without a screen. Runs in a program directory with the
// same configuration files as the desktop program and stores into the same database.

#include "collectionengine.h"
#include "collectorlog.h"
#include "configdir.h"
#include "contentstore.h"
#include "oledate.h"
#include "passwordprotector.h"
#include "pidfile.h"
#include "prowebcode.h"
#include "signalwatcher.h"
#include "terminalprogress.h"
#include "xmldocument.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

enum ExitCode { Success = 0, UsageError = 1, NoConfigFolder = 2, NoDatabase = 3, NoSuchPage = 4 };

void fail(const QString &text)
{
    const QString level = CollectorLog::stderrIsJournal() ? u"<3>"_s : QString();
    std::fputs((level + u"tarvic-collect: "_s + text + u'\n').toLocal8Bit().constData(), stderr);
}

struct Options {
    QString programDir;
    bool once = false;
    QString pageName;
    std::chrono::milliseconds linkPause{800};
    PageShard shard;
    bool quiet = false;
};

bool parseOptions(QCoreApplication &app, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Collects the monitored pages of a station's program directory into its database.\n"
        "Without --once or --page it collects periodically until SIGINT or SIGTERM."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dirOption(u"dir"_s, u"The program directory (default: the working directory)."_s,
                                       u"path"_s);
    const QCommandLineOption onceOption(u"once"_s, u"Collect every monitored page once, then exit."_s);
    const QCommandLineOption pageOption(u"page"_s, u"Scan the monitored page of that name once, then exit."_s,
                                        u"name"_s);
    const QCommandLineOption pauseOption(u"pause-ms"_s, u"Pause before each link in milliseconds (default 800)."_s,
                                         u"n"_s, u"800"_s);
    const QCommandLineOption shardOption(
        u"shard"_s,
        u"Collect only the monitored pages whose name hashes to K of N, so that N collectors share one task file and one database (default 1/1)."_s,
        u"K/N"_s, u"1/1"_s);
    const QCommandLineOption quietOption(
        u"quiet"_s, u"Only the start, each pass's summary, the end, warnings and errors; no line per page, no progress."_s);
    parser.addOptions({dirOption, onceOption, pageOption, pauseOption, shardOption, quietOption});
    parser.process(app); // --help, --version and unknown options end here

    if (!parser.positionalArguments().isEmpty()) {
        fail(u"unexpected argument: "_s + parser.positionalArguments().first());
        return false;
    }
    bool ok = false;
    const int pause = parser.value(pauseOption).toInt(&ok);
    if (!ok || pause < 0) {
        fail(u"--pause-ms needs a number of milliseconds, not \""_s + parser.value(pauseOption) + u'"');
        return false;
    }
    if (parser.isSet(onceOption) && parser.isSet(pageOption)) {
        fail(u"--once and --page exclude each other"_s);
        return false;
    }
    const std::optional<PageShard> shard = PageShard::parse(parser.value(shardOption));
    if (!shard) {
        fail(u"--shard needs K/N with 1 <= K <= N, not \""_s + parser.value(shardOption) + u'"');
        return false;
    }
    options.shard = *shard;
    options.quiet = parser.isSet(quietOption);
    options.programDir = parser.isSet(dirOption) ? parser.value(dirOption) : QDir::currentPath();
    options.once = parser.isSet(onceOption);
    options.pageName = parser.value(pageOption);
    options.linkPause = std::chrono::milliseconds(pause);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"tarvic-collect"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVIC_VERSION));

    Options options;
    if (!parseOptions(app, options))
        return UsageError;

    const QString absoluteDir = QFileInfo(options.programDir).absoluteFilePath();
    const ConfigDir configDir(absoluteDir);
    if (!QFileInfo(configDir.configFolder()).isDir()) {
        fail(u"%1 has no config folder; run the collector in a station's program directory or name one with --dir"_s.arg(
            QDir::toNativeSeparators(absoluteDir)));
        return NoConfigFolder;
    }

    initialiseXmlLibrary();
    initialiseNetworkLibrary();
    const PasswordProtector protector = PasswordProtector::forCurrentUser();
    {
        ContentStore store(configDir, protector);
        if (!store.open()) {
            fail(u"cannot open the database named in %1 (selectdb, accserver or the server settings)"_s.arg(
                QDir::toNativeSeparators(configDir.globalFile())));
            return NoDatabase;
        }
    }
    const PidFile pidFile(configDir.programDir(), u"tarvic-collect"_s);

    CollectorLog log(stderr, options.quiet, CollectorLog::stderrIsJournal());
    log.installMessageHandler();
    TerminalProgress progress(log);
    const QString mode = !options.pageName.isEmpty() ? u"scan of \"%1\""_s.arg(options.pageName)
        : options.once                               ? u"single pass"_s
                                                     : u"periodic collection"_s;
    const QString shardNote = options.shard.count > 1 ? u", shard %1/%2"_s.arg(options.shard.index).arg(options.shard.count)
                                                      : QString();
    progress.message(u"tarvic-collect %1: %2 in %3%4"_s.arg(QCoreApplication::applicationVersion(), mode,
                                                            QDir::toNativeSeparators(absoluteDir), shardNote));
    EngineOptions engineOptions;
    engineOptions.linkPause = options.linkPause;
    engineOptions.shard = options.shard;
    // The engine reads the switches of global.xml as it starts.
    auto engine = std::make_unique<CollectionEngine>(configDir, protector, progress, engineOptions);

    SignalWatcher signalWatcher;
    QString endNote;
    QObject::connect(&signalWatcher, &SignalWatcher::stopRequested, &app, [&](int) {
        endNote = u"stopped by signal"_s;
        engine->stopPeriodicRun();
        QCoreApplication::quit();
    });

    QTimer statusTimer;
    if (!options.pageName.isEmpty()) {
        QObject::connect(engine.get(), &CollectionEngine::scanFinished, &app, [] { QCoreApplication::quit(); });
        if (!engine->scanPage(options.pageName)) {
            fail(u"the task file has no monitored page named \"%1\""_s.arg(options.pageName));
            return NoSuchPage;
        }
    } else if (options.once) {
        QObject::connect(engine.get(), &CollectionEngine::becameIdle, &app, [] { QCoreApplication::quit(); });
        engine->startWorkers();
        engine->runSinglePass();
    } else {
        QObject::connect(engine.get(), &CollectionEngine::becameIdle, &app, [&progress] { progress.passEnded(); });
        engine->startWorkers();
        engine->startPeriodicRun();
        statusTimer.setInterval(5000);
        QObject::connect(&statusTimer, &QTimer::timeout, &app, [&] { engine->statusTick(oledate::now()); });
        statusTimer.start();
        engine->statusTick(oledate::now());
        // The first pass need not wait for the first timer interval.
        engine->schedulerTick(oledate::now());
    }

    QCoreApplication::exec();

    statusTimer.stop();
    // Running jobs end at their next step; the engine waits for them so no row is half done.
    engine->stopWorkers();
    engine.reset();
    progress.finish(endNote);
    CollectorLog::uninstallMessageHandler();
    return Success;
}
