// tarvic-collect: the station's collection without a screen. Runs in a program directory with the
// same configuration files as the desktop program and stores into the same database.

#include "core/config/appsettings.h"
#include "collectorlog.h"
#include "core/config/configdir.h"
#include "core/store/contentstore.h"
#include "core/health/healthreport.h"
#include "core/config/opml.h"
#include "core/config/passwordprotector.h"
#include "core/platform/pidfile.h"
#include "core/crawl/prowebcode.h"
#include "signalwatcher.h"
#include "core/station/station.h"
#include "core/store/alertmarks.h"
#include "core/store/storyfiller.h"
#include "core/store/storyqueries.h"
#include "terminalprogress.h"
#include "core/config/unreadablefiles.h"
#include "core/store/titleindexbuilder.h"
#include "core/config/xmldocument.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// These numbers are the process's exit status, on which scripts may rely. 7 and 8 are also quoted
// in the help texts of --check-index and --health, so they have to change together.
enum ExitCode {
    Success = 0,
    UsageError = 1,
    NoConfigFolder = 2,
    NoDatabase = 3,
    NoSuchPage = 4,
    UnreadableSettings = 5,
    RowsFailed = 6,
    IndexFault = 7,
    SourcesBroken = 8,
    DesktopProgramRuns = 9,
    TransferFailed = 10,
};

// Writes to stderr directly and not through CollectorLog: it is needed while the options are still
// being read, before a log exists, and --quiet must not silence it. Under the journal the line
// carries priority 3, an error, like the log's own.
void fail(const QString &text)
{
    const QString level = CollectorLog::stderrIsJournal() ? u"<3>"_s : QString();
    std::fputs((level + u"tarvic-collect: "_s + text + u'\n').toLocal8Bit().constData(), stderr);
}

// The command line after checking. An empty pageName, exportOpml or importOpml means that the
// option was not given; main() chooses its task by these tests.
struct Options {
    QString programDir;
    bool once = false;
    QString pageName;
    bool checkIndex = false;
    bool health = false;
    bool healthTsv = false;
    std::chrono::milliseconds linkPause{800};
    PageShard shard;
    bool quiet = false;
    QString exportOpml;
    QString importOpml;
    bool stories = false;
    QDate storiesSince; // invalid: every row
    int storiesTop = 20;
};

