// yjzz1: the article text extractor the station starts for 正文查看 (see README).

#include "extractormodes.h"
#include "core/crawl/prowebcode.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// The exit codes repeat the ExitCode enum in words, so a change there has to be made here too.
const char usage[] =
    "usage: yjzz1                        fetch the address in temp/nei.txt (GBK) and write its\n"
    "                                    article text to temp/body.txt (GB18030, CR LF paragraphs)\n"
    "       yjzz1 --file PAGE.html [--url ADDRESS]\n"
    "                                    print the article text of a saved page (UTF-8)\n"
    "       yjzz1 --batch DIR            extract every *.html of DIR into the same name with .txt\n"
    "       yjzz1 --help\n"
    "exit codes: 0 done, 1 bad command line, 2 input unreadable or empty, 3 fetch failed,\n"
    "            4 no article text, 5 output cannot be written\n";

} // namespace

// The mode is chosen by the exact number and place of the arguments. What fits no form, such as
// --batch without a folder, gets the usage on stderr and BadCommandLine.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    if (args.isEmpty()) {
        // The exchange is the one mode that calls fetchArticlePages, so the network library is set
        // up just here.
        initialiseNetworkLibrary();
        // temp is looked for below the current directory, not beside the executable, so the
        // caller's working directory matters.
        return extractor::runExchange(QDir::currentPath(), stderr);
    }
    if (args == QStringList{u"--help"_s}) {
        std::fputs(usage, stdout);
        return extractor::Done;
    }
    if (args.size() == 2 && args.at(0) == u"--batch")
        return extractor::runBatch(args.at(1), stdout, stderr);
    if ((args.size() == 2 || (args.size() == 4 && args.at(2) == u"--url"))
        && args.at(0) == u"--file") {
        const QUrl url = args.size() == 4 ? QUrl(args.at(3)) : QUrl();
        // The count is tested first because the empty QUrl of a call without --url is itself
        // invalid. An address without a scheme, such as "example.html", is relative and refused.
        if (args.size() == 4 && (!url.isValid() || url.isRelative())) {
            std::fputs("--url needs an absolute address\n", stderr);
            return extractor::BadCommandLine;
        }
        return extractor::runFile(args.at(1), url, stdout, stderr);
    }
    std::fputs(usage, stderr);
    return extractor::BadCommandLine;
}
