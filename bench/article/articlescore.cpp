/*
 * Walks the rows of pages.tsv, runs the extractor on each page and measures the result against
 * that page's label file. The body text is scored by shingles, while headline and time are judged
 * right or wrong, and only where the index gives an expected value. The per-page scores are
 * gathered first, because the means and the list of worst pages need the whole set. A page or
 * label that cannot be opened ends the run before any summary is printed.
 */
#include "articlescore.h"

#include "core/article/articleextraction.h"
#include "core/crawl/pagecharset.h"
#include "shinglescore.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::bench {
namespace {

struct Score {
    QString page;
    double precision = 0;
    double recall = 0;
    double f1 = 0;
};

// Separators and leading zeros vanish, so "2024-05-03 08:07" and "2024/5/3 8:07" both give 2024,
// 5, 3, 8, 7.
QList<int> numbers(const QString &text)
{
    static const QRegularExpression digits(u"\\d+"_s);
    QList<int> result;
    for (auto it = digits.globalMatch(text); it.hasNext();)
        result.append(it.next().captured().toInt());
    return result;
}

// The expected time's numbers (year-month-day hour:minute, or a shorter form when the page shows
// less) lead the extracted time's numbers; seconds are not compared.
bool sameMinute(const QString &extracted, const QString &expected)
{
    const QList<int> want = numbers(expected);
    const QList<int> got = numbers(extracted);
    // An expected "2024-05-03" asks for three numbers only, so an extracted "2024-05-03 08:07:30"
    // matches it; an extracted time with fewer numbers than expected fails.
    return got.size() >= want.size() && got.mid(0, want.size()) == want;
}

// Line breaks and repeated spaces inside a headline collapse to one space, so they do not make it
// count as wrong.
QString normalisedSpace(QString text)
{
    return text.simplified();
}

} // namespace

int scoreArticles(const QString &labelDir, const QString &pageDir, int worstShown)
{
    QFile index(QDir(labelDir).filePath(u"pages.tsv"_s));
    if (!index.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "no pages.tsv in %s\n", qPrintable(labelDir));
        return 1;
    }
    QList<Score> scores;
    int headlines = 0, headlinesRight = 0, times = 0, timesRight = 0, empty = 0;
    bool header = true;
    while (!index.atEnd()) {
        const QString line = QString::fromUtf8(index.readLine()).chopped(1);
        if (header || line.isEmpty()) {
            header = false;
            continue;
        }
        const QStringList fields = line.split(u'\t');
        const QString page = fields.value(0);
        QFile html(QDir(pageDir).filePath(page));
        QFile label(QDir(labelDir).filePath(QString(page).replace(u".html"_s, u".txt"_s)));
        if (!html.open(QIODevice::ReadOnly) || !label.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: page or label missing\n", qPrintable(page));
            return 1;
        }
        // Every page is given the same address, so the scores cannot depend on where the page
        // folder lies.
        const ExtractedArticle article = extractArticle(
            decodePageText(html.readAll(), {}), QUrl(u"https://news.example.cn/a.html"_s));
        const QString expected = QString::fromUtf8(label.readAll());
        // A page without paragraphs yields no shingles and scores 0 in all three figures, which
        // pulls the means down instead of leaving the page out.
        const ShingleScore measured = compareShingles(article.paragraphs.join(u'\n'), expected);
        Score score{page, measured.precision, measured.recall, measured.f1};
        scores.append(score);
        if (article.paragraphs.isEmpty())
            ++empty;

        const QString headline = fields.value(1);
        if (!headline.isEmpty()) {
            ++headlines;
            const bool right = normalisedSpace(article.title) == normalisedSpace(headline);
            headlinesRight += right;
            if (!right)
                std::printf("headline  %-24s got \"%s\"\n", qPrintable(page), qPrintable(article.title));
        }
        const QString time = fields.value(2);
        if (!time.isEmpty()) {
            ++times;
            const bool right = sameMinute(article.publishedAt, time);
            timesRight += right;
            if (!right)
                std::printf("time      %-24s got \"%s\", expected %s\n", qPrintable(page),
                            qPrintable(article.publishedAt), qPrintable(time));
        }
    }
    // Without a single scored page the means below would divide by zero.
    if (scores.isEmpty())
        return 1;

    // Each page weighs the same whatever its length. The printed F1 is the mean of the pages' F1,
    // not the F1 of the mean precision and recall: pages with F1 1 and 0 give 0.5.
    double p = 0, r = 0, f = 0;
    for (const Score &score : std::as_const(scores)) {
        p += score.precision;
        r += score.recall;
        f += score.f1;
    }
    const double n = scores.size();
    std::printf("\npage                          F1     P      R\n");
    for (const Score &score : std::as_const(scores))
        std::printf("%-28s %.3f  %.3f  %.3f\n", qPrintable(score.page), score.f1, score.precision, score.recall);
    // Sorting comes after the full table, which keeps the order of pages.tsv.
    std::sort(scores.begin(), scores.end(), [](const Score &a, const Score &b) { return a.f1 < b.f1; });
    std::printf("\nworst pages:\n");
    for (qsizetype i = 0; i < std::min<qsizetype>(worstShown, scores.size()); ++i)
        std::printf("  %-28s F1 %.3f  P %.3f  R %.3f\n", qPrintable(scores[i].page), scores[i].f1,
                    scores[i].precision, scores[i].recall);
    std::printf("\n%d pages: F1 %.3f  precision %.3f  recall %.3f  (mean over pages), %d empty\n",
                int(n), f / n, p / n, r / n, empty);
    std::printf("headline exact %d/%d, time to the minute %d/%d\n", headlinesRight, headlines,
                timesRight, times);
    return 0;
}

} // namespace tarvic::bench