// Fills options from the command line. On false the reason has already been printed by fail() and
// options may be filled in part only, so the caller must end. The options have textual defaults
// such as "800", "1/1" and "text", so the same checks run whether or not an option was given.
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
    const QCommandLineOption checkIndexOption(
        u"check-index"_s, u"Compare the title search index with the stored rows, print the finding and exit "
                          u"(0 when they agree, 7 when not)."_s);
    const QCommandLineOption healthOption(
        u"health"_s, u"Print the health of every monitored page (state 正常, 失败, 无链接, 停滞 or 未运行, with the "
                     u"reason) and exit: 0 when no page is 失败 or 无链接, 8 otherwise. With --shard, the pages of "
                     u"that shard."_s);
    const QCommandLineOption formatOption(
        u"format"_s, u"The form of --health: text (a table with a header) or tsv (tab-separated, no header: name, "
                     u"address, state, consecutive_failures, links_last, rows_new_last, last_success, reason)."_s,
        u"text|tsv"_s, u"text"_s);
    const QCommandLineOption exportOpmlOption(
        u"export-opml"_s, u"Write the monitor tree of config/task.xml to FILE as OPML 2.0, then exit."_s, u"FILE"_s);
    const QCommandLineOption importOpmlOption(
        u"import-opml"_s,
        u"Merge the OPML file FILE into config/task.xml (by name and address), then exit. Refused while the desktop "
        u"program of the program directory runs."_s,
        u"FILE"_s);
    const QCommandLineOption storiesOption(
        u"stories"_s, u"Print the largest stories (a row and its reprints on other sites) and exit, one tab-separated "
                      u"line each, no header: story (the id of its first row), rows, first time, last time, headline."_s);
    const QCommandLineOption sinceOption(u"since"_s, u"With --stories: count the rows from that day on only."_s,
                                         u"YYYY-MM-DD"_s);
    const QCommandLineOption topOption(u"top"_s, u"With --stories: how many stories (default 20)."_s, u"N"_s);
    parser.addOptions({storiesOption, sinceOption, topOption});
    parser.addOptions({dirOption, onceOption, pageOption, pauseOption, shardOption, quietOption, checkIndexOption,
                       healthOption, formatOption, exportOpmlOption, importOpmlOption});
    parser.process(app); // --help, --version and unknown options end here

    if (!parser.positionalArguments().isEmpty()) {
        fail(u"unexpected argument: "_s + parser.positionalArguments().first());
        return false;
    }
    bool ok = false;
    const int pause = parser.value(pauseOption).toInt(&ok);
    // ok is false for text that is no number and for one too large for an int. 0 is accepted and
    // means no pause.
    if (!ok || pause < 0) {
        fail(u"--pause-ms needs a number of milliseconds, not \""_s + parser.value(pauseOption) + u'"');
        return false;
    }
    if (parser.isSet(onceOption) && parser.isSet(pageOption)) {
        fail(u"--once and --page exclude each other"_s);
        return false;
    }
    const QString format = parser.value(formatOption);
    // Checked without --health too; the default "text" passes, so only a value that was typed can
    // fail.
    if (format != u"text"_s && format != u"tsv"_s) {
        fail(u"--format needs text or tsv, not \""_s + format + u'"');
        return false;
    }
    options.health = parser.isSet(healthOption);
    options.healthTsv = format == u"tsv"_s;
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
    options.checkIndex = parser.isSet(checkIndexOption);
    options.exportOpml = parser.value(exportOpmlOption);
    options.importOpml = parser.value(importOpmlOption);
    // An empty file name must be refused here: main() tests the stored name for emptiness, would
    // take the option as not given and would start collecting instead.
    for (const QCommandLineOption *option : {&exportOpmlOption, &importOpmlOption}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty()) {
            fail(u"--%1 needs a file name"_s.arg(option->names().constFirst()));
            return false;
        }
    }
    options.stories = parser.isSet(storiesOption);
    // Refused rather than ignored, since these two options have an effect on the list of stories
    // only.
    if ((parser.isSet(sinceOption) || parser.isSet(topOption)) && !options.stories) {
        fail(u"--since and --top go with --stories"_s);
        return false;
    }
    if (parser.isSet(sinceOption)) {
        options.storiesSince = QDate::fromString(parser.value(sinceOption), u"yyyy-MM-dd"_s);
        // A day that does not exist, such as 2023-02-30, gives an invalid date. It has to stop
        // here, because an invalid storiesSince stands for every row and the limit would silently
        // vanish.
        if (!options.storiesSince.isValid()) {
            fail(u"--since needs a day as YYYY-MM-DD, not \""_s + parser.value(sinceOption) + u'"');
            return false;
        }
    }
    if (parser.isSet(topOption)) {
        bool ok = false;
        options.storiesTop = parser.value(topOption).toInt(&ok);
        if (!ok || options.storiesTop < 1) {
            fail(u"--top needs a number of stories, not \""_s + parser.value(topOption) + u'"');
            return false;
        }
    }
    // Counts the tasks asked for, one each. "--stories --once" gives 2 and is refused below.
    // "--once --health" gives 2 as well but passes, as neither test below concerns it; main() then
    // prints the health and exits before any collecting.
    const int modes = int(options.once) + int(!options.pageName.isEmpty()) + int(options.checkIndex)
        + int(options.health) + int(parser.isSet(exportOpmlOption)) + int(parser.isSet(importOpmlOption))
        + int(options.stories);
    if (options.stories && modes > 1) {
        fail(u"--stories excludes every other task"_s);
        return false;
    }
    if ((parser.isSet(exportOpmlOption) || parser.isSet(importOpmlOption)) && modes > 1) {
        fail(u"--export-opml and --import-opml exclude each other and every other task"_s);
        return false;
    }
    options.linkPause = std::chrono::milliseconds(pause);
    return true;
}

// Keeps the rows whose page name belongs to the shard, in their order. Shards divide pages by name
// alone, so a renamed page may move to another collector.
QList<HealthReportRow> ofShard(const QList<HealthReportRow> &rows, const PageShard &shard)
{
    QList<HealthReportRow> own;
    for (const HealthReportRow &row : rows) {
        if (shard.owns(row.page.name))
            own.append(row);
    }
    return own;
}

