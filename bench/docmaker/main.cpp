// Export of many saved article pages, pictures on, into one document by the `out` program, with
// the pages and their pictures served from 127.0.0.1. Prints the program's own time (user and
// system processor time, and wall time) and the document's size.
//   bench_docmaker [articles folder] [count]
#include "core/exchange/documentcommands.h"
#include "tests/crawl/localhttpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a whole HTTP response as one block of bytes. Content-Length counts the bytes of the body,
// so pictures and pages in any charset are framed correctly.
QByteArray reply(const QByteArray &body, const QByteArray &type)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// A picture of some 200 KB: a PNG header the program reads, then bytes that do not compress.
QByteArray picture(int seed)
{
    QByteArray bytes = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000003200000025808020000");
    bytes += QByteArray(4, '\0');
    // The odd multiplier gives each seed its own start state, so no two pictures are alike, yet a
    // seed yields the same bytes on every run. Seed 0 starts at state 1.
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < 200 * 1024; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods and would compress.
        bytes += char(state >> 24);
    }
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.value(1, QStringLiteral(TARVIC_ARTICLES_DIR));
    const int count = args.value(2, u"50"_s).toInt();

    // Sorting by name keeps the choice of pages the same from run to run.
    QStringList files = QDir(folder).entryList({u"*.html"_s, u"*.htm"_s}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no pages in %s\n", qPrintable(folder));
        return 1;
    }
    // Every picture address of the saved pages is made local, so nothing leaves this machine.
    static const QRegularExpression remote(u"(src\\s*=\\s*[\"']?)(?:https?:)?//[^/\"'\\s>]+"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression imageSource(u"<img[^>]*?src\\s*=\\s*[\"']?([^\"'\\s>]+)"_s,
                                                QRegularExpression::CaseInsensitiveOption);
    LocalHttpServer::Routes routes;
    QStringList urls;
    int pictures = 0;
    for (int i = 0; i < count; ++i) {
        // The folder is used again from its start when count is larger than the number of files:
        // with 3 files, i = 4 takes files[1].
        QFile file(folder + u'/' + files[i % files.size()]);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray page = file.readAll();
        page = QString::fromLatin1(page).replace(remote, u"\\1"_s).toLatin1();
        // Each page gets a folder of its own, so a repeated file brings its relative pictures
        // again: x.png is /a0/x.png in one page and /a3/x.png in another.
        const QByteArray base = "/a" + QByteArray::number(i) + "/";
        for (auto it = imageSource.globalMatch(QString::fromLatin1(page)); it.hasNext();) {
            const QString src = it.next().captured(1);
            // Folds dot segments, so /a4/../img/x.png is stored as /img/x.png. Addresses from the
            // root are shared between pages.
            const QByteArray path = QDir::cleanPath(src.startsWith(u'/') ? src : QString::fromLatin1(base) + src).toLatin1();
            // A path seen before is not made again; pictures is both the seed and the count
            // printed at the end.
            if (!routes.contains(path))
                routes.insert(path, reply(picture(pictures++), "image/png"));
        }
        routes.insert(base + "page.html", reply(page, "text/html"));
        urls.append(QString::fromLatin1(base + "page.html"));
    }
    LocalHttpServer server(routes);
    if (!server.start())
        return 1;
    for (QString &url : urls)
        url = server.url(url);

    // The folder is deleted with this object, so the document's size must be read before main
    // returns.
    QTemporaryDir station;
    QDir(station.path()).mkpath(u"temp"_s);
    QDir(station.path()).mkpath(u"documents"_s);
    // The name and folder given here decide where the document is looked for after the run.
    const tarvic::ExportCommand command{urls.join(u"[.]"_s), {}, true, true, u"bench"_s, station.path() + u"/documents"};
    QFile commandFile(tarvic::documentCommandFilePath(station.path(), tarvic::DocumentProgram::Export));
    if (!commandFile.open(QIODevice::WriteOnly))
        return 1;
    commandFile.write(tarvic::exportCommandBytes(command));
    // Closing flushes the command to disk before the program starts and reads it.
    commandFile.close();

    QElapsedTimer wall;
    wall.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(DOCMAKER_BIN_DIR) + u"/out"_s, {u"--dir"_s, station.path()});
    // Waits without a time limit. RUSAGE_CHILDREN counts only children that have ended and been
    // waited for, so getrusage must come after this.
    process.waitForFinished(-1);
    const double wallSeconds = wall.elapsed() / 1000.0;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Whole seconds and microseconds are added apart: 3 s and 250000 µs give 3.25.
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const QFileInfo made(station.path() + u"/documents/bench.docx");
    std::printf("articles: %d (pages of %s), pictures served: %d\n", int(urls.size()), qPrintable(folder), pictures);
    std::printf("exit code: %d, wall: %.2f s, program processor time: %.2f s, document: %.1f MB\n",
                process.exitCode(), wallSeconds, cpu, made.size() / 1e6);
    return process.exitCode();
}
