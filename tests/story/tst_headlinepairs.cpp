#include "core/story/headline.h"
#include "core/story/storyindex.h"
#include "core/story/storymatch.h"

#include <QFile>
#include <QMap>
#include <QTest>
#include <QTextStream>

#include <bit>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

// The labelled pairs of headlinepairs.tsv (reprints found in the shared corpus, variants made of
// its headlines, hard look-alikes): the decision scored per kind of pair, with the floors the
// station holds it to. A wrong merge hides a story, so precision has the higher floor.
class TestHeadlinePairs : public QObject {
    Q_OBJECT

private slots:
    void scoreLabelledPairs()
    {
        QFile file(QStringLiteral(TARVIC_SOURCE_DIR "/tests/story/headlinepairs.tsv"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
        QTextStream in(&file);
        in.setEncoding(QStringConverter::Utf8);

        struct Tally {
            int pairs = 0;
            int said = 0; // decided "same story"
            int right = 0;
        };
        QMap<QString, Tally> byKind;
        int truePositives = 0, falsePositives = 0, falseNegatives = 0, trueNegatives = 0;
        // How each candidate search finds the same-story pairs: a shared LSH key, or SimHash
        // within 3 bits (the block index of Manku et al. with 4 blocks of 16 bits).
        int sameStoryPairs = 0, foundByLsh = 0, foundBySimHash = 0, differentByLsh = 0, differentPairs = 0;
        QStringList wrong;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const QStringList fields = line.split(u'\t');
            QCOMPARE(fields.size(), 4);
            const bool same = fields.at(1) == u"1"_s;
            const Headline a = normaliseHeadline(fields.at(2));
            const Headline b = normaliseHeadline(fields.at(3));
            const bool said = isSameStory(a, b);
            QCOMPARE(isSameStory(b, a), said);
            Tally &tally = byKind[fields.at(0)];
            ++tally.pairs;
            tally.said += said ? 1 : 0;
            tally.right += said == same ? 1 : 0;
            (same ? (said ? truePositives : falseNegatives) : (said ? falsePositives : trueNegatives))++;
            if (said != same)
                wrong.append(fields.at(0) % u": "_s % fields.at(2) % u" | "_s % fields.at(3) % u"  ["_s % a.text
                             % u" | "_s % b.text % u"]"_s);

            const QList<quint64> keysA = StoryIndex::keysOf(a);
            const QList<quint64> keysB = StoryIndex::keysOf(b);
            const bool shareKey = std::any_of(keysA.begin(), keysA.end(), [&](quint64 k) { return keysB.contains(k); });
            if (same) {
                ++sameStoryPairs;
                foundByLsh += shareKey || a.text == b.text ? 1 : 0;
                foundBySimHash += std::popcount(simHash64(a) ^ simHash64(b)) <= 3 ? 1 : 0;
            } else {
                ++differentPairs;
                differentByLsh += shareKey ? 1 : 0;
            }
        }
        for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
            qInfo("%-14s %3d pairs, %3d decided same, %3d right", qPrintable(it.key()), it->pairs, it->said, it->right);
        for (const QString &w : std::as_const(wrong))
            qInfo("wrong: %s", qPrintable(w));
        const double precision = double(truePositives) / std::max(1, truePositives + falsePositives);
        const double recall = double(truePositives) / std::max(1, truePositives + falseNegatives);
        qInfo("precision %.3f, recall %.3f (%d same-story and %d different pairs)", precision, recall,
              truePositives + falseNegatives, falsePositives + trueNegatives);
        qInfo("candidates: LSH finds %d of %d same-story pairs (and %d of %d different ones); SimHash <= 3 bits finds %d",
              foundByLsh, sameStoryPairs, differentByLsh, differentPairs, foundBySimHash);

        QVERIFY(truePositives + falseNegatives >= 100);
        QVERIFY(falsePositives + trueNegatives >= 100);
        QVERIFY2(precision >= 0.97, qPrintable(u"precision %1"_s.arg(precision)));
        QVERIFY2(recall >= 0.9, qPrintable(u"recall %1"_s.arg(recall)));
        // The decision sees only the candidates the index offers.
        QVERIFY2(foundByLsh >= 0.95 * sameStoryPairs, qPrintable(u"LSH finds %1"_s.arg(foundByLsh)));
    }
};

QTEST_GUILESS_MAIN(TestHeadlinePairs)
#include "tst_headlinepairs.moc"