// ", flagged pages: N": the pages of this collector that are 失败, 无链接 or 停滞 now.
QString flaggedNote(const ConfigDir &configDir, const PasswordProtector &protector, const PageShard &shard)
{
    // Reads the report afresh at each call, so the note describes the moment at which a pass ends.
    // A failed read only turns the count into "unknown"; it does not end a collection that is
    // otherwise working.
    const auto report = readHealthReport(configDir, protector, QDateTime::currentDateTimeUtc());
    if (!report)
        return u", flagged pages: unknown"_s;
    // The text starts with a comma because it is appended to the summary of a periodic pass; the
    // single pass cuts the comma off.
    return u", flagged pages: %1"_s.arg(countFlagged(ofShard(*report, shard)));
}

int exportOpml(const ConfigDir &configDir, const QString &file)
{
    XmlReadError error;
    const TaskTree tree = loadTaskTree(configDir.taskFile(), &error);
    // An unreadable task file must end here, or it would be exported as an empty tree over a good
    // OPML file.
    if (error.isError()) {
        fail(u"cannot read "_s + QDir::toNativeSeparators(error.describe()));
        return UnreadableSettings;
    }
    QString writeError;
    if (!saveOpml(file, tree, &writeError)) {
        fail(writeError);
        return TransferFailed;
    }
    std::fputs(u"monitor tree written to %1\n"_s.arg(QDir::toNativeSeparators(file)).toLocal8Bit().constData(), stdout);
    return Success;
}

// Merges in memory and touches the task file only in the last step, with saveTaskTree(). A running
// desktop program, an unreadable task file or an unreadable OPML file therefore ends the import
// with the task file as it was.
int importOpml(const ConfigDir &configDir, const QString &file)
{
    // The desktop program keeps the tree in memory and writes it back whole after every change:
    // pages merged in beside it would be lost with its next save.
    if (programRuns(configDir.programDir(), u"TarvicYuqing.exe"_s)) {
        fail(u"the desktop program of %1 runs; import the OPML file in its tree menu or end it first"_s.arg(
            QDir::toNativeSeparators(configDir.programDir())));
        return DesktopProgramRuns;
    }
    const QString taskFile = configDir.taskFile();
    XmlReadError error;
    TaskTree tree = loadTaskTree(taskFile, &error);
    // Going on with a tree that could not be read would replace the monitored pages in the file
    // with the imported ones alone.
    if (error.isError()) {
        fail(u"cannot read "_s + QDir::toNativeSeparators(error.describe()));
        return UnreadableSettings;
    }
    const OpmlImport opml = loadOpml(file);
    if (!opml.isRead()) {
        fail(u"%1 not imported: %2"_s.arg(QDir::toNativeSeparators(file), opml.reason));
        return TransferFailed;
    }
    const TaskMergeCount added = mergeTaskItems(tree, opml.items);
    if (!saveTaskTree(taskFile, tree)) {
        fail(u"%1 could not be written; nothing imported"_s.arg(QDir::toNativeSeparators(taskFile)));
        return TransferFailed;
    }
    std::fputs((describeOpmlImport(added, opml.skipped) + u'\n').toLocal8Bit().constData(), stdout);
    return Success;
}

} // namespace

