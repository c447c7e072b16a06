#pragma once

// The measure of the article benchmarks: F1, precision and recall of character 4-gram shingles,
// one token per Chinese character and one per run of Latin letters or digits.

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace tarvic::bench {

inline bool isHan(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2FFFF)
        || (c >= 0xF900 && c <= 0xFAFF);
}

// Chinese characters one by one, Latin words and numbers as runs; punctuation and white space
// are not tokens, so a label's line breaks and the extractor's spacing do not count.
inline QStringList shingleTokens(const QString &text)
{
    QStringList result;
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty())
            result.append(word.toLower());
        word.clear();
    };
    for (char32_t c : text.toUcs4()) {
        if (isHan(c)) {
            flush();
            result.append(QString::fromUcs4(&c, 1));
        } else if (QChar::isLetterOrNumber(c)) {
            word += QString::fromUcs4(&c, 1);
        } else {
            flush();
        }
    }
    flush();
    return result;
}

inline QHash<QString, int> shingles(const QString &text)
{
    constexpr int N = 4;
    const QStringList list = shingleTokens(text);
    QHash<QString, int> result;
    if (list.isEmpty())
        return result;
    if (list.size() < N) {
        ++result[list.join(u'\x1f')];
        return result;
    }
    for (qsizetype i = 0; i + N <= list.size(); ++i)
        ++result[list.mid(i, N).join(u'\x1f')];
    return result;
}

struct ShingleScore {
    double precision = 0;
    double recall = 0;
    double f1 = 0;
};

// Precision and recall of the extracted text's shingles against the expected text's, each
// shingle counted as often as it occurs.
inline ShingleScore compareShingles(const QString &extracted, const QString &expected)
{
    const QHash<QString, int> got = shingles(extracted);
    const QHash<QString, int> want = shingles(expected);
    qint64 gotTotal = 0, wantTotal = 0, common = 0;
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        gotTotal += it.value();
        common += std::min(it.value(), want.value(it.key()));
    }
    for (int count : want)
        wantTotal += count;
    ShingleScore score;
    score.precision = gotTotal ? double(common) / gotTotal : 0;
    score.recall = wantTotal ? double(common) / wantTotal : 0;
    const double sum = score.precision + score.recall;
    score.f1 = sum > 0 ? 2 * score.precision * score.recall / sum : 0;
    return score;
}

} // namespace tarvic::bench
