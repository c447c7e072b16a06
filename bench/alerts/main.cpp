// Times the keyword alert matcher: building the automaton for a list of keywords, then matching
// titles like those the station collects (words that follow Zipf's law), in titles per second.
//
//   bench_alerts [--rows N] [--keywords K]
// Defaults: 1,000,000 titles, 500 keywords. The keywords are words of the titles' vocabulary
// across its ranks (a few common, most rare), a third of them written in full-width or upper-case
// forms that only NFKC and case folding make equal to the titles' text, and ten Latin words.

#include "bench/benchdata.h"
#include "core/alerts/keywordmatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::bench;

namespace {

// The full-width form of the ASCII letters and digits of a word.
QString fullWidth(const QString &word)
{
    QString wide;
    for (const QChar c : word)
        wide += c.unicode() > 0x20 && c.unicode() < 0x7F ? QChar(char16_t(c.unicode() - 0x21 + 0xFF01)) : c;
    return wide;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchArguments arguments = BenchArguments::parse(app.arguments());
    int keywordCount = 500;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(u"--keywords"_s); at > 0 && at + 1 < args.size())
        keywordCount = std::max(1, args[at + 1].toInt());

    TitleMaker maker(1);
    QElapsedTimer clock;
    clock.start();
    QStringList titles;
    titles.reserve(arguments.rows);
    for (qint64 row = 0; row < arguments.rows; ++row)
        titles.append(maker.title(row));
    std::printf("titles: %lld made in %.1f s\n", static_cast<long long>(titles.size()), clock.elapsed() / 1000.0);

    QList<KeywordMatcher::Keyword> keywords;
    const QStringList latin{u"GDP"_s, u"Tarvic"_s, u"CPI"_s, u"PM2.5"_s, u"AI"_s,
                            u"5G"_s, u"WTO"_s, u"NBA"_s, u"iPhone"_s, u"COVID-19"_s};
    for (int i = 0; i < latin.size() && keywords.size() < keywordCount; ++i)
        keywords.append({i % 2 == 0 ? fullWidth(latin[i]) : latin[i].toUpper(), 1 + i % 5});
    for (int i = 0; keywords.size() < keywordCount; ++i) {
        // Ranks spread from the common words to the rare tail.
        const int rank = int((qint64(i) * 7919 + 50) % TitleMaker::kVocabulary);
        keywords.append({maker.word(rank), 1 + i % 5});
    }

    clock.restart();
    const KeywordMatcher matcher(keywords);
    std::printf("automaton for %lld keywords built in %.2f ms\n", static_cast<long long>(keywords.size()),
                clock.nsecsElapsed() / 1e6);

    for (int run = 0; run < 3; ++run) {
        qint64 alerts = 0;
        qint64 strong = 0;
        clock.restart();
        for (const QString &title : std::as_const(titles)) {
            const AlertMatch match = matcher.match(title);
            if (match.isAlert()) {
                ++alerts;
                if (match.weight >= 3)
                    ++strong;
            }
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        std::printf("run %d: %lld titles in %.3f s = %.0f titles/s; alerts %lld (%.1f %%), weight >= 3: %lld\n", run + 1,
                    static_cast<long long>(titles.size()), seconds, titles.size() / seconds,
                    static_cast<long long>(alerts), 100.0 * alerts / titles.size(), static_cast<long long>(strong));
    }
    return 0;
}