// Goes from the cheapest condition to the dearest: options, config folder, OPML transfers,
// readable settings, password, database. The tasks that only read something print their answer and
// return on the way. Only a run that collects gets past them to the pid file, the background
// builders and the station, then waits in exec() and takes these parts down again.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"tarvic-collect"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVIC_VERSION));

    Options options;
    if (!parseOptions(app, options))
        return UsageError;
    // From here on, the libraries' lines (a new database taking its schema steps, say) carry
    // their level like the collector's own.
    CollectorLog log(stderr, options.quiet, CollectorLog::stderrIsJournal());
    log.installMessageHandler();
    // Takes the handler out on every early return below. Declared after the log, it runs before
    // the log is destroyed, as installMessageHandler() requires.
    const auto uninstallLog = qScopeGuard([] { CollectorLog::uninstallMessageHandler(); });

    // Made absolute once, so everything derived from it, the messages included, names the same
    // folder however --dir was written.
    const QString absoluteDir = QFileInfo(options.programDir).absoluteFilePath();
    const ConfigDir configDir(absoluteDir);
    if (!QFileInfo(configDir.configFolder()).isDir()) {
        fail(u"%1 has no config folder; run the collector in a station's program directory or name one with --dir"_s.arg(
            QDir::toNativeSeparators(absoluteDir)));
        return NoConfigFolder;
    }

    initialiseXmlLibrary();
    // The transfers need the task file only. Standing ahead of the settings and database checks,
    // they also work while the database cannot be reached.
    if (!options.exportOpml.isEmpty())
        return exportOpml(configDir, options.exportOpml);
    if (!options.importOpml.isEmpty())
        return importOpml(configDir, options.importOpml);
    initialiseNetworkLibrary();
    // A file read as empty would collect nothing and say nothing; name each one instead.
    const QList<XmlReadError> unreadable = findUnreadableConfigFiles(configDir);
    // Names all unreadable files before ending, so that they can be put right in one go.
    for (const XmlReadError &error : unreadable)
        fail(u"cannot read "_s + QDir::toNativeSeparators(error.describe()));
    if (!unreadable.isEmpty())
        return UnreadableSettings;
    const PasswordProtector protector = PasswordProtector::forCurrentUser();
    // A warning only: the run goes on without the key. The message about a sealed password that
    // cannot be opened is held back further down in this case, since this one already names the
    // cause.
    if (protector.keyFileIsExposed()) {
        fail(u"the password key %1 may be read by other users and is not used; make it private with: chmod 600 %1"_s.arg(
            QDir::toNativeSeparators(protector.keyFile())));
    }
    // No outcome ends the run. A password left in plain text is reported, and whether the database
    // accepts the settings shows when it is opened below.
    switch (sealPlainPassword(configDir.globalFile(), protector)) {
    case PasswordSealing::Failed:
        fail(u"the plain database password in %1 could not be sealed"_s.arg(QDir::toNativeSeparators(configDir.globalFile())));
        break;
    case PasswordSealing::NotReadExactly:
        fail(u"the plain database password in %1 holds bytes that are no GBK characters; it is left unsealed, type it again"_s.arg(
            QDir::toNativeSeparators(configDir.globalFile())));
        break;
    case PasswordSealing::NothingToSeal:
    case PasswordSealing::Sealed:
        break;
    }
    // The database would only say that no password was supplied.
    if (const QString problem = sealedPasswordProblem(configDir.globalFile(), protector);
        !problem.isEmpty() && !protector.keyFileIsExposed())
        fail(u"the database password in %1 cannot be opened: %2"_s.arg(QDir::toNativeSeparators(configDir.globalFile()), problem));
    {
        // This store serves the checks and the --check-index and --stories tasks only. It is gone
        // at the end of the block; the parts of the collection get configDir and protector, not
        // this object.
        ContentStore store(configDir, protector);
        // A damaged database is told apart from one that cannot be opened: the store's own text
        // says what is wrong, and a hint at the connection settings would mislead.
        if (!store.open() && store.isDamaged()) {
            fail(store.lastError());
            return NoDatabase;
        }
        // A store that is open but read-only passes this test. The next one reports it and the run
        // continues, as reading tasks can still be answered.
        if (!store.isOpen()) {
            fail(u"cannot open the database named in %1 (selectdb, accserver or the server settings): %2"_s.arg(
                QDir::toNativeSeparators(configDir.globalFile()), store.lastError()));
            return NoDatabase;
        }
        if (store.isReadOnly())
            fail(u"no row will be stored: "_s + store.lastError());
        if (options.checkIndex) {
            const TitleIndexCheck check = store.checkTitleIndex();
            // A finding that agrees goes to stdout, a fault to stderr, so a script can tell them
            // apart by stream as well as by exit code.
            std::fputs((check.detail + u'\n').toLocal8Bit().constData(), check.ok ? stdout : stderr);
            return check.ok ? Success : IndexFault;
        }
        if (options.stories) {
            QList<StorySpread> stories;
            // The callback fills stories through the reference. False comes back both when there
            // is no usable connection and when the query fails, which is why the message below
            // names both causes.
            const bool read = store.useConnection(false, [&](QSqlDatabase &db, const SqlDialect &dialect) {
                return largestStories(db, dialect, options.storiesSince, options.storiesTop, stories);
            });
            if (!read) {
                fail(u"cannot read the stories: the database did not answer, or it has no stories yet (an older "
                     u"program's database opened read-only)"_s);
                return NoDatabase;
            }
            // Written as UTF-8 whatever the locale, as the health report is, so that programs
            // reading the output get the same bytes everywhere. The messages for people use the
            // locale's encoding.
            std::fputs(storiesTsv(stories).toUtf8().constData(), stdout);
            return Success;
        }
    }
    // Comes after the block above, so an unusable database has already ended the run with its own
    // message. readHealthReport() is given the configuration and not the store, which no longer
    // exists here.
    if (options.health) {
        QString why;
        const auto report = readHealthReport(configDir, protector, QDateTime::currentDateTimeUtc(), &why);
        if (!report) {
            fail(u"cannot read the health of the monitored pages: "_s + why);
            return NoDatabase;
        }
        const QList<HealthReportRow> rows = ofShard(*report, options.shard);
        const QString text = options.healthTsv ? healthTsv(rows) : healthTextTable(rows);
        std::fputs(text.toUtf8().constData(), stdout);
        // Judged by this shard's rows only, so each collector answers for its own pages. By the
        // help text a page that is 停滞 is listed but does not lead to 8; only 失败 and 无链接 do.
        return countBroken(rows) > 0 ? SourcesBroken : Success;
    }
    // Created only now, so the tasks that answer and return do not count as a running collector.
    // Declared ahead of the station and the builders, it is destroyed after them, and the
    // collector counts as running until they have ended.
    const PidFile pidFile(configDir.programDir(), u"tarvic-collect"_s);

    // The three builders' callbacks hold a reference to this object. It has to stay declared ahead
    // of them, so that it is destroyed after them.
    TerminalProgress progress(log);
    const QString mode = !options.pageName.isEmpty() ? u"scan of \"%1\""_s.arg(options.pageName)
        : options.once                               ? u"single pass"_s
                                                     : u"periodic collection"_s;
    const QString shardNote = options.shard.count > 1 ? u", shard %1/%2"_s.arg(options.shard.index).arg(options.shard.count)
                                                      : QString();
    progress.message(u"tarvic-collect %1: %2 in %3%4"_s.arg(QCoreApplication::applicationVersion(), mode,
                                                            QDir::toNativeSeparators(absoluteDir), shardNote));
    // Keeps the title search index filled beside the collection (the rows of an older database
    // first, then the rows the crawl queues).
    TitleIndexBuilder titleIndexBuilder(configDir, protector, [&progress, shownTenth = -1](const TitleIndexProgress &state) mutable {
        // shownTenth is the last tenth announced, and -1 means that nothing has been announced
        // yet. An index found complete at the first report therefore prints nothing, while one
        // that was built during this run gets its closing line.
        if (state.complete) {
            if (shownTenth >= 0)
                progress.message(u"title index: complete"_s);
            shownTenth = 10;
            return;
        }
        // Multiplied before dividing, as integer division would otherwise give 0 until the end.
        // 2345 of 10000 rows give 23450 / 10000 = 2, and a line appears only when this value
        // changes, however often progress is reported. A total of 0 must not reach the division.
        const int tenth = state.total > 0 ? int(state.done * 10 / state.total) : 0;
        if (tenth != shownTenth) {
            shownTenth = tenth;
            progress.message(u"title index: building for the rows already stored, %1 of %2 (searches scan the titles until it is done)"_s
                                 .arg(state.done)
                                 .arg(state.total));
        }
    });
    titleIndexBuilder.start();
    // Gives the rows stored before stories were recorded theirs, beside the collection.
    StoryFiller storyFiller(configDir, protector, [&progress, shownTenth = -1](const StoryFillProgress &state) mutable {
        // Reports like the title index: one line for each new tenth, and a closing line only if a
        // tenth was shown before.
        if (state.complete) {
            if (shownTenth >= 0)
                progress.message(u"stories: complete"_s);
            shownTenth = 10;
            return;
        }
        const int tenth = state.total > 0 ? int(state.done * 10 / state.total) : 0;
        if (tenth != shownTenth) {
            shownTenth = tenth;
            progress.message(u"stories: deciding for the rows already stored, %1 of %2"_s.arg(state.done).arg(state.total));
        }
    });
    storyFiller.start();
    // Keeps the stored alert weights following keyword.xml (the rows stored before, and all of
    // them again after an edit of the list).
    AlertMarker alertMarker(configDir, protector, [&progress, shownTenth = -1](const AlertMarkProgress &state) mutable {
        // The keyword list changed and marking starts again. Forgetting the last tenth lets the
        // new round announce its progress from the beginning, even where it stands at the same
        // tenth as the old one.
        if (state.switched)
            shownTenth = -1;
        if (state.complete) {
            if (shownTenth >= 0)
                progress.message(u"alerts: complete"_s);
            shownTenth = 10;
            return;
        }
        const int tenth = state.total > 0 ? int(state.done * 10 / state.total) : 0;
        if (tenth != shownTenth) {
            shownTenth = tenth;
            progress.message(u"alerts: marking the rows already stored, %1 of %2"_s.arg(state.done).arg(state.total));
        }
    });
    alertMarker.start();
    // The only way by which --pause-ms and --shard reach the engine; an option left out of this
    // block keeps the engine's default.
    EngineOptions engineOptions;
    engineOptions.linkPause = options.linkPause;
    engineOptions.shard = options.shard;
    // The engine reads the switches of global.xml as it starts. No watchdog restarts the
    // collector, and nobody watches its database state.
    auto station = std::make_unique<Station>(Station::Parts{configDir, protector, progress, nullptr, nullptr, engineOptions});

    SignalWatcher signalWatcher;
    QString endNote;
    // Only asks for the end: quit() makes exec() return, and the waiting for running jobs is done
    // after it. The station is captured by reference, which holds because it is reset only once
    // the event loop no longer delivers signals.
    QObject::connect(&signalWatcher, &SignalWatcher::stopRequested, &app, [&](int) {
        endNote = u"stopped by signal"_s;
        station->stopPeriodicRun();
        QCoreApplication::quit();
    });

    if (!options.pageName.isEmpty()) {
        // Connected before the scan is asked for. A signal emitted without a receiver is lost, and
        // exec() would then wait for an end that has already passed.
        QObject::connect(station.get(), &Station::scanFinished, &app, [] { QCoreApplication::quit(); });
        // False means that the name is not in the task file. Nothing has been started for it, so
        // the program ends here and not in the event loop.
        if (!station->scanPage(options.pageName)) {
            fail(u"the task file has no monitored page named \"%1\""_s.arg(options.pageName));
            return NoSuchPage;
        }
    } else if (options.once) {
        // The single pass is over when the station reports that it is idle. Connected before the
        // workers start, for the same reason as above.
        QObject::connect(station.get(), &Station::collectionIdle, &app, [&] {
            // mid(1) drops the comma but keeps the space after it: ", flagged pages: 3" becomes
            // "health: flagged pages: 3".
            progress.message(u"health:"_s + flaggedNote(configDir, protector, options.shard).mid(1)
                             + u" (tarvic-collect --health lists them)"_s);
            QCoreApplication::quit();
        });
        station->startWorkers();
        station->runSinglePass();
    } else {
        // Here idleness ends a pass and not the program, which runs on until a signal arrives.
        // Idle moments without any page since the last summary print no line, so a quiet station
        // does not fill the log.
        QObject::connect(station.get(), &Station::collectionIdle, &app, [&] {
            if (progress.hasPassPages())
                progress.passEnded(flaggedNote(configDir, protector, options.shard));
        });
        // The workers come first, then the timers, and the pages due at once last, so that
        // whatever gets queued meets workers that are already there.
        station->startWorkers();
        station->startPeriodicRun();
        station->startStatusTick();
        station->statusTick();
        // The first pass need not wait for the first timer interval.
        station->queueDuePages();
    }

    // Returns through one of the quit() calls above: after the page scan, after the single pass,
    // or on a signal in each of the modes.
    QCoreApplication::exec();

    // Running jobs end at their next step; the engine waits for them so no row is half done.
    station->shutdown();
    // Destroyed here and not at the end of main(), so nothing of the station can still report to
    // progress once the closing line is written.
    station.reset();
    // Stopped before finish(), because its callback prints through progress and a line about the
    // index should not follow the closing one.
    titleIndexBuilder.stop();
    // endNote is empty unless a signal ended the run.
    progress.finish(endNote);
    // The guard set up at the start repeats this when main() returns; the second call only sets
    // the same null values again.
    CollectorLog::uninstallMessageHandler();
    // A pass that lost rows to the database has not done its work, whatever the pages gave.
    if ((options.once || !options.pageName.isEmpty()) && progress.totals().rowsFailed > 0)
        return RowsFailed;
    // Periodic collection ends with 0 even if rows failed on the way, since the test above looks
    // at the single pass and the page scan only. A stop by signal gives 0 too, unless such a
    // limited run had lost rows by then.
    return Success;
}
