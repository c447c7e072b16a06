/*
 * Checks how a shard is read from text such as 2/4, how a page name is hashed, and that three
 * shards divide the pages between them. Parsing runs from a table of accepted and refused texts,
 * while the other tests call the hash and the ownership check directly. No test leaves state
 * behind for another.
 */
#include "core/collection/pageshard.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using tarvic::PageShard;

class TestPageShard : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index"); // 0: refused
        QTest::addColumn<int>("count");
        QTest::newRow("first of three") << u"1/3"_s << 1 << 3;
        QTest::newRow("last of three") << u"3/3"_s << 3 << 3;
        QTest::newRow("whole") << u"1/1"_s << 1 << 1;
        QTest::newRow("blanks around") << u" 2/4 "_s << 2 << 4;
        QTest::newRow("zero index") << u"0/3"_s << 0 << 0;
        QTest::newRow("index past count") << u"4/3"_s << 0 << 0;
        QTest::newRow("zero count") << u"1/0"_s << 0 << 0;
        QTest::newRow("negative") << u"-1/3"_s << 0 << 0;
        QTest::newRow("no count") << u"2"_s << 0 << 0;
        QTest::newRow("words") << u"one/three"_s << 0 << 0;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(int, count);
        const auto shard = PageShard::parse(text);
        // Valid indexes start at 1, so a row with index 0 expects an empty result, and its count
        // is not compared.
        QCOMPARE(shard.has_value(), index > 0);
        if (shard) {
            QCOMPARE(shard->index, index);
            QCOMPARE(shard->count, count);
        }
    }

    // Collectors on different machines and versions must agree on who takes a page.
    void hashIsFnv1aOfTheUtf8Name()
    {
        // With no bytes to mix in, the result is the FNV-1a 32-bit starting value itself.
        QCOMPARE(PageShard::hashOf(QString()), 2166136261u);
        QCOMPARE(PageShard::hashOf(u"a"_s), 0xe40c292cu);
        QCOMPARE(PageShard::hashOf(u"foobar"_s), 0xbf9cf968u);
    }

    void everyPageBelongsToExactlyOneShard()
    {
        QList<int> owners(3, 0);
        for (int i = 0; i < 300; ++i) {
            // Non-ASCII names, so the split is tried on multi-byte UTF-8 too.
            const QString name = u"新闻页%1"_s.arg(i);
            int owning = 0;
            for (int k = 1; k <= 3; ++k) {
                if (PageShard{k, 3}.owns(name)) {
                    ++owning;
                    ++owners[k - 1];
                }
            }
            QCOMPARE(owning, 1);
            // A default shard takes every name, as if there were no split.
            QVERIFY(PageShard{}.owns(name));
        }
        // Spread, not all in one shard.
        for (int taken : owners)
            QVERIFY2(taken > 50, qPrintable(QString::number(taken)));
    }
};

QTEST_APPLESS_MAIN(TestPageShard)
#include "tst_pageshard.moc"
