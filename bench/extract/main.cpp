// Link extraction throughput over a folder of real list pages, against a bare libxml2 parse of
// the same pages (the floor that extraction cannot beat), and its growth with page size.
//
//   bench_extract [folder] [repetitions]
//   bench_extract --dump file.html [page address]   prints the links of one page, to check titles by eye
//   bench_extract --dump-all folder out             writes every page's links and anchors to out/, one
//                                                   file each, so two builds' extractions can be diffed
//
// The folder defaults to the shared corpus beside the source tree.

#include "core/crawl/addresshelpers.h"
#include "core/crawl/htmlanchors.h"
#include "core/crawl/htmlanchorscanner.h"
#include "core/crawl/linkextraction.h"
#include "bench/htmlbench.h"
#include "core/crawl/pagecharset.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// One corpus page, prepared before any timer starts: text goes to forEachAnchor and extractLinks,
// utf8 holds the same text for the libxml2 readers, and name lets each round read the raw file
// again for the decode step.
struct Page {
    QString name;
    qsizetype fileBytes = 0;
    QString url;
    QString text;
    QByteArray utf8;
};

// The corpus keeps no addresses; the host that most absolute links name stands for the page's own.
QString guessPageUrl(const QString &text)
{
    static const QRegularExpression host(u"https?://([A-Za-z0-9.-]+)/"_s);
    QHash<QString, int> counts;
    for (auto it = host.globalMatch(text); it.hasNext();)
        ++counts[it.next().captured(1)];
    QString best;
    int bestCount = 0;
    // QHash iterates in no fixed order, which is why the tie rule below is needed. Each count is
    // at least 1, so the first entry always replaces the empty best.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Ties go to the first host by name, so that every run guesses the same address.
        if (it.value() > bestCount || (it.value() == bestCount && it.key() < best)) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return u"http://"_s + (best.isEmpty() ? u"localhost"_s : best) + u"/list/index.html"_s;
}

// Sets the rules file alone and leaves every other field of the context at its default. The path
// is fixed at build time through TARVIC_SOURCE_DIR, so the result does not depend on the working
// directory.
ExtractionContext deliveredRules()
{
    ExtractionContext context;
    context.siteRulesFile = QStringLiteral(TARVIC_SOURCE_DIR) + u"/dist/config/siterules.xml"_s;
    return context;
}

