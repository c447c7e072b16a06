// yjzz: the one-key repost program the station starts for 一键转载 (see README).

#include "core/config/passwordprotector.h"
#include "core/crawl/prowebcode.h"
#include "repostjob.h"
#include "repostwindow.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// The codes listed here repeat ExitCode in repostjob.h and have to change together with it.
const char usage[] =
    "usage: yjzz                  repost the article named in temp/one.dat ({url}ADDRESS{pic}..., GBK)\n"
    "                             in a small window: an HTML copy under documents/repost/YYYYMMDD/N.html\n"
    "                             with its pictures, posted to the endpoint of config/repost.xml if any\n"
    "       yjzz --no-window      the same without a window; the result goes to stdout (or stderr)\n"
    "       yjzz --seal-token     read a token from stdin and print the sealed form for config/repost.xml\n"
    "       yjzz --help\n"
    "exit codes: 0 done, 1 bad command line, 2 bad command file, 3 fetch failed, 4 no article text,\n"
    "            5 repost refused or not written, or the window closed before the end\n";

void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    // Output to a pipe is buffered in blocks; flushing lets a reader see each step as it happens.
    std::fflush(stream);
}

} // namespace

// Picks the mode before any application object exists: help and sealing need none, --no-window
// gets a QCoreApplication and so no display, and only the window needs QApplication. That is why
// the arguments are gathered by hand.
int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    // Modes are matched against the whole list, so an option with anything after it falls through
    // to the usage error.
    if (args == QStringList{u"--help"_s}) {
        std::fputs(usage, stdout);
        return repost::Done;
    }
    if (args == QStringList{u"--seal-token"_s}) {
        QTextStream in(stdin);
        const QString token = in.readLine().trimmed();
        const QString sealed = PasswordProtector::forCurrentUser().protect(token);
        // The token is tested first for the message, because an empty one would otherwise be
        // reported as a missing key.
        if (token.isEmpty() || sealed.isEmpty()) {
            std::fputs(token.isEmpty() ? "no token on stdin\n" : "the token cannot be sealed (no key)\n", stderr);
            return repost::NotReposted;
        }
        printLine(stdout, sealed);
        return repost::Done;
    }
    if (args == QStringList{u"--no-window"_s}) {
        QCoreApplication app(argc, argv);
        initialiseNetworkLibrary();
        // Runs on this thread and returns when the job is over; the percentage has no use on a
        // plain stream and is ignored.
        const repost::Outcome outcome = repost::run(QDir::currentPath(), [](const QString &step, int) {
            printLine(stdout, step);
        });
        printLine(outcome.exitCode == repost::Done ? stdout : stderr, outcome.message);
        return outcome.exitCode;
    }
    if (!args.isEmpty()) {
        std::fputs(usage, stderr);
        return repost::BadCommandLine;
    }

    QApplication app(argc, argv);
    // Has to precede start, whose worker uses the network at once.
    initialiseNetworkLibrary();
    repost::RepostWindow window(QDir::currentPath());
    window.show();
    // The worker may report before exec runs; its calls are queued and wait for the event loop.
    window.start();
    app.exec();
    // Closed before the end: the worker may still be waiting for a server, and must not outlive
    // the window it reports to. Nothing counts as reposted.
    if (window.exitCode() < 0)
        std::_Exit(repost::NotReposted);
    return window.exitCode();
}
