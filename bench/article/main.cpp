// Article text extraction throughput over folders of article pages, beside a bare libxml2 parse
// of the same pages (the floor extraction cannot beat).
//
//   bench_article [repetitions] [folder...]
//   bench_article --dump page.html [page address]   headline, time, pictures and text of one page
//   bench_article --score [label folder] [page folder]   scored against hand-written labels
//
// The folders default to the shared Chinese article pages beside the source tree and the
// labelled pages of the extraction tests.

#include "core/article/articleextraction.h"
#include "articlescore.h"
#include "bench/htmlbench.h"
#include "core/crawl/pagecharset.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// One page in the forms the three timed loops start from: `utf8` for the bare parse, `text` for
// extraction alone, and `bytes` for the run that must also decide the charset. Preparing them
// beforehand keeps file reading out of every timing.
struct Page {
    QString name;
    QByteArray bytes;
    QString text;
    QByteArray utf8;
    QUrl url;
};

// `pages` and `bytes` are totals over all repetitions, to match `nanos`, which covers the whole
// loop.
void report(const char *what, qint64 pages, qint64 bytes, qint64 nanos)
{
    bench::reportRate(what, 34, pages, bytes, nanos);
}

int dump(const QString &path, const QString &address)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // Without an address the page's own file URL stands in, made from the absolute path because a
    // relative one would give no complete URL.
    const QUrl url = address.isEmpty() ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())
                                       : QUrl(address);
    const ExtractedArticle article = extractArticle(decodePageText(file.readAll(), {}), url);
    // Explicit UTF-8 keeps Chinese text intact whatever the locale, which qPrintable would follow.
    std::printf("title: %s\ntime: %s\n", article.title.toUtf8().constData(),
                article.publishedAt.toUtf8().constData());
    for (const QUrl &image : article.images)
        std::printf("image: %s\n", image.toString().toUtf8().constData());
    for (const QString &paragraph : article.paragraphs)
        std::printf("| %s\n", paragraph.toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Sets up libxml2's global state here, so that the first timed parse does not carry that cost.
    xmlInitParser();
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args.at(0) == u"--dump")
        return dump(args.at(1), args.value(2));
    if (!args.isEmpty() && args.at(0) == u"--score") {
        // The corpus is looked for beside the source tree first; the fixed path is the fallback
        // when that folder does not exist.
        QString pages = QStringLiteral(TARVIC_SOURCE_DIR) + u"/../shared/articles-zh"_s;
        if (!QDir(pages).exists())
            pages = u"/work/shared/articles-zh"_s;
        return bench::scoreArticles(args.value(1, QStringLiteral(TARVIC_SOURCE_DIR) + u"/bench/article/labels"_s),
                                    args.value(2, pages));
    }

    // Only a first argument that reads as a positive number is taken as the count: "3 pages" runs
    // three repetitions over the folder pages, while "pages" alone stays in the list as a folder
    // and leaves the count at 5.
    int repetitions = 5;
    if (!args.isEmpty() && args.first().toInt() > 0)
        repetitions = args.takeFirst().toInt();
    if (args.isEmpty()) {
        QString shared = QStringLiteral(TARVIC_SOURCE_DIR) + u"/../shared/articles-zh"_s;
        if (!QDir(shared).exists())
            shared = u"/work/shared/articles-zh"_s;
        args << shared
             << QStringLiteral(TARVIC_SOURCE_DIR) + u"/tests/article/pages"_s;
    }

    for (const QString &folder : std::as_const(args)) {
        QList<Page> pages;
        qint64 totalBytes = 0;
        const QDir dir(folder);
        for (const QString &name : dir.entryList({u"*.html"_s}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            // A page that cannot be read is left out of both the page count and the byte total, so
            // the rates stay consistent.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            Page page;
            page.name = name;
            page.bytes = file.readAll();
            page.text = decodePageText(page.bytes, {});
            page.utf8 = page.text.toUtf8();
            page.url = QUrl::fromLocalFile(dir.absoluteFilePath(name));
            // Counts the bytes as stored on disk. All three reports use this total, even the bare
            // parse that reads the UTF-8 form, so their rates share one base.
            totalBytes += page.bytes.size();
            pages.append(std::move(page));
        }
        if (pages.isEmpty()) {
            std::fprintf(stderr, "no .html files in %s\n", qPrintable(folder));
            continue;
        }
        std::printf("%s: %lld pages, %.2f MB, %d repetitions\n", qPrintable(dir.absolutePath()),
                    qlonglong(pages.size()), double(totalBytes) / 1e6, repetitions);

        // Twenty pages at five repetitions count as 100 pages.
        const qint64 pageCount = qint64(pages.size()) * repetitions;
        const qint64 byteCount = totalBytes * repetitions;
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < repetitions; ++r) {
            for (const Page &page : std::as_const(pages))
                bench::bareParse(page.utf8);
        }
        report("bare libxml2 parse", pageCount, byteCount, timer.nsecsElapsed());

        // Adding up the paragraphs puts the extraction results to use. The sum runs on through
        // both extraction loops and all repetitions: a page that gives 10 paragraphs each time
        // adds 100 at five repetitions.
        qint64 paragraphs = 0;
        timer.restart();
        for (int r = 0; r < repetitions; ++r) {
            for (const Page &page : std::as_const(pages))
                paragraphs += extractArticle(page.text, page.url).paragraphs.size();
        }
        report("extraction (decoded page)", pageCount, byteCount, timer.nsecsElapsed());

        // The same extraction again, but from the raw bytes, so the difference from the loop above
        // is the cost of decoding.
        timer.restart();
        for (int r = 0; r < repetitions; ++r) {
            for (const Page &page : std::as_const(pages))
                paragraphs += extractArticle(decodePageText(page.bytes, {}), page.url).paragraphs.size();
        }
        report("charset decision + extraction", pageCount, byteCount, timer.nsecsElapsed());
        std::printf("(%lld paragraphs)\n\n", qlonglong(paragraphs));
    }
    return 0;
}
