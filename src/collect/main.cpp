// tarvic-collect: the station's collection without a screen. Runs in a program directory with the
// same configuration files as the desktop program and stores into the same database.

#include "collectionengine.h"
#include "configdir.h"
#include "contentstore.h"
#include "oledate.h"
#include "passwordprotector.h"
#include "pidfile.h"
#include "prowebcode.h"
#include "signalwatcher.h"
#include "station.h"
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
    std::fputs((u"tarvic-collect: "_s + text + u'\n').toLocal8Bit().constData(), stderr);
}

struct Options {
    QString programDir;
    bool once = false;
    QString pageName;
    std::chrono::milliseconds linkPause{800};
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
    parser.addOptions({dirOption, onceOption, pageOption, pauseOption});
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
            fail(u"cannot open the database named in %1 (selectdb, accserver or the server settings): %2"_s.arg(
                QDir::toNativeSeparators(configDir.globalFile()), store.lastError()));
            return NoDatabase;
        }
        if (store.isReadOnly())
            fail(u"no row will be stored: "_s + store.lastError());
    }
    const PidFile pidFile(configDir.programDir(), u"tarvic-collect"_s);

    TerminalProgress progress;
    EngineOptions engineOptions;
    engineOptions.linkPause = options.linkPause;
    // The engine reads the switches of global.xml as it starts. No watchdog restarts the
    // collector, and nobody watches its database state.
    auto station = std::make_unique<Station>(Station::Parts{configDir, protector, progress, nullptr, nullptr, engineOptions});
    CollectionEngine *engine = &station->engine();

    SignalWatcher signalWatcher;
    QString endNote;
    QObject::connect(&signalWatcher, &SignalWatcher::stopRequested, &app, [&](int) {
        endNote = u"stopped by signal"_s;
        station->stopPeriodicRun();
        QCoreApplication::quit();
    });

    if (!options.pageName.isEmpty()) {
        QObject::connect(engine, &CollectionEngine::scanFinished, &app, [] { QCoreApplication::quit(); });
        if (!engine->scanPage(options.pageName)) {
            fail(u"the task file has no monitored page named \"%1\""_s.arg(options.pageName));
            return NoSuchPage;
        }
    } else if (options.once) {
        QObject::connect(engine, &CollectionEngine::becameIdle, &app, [] { QCoreApplication::quit(); });
        engine->startWorkers();
        engine->runSinglePass();
    } else {
        engine->startWorkers();
        station->startPeriodicRun();
        station->startStatusTick();
        station->statusTick();
        // The first pass need not wait for the first timer interval.
        engine->schedulerTick(oledate::now());
        progress.message(u"collecting periodically in %1; stop with Ctrl-C"_s.arg(QDir::toNativeSeparators(absoluteDir)));
    }

    QCoreApplication::exec();

    // Running jobs end at their next step; the engine waits for them so no row is half done.
    station->shutdown();
    station.reset();
    progress.finish(endNote);
    return Success;
}
