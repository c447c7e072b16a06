/*
 * Builds a summary by choosing the sentences whose wording recurs most in the article. Paragraphs
 * are cut into sentences, pairs of neighbouring letters are counted over the whole article, and
 * each sentence is scored by how common its pairs are. The best are then joined in article order.
 */
#include "articlesummary.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::docmaker {

namespace {

// Semicolons and the ellipsis end a sentence too. The ASCII full stop does not, so "0.2%" stays
// whole.
bool endsSentence(QChar c)
{
    static const QString enders = u"。！？!?；;…"_s;
    return enders.contains(c);
}

// Pairs of neighbouring letters: Chinese has no spaces between words, and pairs of characters
// stand in for words well enough to weigh sentences.
QStringList letterPairs(const QString &sentence)
{
    QStringList pairs;
    QChar previous;
    for (const QChar c : sentence) {
        if (!c.isLetterOrNumber()) {
            // Punctuation or a space breaks the run, so no pair spans it: "上涨，下跌" gives "上涨" and
            // "下跌" but not "涨下".
            previous = QChar();
            continue;
        }
        if (!previous.isNull())
            pairs.append(QString(previous) + c);
        previous = c;
    }
    return pairs;
}

} // namespace

QStringList splitSentences(const QString &text)
{
    QStringList sentences;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        current.append(c);
        // A closing quote after the sentence's mark still belongs to it.
        const bool quoteFollows = i + 1 < text.size() && (text[i + 1] == u'”' || text[i + 1] == u'"');
        const bool quoteCloses = (c == u'”' || c == u'"') && i > 0 && endsSentence(text[i - 1]);
        if ((endsSentence(c) && !quoteFollows) || quoteCloses) {
            if (!current.trimmed().isEmpty())
                sentences.append(current.trimmed());
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        sentences.append(current.trimmed());
    return sentences;
}

QString summariseArticle(const QStringList &paragraphs, int count)
{
    QStringList sentences;
    for (const QString &paragraph : paragraphs)
        sentences += splitSentences(paragraph);
    // Nothing to choose from, so the text comes back whole, without the length test below.
    if (sentences.size() <= count)
        return sentences.join(QString());

    QHash<QString, int> frequency;
    QList<QStringList> pairsOf;
    for (const QString &sentence : std::as_const(sentences)) {
        pairsOf.append(letterPairs(sentence));
        for (const QString &pair : std::as_const(pairsOf.last()))
            ++frequency[pair];
    }
    QList<std::pair<double, qsizetype>> scored;
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        const QStringList &pairs = pairsOf[i];
        // Very short lines (datelines, captions) say little on their own.
        if (pairs.size() < 6)
            continue;
        double score = 0;
        for (const QString &pair : pairs)
            score += frequency.value(pair) - 1;
        // A pair's own occurrence was taken off above, so one found nowhere else adds nothing. The
        // root keeps long sentences from winning by length alone: 16 pairs summing to 8 score 2,
        // or 3 for the opening sentence.
        score /= std::sqrt(double(pairs.size()));
        // News puts what matters first.
        if (i == 0)
            score *= 1.5;
        scored.append({score, i});
    }
    // Stable, so of two equal scores the earlier sentence is taken.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<qsizetype> chosen;
    for (qsizetype i = 0; i < scored.size() && chosen.size() < count; ++i)
        chosen.append(scored[i].second);
    std::sort(chosen.begin(), chosen.end());
    QString summary;
    for (const qsizetype i : chosen)
        summary += sentences[i];
    return summary;
}

} // namespace tarvic::docmaker
