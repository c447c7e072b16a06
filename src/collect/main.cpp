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
#include "terminalprogress.h"
#include "titleindexbuilder.h"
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

enum ExitCode { Success = 0, UsageError = 1, NoConfigFolder = 2, NoDatabase = 3, NoSuchPage = 4, IndexFault = 5 };

void fail(const QString &text)
{
    std::fputs((u"tarvic-collect: "_s + text + u'\n').toLocal8Bit().constData(), stderr);
}

struct Options {
    QString programDir;
    bool once = false;
    QString pageName;
    bool checkIndex = false;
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
    const QCommandLineOption checkIndexOption(
        u"check-index"_s, u"Compare the title search index with the stored rows, print the finding and exit "
                          u"(0 when they agree, 5 when not)."_s);
    parser.addOptions({dirOption, onceOption, pageOption, pauseOption, checkIndexOption});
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
    options.checkIndex = parser.isSet(checkIndexOption);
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
        if (options.checkIndex) {
            const TitleIndexCheck check = store.checkTitleIndex();
            std::fputs((check.detail + u'\n').toLocal8Bit().constData(), check.ok ? stdout : stderr);
            return check.ok ? Success : IndexFault;
        }
    }
    const PidFile pidFile(configDir.programDir(), u"tarvic-collect"_s);

    TerminalProgress progress;
    // Keeps the title search index filled beside the collection (the rows of an older database
    // first, then the rows the crawl queues).
    TitleIndexBuilder titleIndexBuilder(configDir, protector, [&progress, shownTenth = -1](const TitleIndexProgress &state) mutable {
        if (state.complete) {
            if (shownTenth >= 0)
                progress.message(u"title index: complete"_s);
            shownTenth = 10;
            return;
        }
        const int tenth = state.total > 0 ? int(state.done * 10 / state.total) : 0;
        if (tenth != shownTenth) {
            shownTenth = tenth;
            progress.message(u"title index: building for the rows already stored, %1 of %2 (searches scan the titles until it is done)"_s
                                 .arg(state.done)
                                 .arg(state.total));
        }
    });
    titleIndexBuilder.start();
    EngineOptions engineOptions;
    engineOptions.linkPause = options.linkPause;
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
        engine->startWorkers();
        engine->startPeriodicRun();
        statusTimer.setInterval(5000);
        QObject::connect(&statusTimer, &QTimer::timeout, &app, [&] { engine->statusTick(oledate::now()); });
        statusTimer.start();
        engine->statusTick(oledate::now());
        // The first pass need not wait for the first timer interval.
        engine->schedulerTick(oledate::now());
        progress.message(u"collecting periodically in %1; stop with Ctrl-C"_s.arg(QDir::toNativeSeparators(absoluteDir)));
    }

    QCoreApplication::exec();

    statusTimer.stop();
    // Running jobs end at their next step; the engine waits for them so no row is half done.
    engine->stopWorkers();
    engine.reset();
    titleIndexBuilder.stop();
    progress.finish(endNote);
    return Success;
}