// For each page of the folder, out/<page>.links (what extractLinks keeps, under the guessed
// address) and out/<page>.anchors (every anchor's text and href as read, before any filter).
int dumpAll(const QString &folder, const QString &out)
{
    if (!QDir().mkpath(out))
        return 1;
    // Sorted by name, and .htm files are taken too, whereas the timed run below reads .html files
    // only.
    const QStringList files = QDir(folder).entryList({u"*.html"_s, u"*.htm"_s}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(QDir(folder).filePath(name));
        // Any file that cannot be read or written ends the dump with 1; the output of the pages
        // before it stays in the folder.
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QString decoded = decodePageText(file.readAll(), {});
        const QString url = guessPageUrl(decoded);

        QFile anchors(QDir(out).filePath(name + u".anchors"_s));
        if (!anchors.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        // Declared after its QFile, the stream is destroyed first and flushes its buffer while the
        // file is still open. Keep this order here and for the links file.
        QTextStream anchorOut(&anchors);
        forEachAnchor(decoded, [&](const QString &text, const QString &href) {
            anchorOut << text << u'\t' << href << u'\n';
        });

        // extractLinks gets a copy of its own, so decoded keeps the page as read whatever happens
        // to the argument.
        QString text = decoded;
        LinkList list;
        extractLinks(url, text, false, deliveredRules(), list);
        QFile links(QDir(out).filePath(name + u".links"_s));
        if (!links.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        QTextStream linkOut(&links);
        // The first line of a .links file is the guessed address, not a link, so a diff also shows
        // when the guess itself changed.
        linkOut << url << u'\n';
        list.forEach([&](const LinkItem &item) { linkOut << item.title << u'\t' << item.url << u'\n'; });
    }
    std::printf("%lld pages written to %s\n", qlonglong(files.size()), qPrintable(out));
    return 0;
}

void report(const char *what, qint64 pages, qint64 bytes, qint64 nanos)
{
    bench::reportRate(what, 28, pages, bytes, nanos);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Sets up libxml2's global state once, before the first use, so that no timed parse pays for
    // it.
    xmlInitParser();
    const QStringList args = app.arguments();
    if (args.size() > 3 && args.at(1) == u"--dump-all")
        return dumpAll(args.at(2), args.at(3));
    if (args.size() > 2 && args.at(1) == u"--dump") {
        QFile file(args.at(2));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        QString text = decodePageText(file.readAll(), {});
        const QString url = args.size() > 3 ? args.at(3) : guessPageUrl(text);
        ExtractionContext context;
        context.siteRulesFile = QStringLiteral(TARVIC_SOURCE_DIR) + u"/dist/config/siterules.xml"_s;
        LinkList list;
        extractLinks(url, text, false, context, list);
        std::printf("page %s: %lld links\n", qPrintable(url), qlonglong(list.size()));
        list.forEach([](const LinkItem &item) {
            std::printf("%s\t%s\n", item.title.toUtf8().constData(), item.url.toUtf8().constData());
        });
        return 0;
    }
    QString folder = args.size() > 1 ? args.at(1) : QString();
    // The fallback applies only when no folder was named; a named folder without pages ends at the
    // empty check below.
    if (folder.isEmpty()) {
        folder = QStringLiteral(TARVIC_SOURCE_DIR) + u"/../shared/corpus"_s;
        if (!QDir(folder).exists())
            folder = u"/work/shared/corpus"_s;
    }
    const int repetitions = args.size() > 2 ? args.at(2).toInt() : 5;

    QList<Page> pages;
    qint64 totalBytes = 0;
    const QStringList files = QDir(folder).entryList({u"*.html"_s}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(QDir(folder).filePath(name));
        // An unreadable page is left out of the timing here, while dumpAll stops at one.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        Page page;
        page.name = name;
        page.fileBytes = bytes.size();
        page.text = decodePageText(bytes, {});
        page.utf8 = page.text.toUtf8();
        page.url = guessPageUrl(page.text);
        // Bytes are counted as stored on disk, before decoding, and every MB/s figure uses this
        // total. The steps therefore stay comparable although some read UTF-8 and others UTF-16.
        totalBytes += bytes.size();
        pages.append(std::move(page));
    }
    // The means and ratios printed below divide by figures that would be zero without pages.
    if (pages.isEmpty()) {
        std::fprintf(stderr, "no .html files in %s\n", qPrintable(folder));
        return 1;
    }

    // Site rules as delivered; no keyword list (the keyword switch is off).
    QTemporaryDir scratch;
    ExtractionContext context;
    context.useKeyword = false;
    context.keywordFile = scratch.filePath(u"keyword.xml"_s);
    context.siteRulesFile = QStringLiteral(TARVIC_SOURCE_DIR) + u"/dist/config/siterules.xml"_s;

    std::printf("%lld pages, %.2f MB, %d repetitions, folder %s\n", qlonglong(pages.size()),
                double(totalBytes) / 1e6, repetitions, qPrintable(folder));

    QElapsedTimer timer;
    qint64 decodeNanos = 0;
    qint64 parseNanos = 0;
    qint64 anchorNanos = 0;
    qint64 scannerNanos = 0;
    qint64 extractNanos = 0;
    qint64 links = 0;
    // Each page passes through all the steps before the next page's turn, so a slow spell of the
    // machine falls on every step alike. The sums run over all repetitions, which makes the
    // reported rates means, not best times.
    for (int r = 0; r < repetitions; ++r) {
        for (const Page &page : pages) {
            QFile file(QDir(folder).filePath(page.name));
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            // Started after the file is read, so disk time stays out of the decode figure.
            timer.start();
            const QString decoded = decodePageText(bytes, {});
            decodeNanos += timer.nsecsElapsed();
            Q_UNUSED(decoded);

            timer.start();
            bench::bareParse(page.utf8);
            parseNanos += timer.nsecsElapsed();

            timer.start();
            // The empty callback leaves only the cost of finding the anchors and handing them
            // over.
            forEachAnchorByLibxml2(page.utf8, [](const QString &, const QString &) {});
            anchorNanos += timer.nsecsElapsed();

            timer.start();
            forEachAnchor(page.text, [](const QString &, const QString &) {});
            scannerNanos += timer.nsecsElapsed();

            // The copy is shallow and made before the timer starts; should extractLinks modify it,
            // the detaching deep copy falls within the measured time.
            QString text = page.text;
            LinkList list;
            timer.start();
            extractLinks(page.url, text, false, context, list);
            extractNanos += timer.nsecsElapsed();
            // Counted in the first round only, so the total is that of one pass however many
            // repetitions run.
            if (r == 0)
                links += list.size();
        }
    }
    const int pageCount = int(pages.size()) * repetitions;
    const qint64 bytes = totalBytes * repetitions;
    report("charset decision + decode", pageCount, bytes, decodeNanos);
    report("libxml2 DOM parse (bare)", pageCount, bytes, parseNanos);
    report("anchors, libxml2 SAX", pageCount, bytes, anchorNanos);
    report("anchors, scanner", pageCount, bytes, scannerNanos);
    report("extractLinks", pageCount, bytes, extractNanos);
    // Above 1 the scanner is the faster: 3 s of SAX against 1.5 s of scanning prints 2.00.
    std::printf("anchors: libxml2 SAX / scanner time: %.2f\n", double(anchorNanos) / double(scannerNanos));
    int leftToLibxml2 = 0;
    for (const Page &page : pages)
        leftToLibxml2 += html::scanAnchors(page.text) ? 0 : 1;
    std::printf("pages the scanner leaves to libxml2: %d of %lld\n", leftToLibxml2, qlonglong(pages.size()));
    // Both steps cover the same bytes, so the throughput ratio is the inverse of the time ratio: a
    // parse of 2 s against an extraction of 4 s prints 0.50.
    std::printf("extractLinks / bare parse throughput: %.2f\n", double(parseNanos) / double(extractNanos));
    std::printf("links found (one pass): %lld\n", qlonglong(links));

    // Growth with page size: one page built from the corpus bodies, at 1 MiB and at 10 MiB.
    QString body;
    for (const Page &page : pages)
        body += page.text;
    // Repeats the joined corpus until its UTF-8 form has at least bytesWanted bytes, cutting the
    // last piece short. An ASCII body of 400,000 characters reaches 1 MiB (1,048,576 bytes) in
    // pieces of 400,000, 400,000 and 248,576.
    const auto pageOfSize = [&](qsizetype bytesWanted) {
        QString big;
        while (big.toUtf8().size() < bytesWanted)
            big += body.left(std::min<qsizetype>(body.size(), bytesWanted - big.toUtf8().size()));
        return big;
    };
    const QString oneMiB = pageOfSize(1 << 20);
    const QString tenMiB = pageOfSize(10 << 20);
    // Best of three runs, with -1 standing for no run yet. It is separate from timeOf because each
    // run needs a fresh text and an empty list, both made before the timer starts.
    const auto timeExtract = [&](const QString &page) {
        qint64 best = -1;
        for (int r = 0; r < 3; ++r) {
            QString text = page;
            LinkList list;
            timer.start();
            // A fixed address, so that both page sizes are extracted under the same one.
            extractLinks(u"http://news.163.com/list/index.html"_s, text, false, context, list);
            const qint64 ns = timer.nsecsElapsed();
            best = best < 0 ? ns : std::min(best, ns);
        }
        return best;
    };
    // Keeps the lowest of three times, since other load on the machine can only lengthen a run.
    const auto timeOf = [&](const auto &step) {
        qint64 best = -1;
        for (int r = 0; r < 3; ++r) {
            timer.start();
            step();
            const qint64 ns = timer.nsecsElapsed();
            best = best < 0 ? ns : std::min(best, ns);
        }
        return best;
    };
    // Converted once up front, so the libxml2 timings below include no conversion to UTF-8.
    const QByteArray oneMiBUtf8 = oneMiB.toUtf8();
    const QByteArray tenMiBUtf8 = tenMiB.toUtf8();
    const qint64 smallParse = timeOf([&] { bench::bareParse(oneMiBUtf8); });
    const qint64 largeParse = timeOf([&] { bench::bareParse(tenMiBUtf8); });
    std::printf("bare parse:   1 MiB page: %.1f ms, 10 MiB page: %.1f ms, ratio %.2f\n",
                double(smallParse) / 1e6, double(largeParse) / 1e6, double(largeParse) / double(smallParse));
    // read receives the page size in MiB, 1 or 10, and picks the matching page itself. Times of 5
    // ms and 50 ms print a ratio of 10.00; a clearly larger ratio means the cost per byte grows
    // with the page.
    const auto timeAnchors = [&](const char *what, const auto &read) {
        const qint64 one = timeOf([&] { read(1); });
        const qint64 ten = timeOf([&] { read(10); });
        std::printf("%s 1 MiB page: %.1f ms, 10 MiB page: %.1f ms, ratio %.2f (linear is 10)\n", what,
                    double(one) / 1e6, double(ten) / 1e6, double(ten) / double(one));
    };
    const auto noAnchor = [](const QString &, const QString &) {};
    // Both pages are const objects of one type, so the conditional yields a reference and no page
    // is copied inside the timed step.
    timeAnchors("libxml2 SAX: ", [&](int mib) { forEachAnchorByLibxml2(mib == 1 ? oneMiBUtf8 : tenMiBUtf8, noAnchor); });
    timeAnchors("scanner:     ", [&](int mib) { forEachAnchor(mib == 1 ? oneMiB : tenMiB, noAnchor); });
    const qint64 small = timeExtract(oneMiB);
    const qint64 large = timeExtract(tenMiB);
    std::printf("extractLinks: 1 MiB page: %.1f ms, 10 MiB page: %.1f ms, ratio %.2f (linear is 10)\n",
                double(small) / 1e6, double(large) / 1e6, double(large) / double(small));
    return 0;
}
