// One source for the three document programs; TARVIC_DOCUMENT_PROGRAM names the DocumentProgram
// this one is.
#include "documentjob.h"
#include "runreport.h"

#include "core/crawl/prowebcode.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <libxml/parser.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::docmaker;

namespace {

// The macro is replaced by an enumerator's name before compiling, so an undefined or misspelt one
// stops the build, and comparisons with kProgram are settled at compile time.
constexpr DocumentProgram kProgram = DocumentProgram::TARVIC_DOCUMENT_PROGRAM;

void printHelp(const QString &name)
{
    const QString what = kProgram == DocumentProgram::Append
        ? u"Appends the articles named in temp/zhuijia.dat to the end of the source document it names.\n"_s
        : u"Makes a new document {filepath}/{fileno}.docx from the template and the articles named in temp/"_s
            + name + u".dat.\n";
    const QString text = u"usage: "_s + name + u" [--dir PATH]"
        + (kProgram == DocumentProgram::Process ? u" [--no-open]"_s : QString()) + u"\n\n" + what
        + u"\n  --dir PATH   the program directory (default: the working directory)\n"
        + (kProgram == DocumentProgram::Process ? u"  --no-open    do not open the document for editing\n"_s : QString())
        + u"  --help       this text\n\n"
          u"exit codes: 0 document written, 1 bad command line, 2 command file missing or malformed,\n"
          u"            3 source document refused (not an Office Open XML document), 4 document not written\n";
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString name = documentProgramName(kProgram);
    // The station starts its companions in its program directory; a program linked there from
    // elsewhere (as the package installs them) must not look for temp/ beside its own file.
    QString programDir = QDir::currentPath();
    // Only Process opens its result, and only it accepts --no-open; the others report that switch
    // as unknown.
    bool open = kProgram == DocumentProgram::Process;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--help" || argument == u"-h") {
            printHelp(name);
            // Help ends the program at once, before later arguments are looked at.
            return 0;
        }
        // A --dir with no value after it falls through to the unknown-argument branch. ++i steps
        // over the value so that it is not read as a switch; when --dir is repeated, the last one
        // counts.
        if (argument == u"--dir" && i + 1 < arguments.size()) {
            programDir = arguments[++i];
        } else if (argument == u"--no-open" && kProgram == DocumentProgram::Process) {
            open = false;
        } else {
            std::fprintf(stderr, "%s: unknown argument %s (see --help)\n", qPrintable(name), qPrintable(argument));
            return int(JobStatus::BadCommandLine);
        }
    }
    // Made absolute against the working directory: from /srv, --dir station gives /srv/station.
    programDir = QDir(programDir).absolutePath();

    // Both libraries are set up once on the main thread, before the job starts; libxml2 expects
    // this ahead of any use from several threads.
    initialiseNetworkLibrary();
    xmlInitParser();

    const JobResult result = runDocumentJob(kProgram, programDir);
    const bool made = result.status == JobStatus::Made;
    // From here on nothing changes the exit code: a log that cannot be written or a document that
    // cannot be opened only adds a line on stderr.
    if (!appendRunLog(programDir, name, result.message))
        std::fprintf(stderr, "%s: the run log cannot be written in %s\n", qPrintable(name),
                     qPrintable(documentExchangeFolder(programDir)));
    tellOperator(name, result.message, made);
    if (made && open && !QProcess::startDetached(u"xdg-open"_s, {result.documentPath}))
        std::fprintf(stderr, "%s: the document could not be opened for editing\n", qPrintable(name));
    return int(result.status);
}
