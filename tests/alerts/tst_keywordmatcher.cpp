/*
 * Checks which keywords are found in a title and what weight the alert gets. Tables of cases pin
 * the matching rules and the reading of weights, and a random comparison sets the matcher against
 * a plain substring search. The remaining tests build the matcher from a keyword file, follow
 * changes of that file through KeywordListWatch, and use copies of one matcher on several threads.
 * Tests that need a file write it into a temporary folder of their own, so none depends on another
 * having run.
 */
#include "tests/config/configfixture.h"
#include "core/alerts/keywordlistwatch.h"
#include "core/alerts/keywordmatcher.h"
#include "core/config/wordlists.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

using Keywords = QList<KeywordMatcher::Keyword>;
// Declares the list to Qt's meta-type system, through which addColumn and QFETCH pass the column's
// values.
Q_DECLARE_METATYPE(Keywords)

class TestKeywordMatcher : public QObject {
    Q_OBJECT

private slots:
    // In each row, weight is the highest weight among the found keywords, with 0 for no alert, and
    // found lists them as spelled in the keyword list.
    void match_data()
    {
        QTest::addColumn<Keywords>("keywords");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QStringList>("found");

        const Keywords chinese{{u"腐败"_s, 3}, {u"洪水"_s, 1}, {u"洪水预警"_s, 2}};
        QTest::newRow("no keyword") << chinese << u"今日天气晴"_s << 0 << QStringList();
        QTest::newRow("one keyword") << chinese << u"某地腐败案开庭"_s << 3 << QStringList{u"腐败"_s};
        // The shorter keyword is not hidden by the longer one that starts with it: both are named,
        // and of the weights 1 and 2 the higher counts.
        QTest::newRow("nested keywords, highest weight")
            << chinese << u"发布洪水预警"_s << 2 << QStringList{u"洪水"_s, u"洪水预警"_s};
        QTest::newRow("found twice, named once") << chinese << u"腐败与反腐败"_s << 3 << QStringList{u"腐败"_s};
        // The title has the flood warning first, yet the result starts with the first keyword of
        // the list. The weights 3, 1 and 2 combine to their maximum 3, not to the sum 6.
        QTest::newRow("names in file order, weights combined")
            << chinese << u"洪水预警后查出腐败"_s << 3 << QStringList{u"腐败"_s, u"洪水"_s, u"洪水预警"_s};
        QTest::newRow("empty title") << chinese << QString() << 0 << QStringList();

        // The classic overlapping set: every keyword is reached only through a failure link.
        const Keywords overlapping{{u"he"_s, 1}, {u"she"_s, 1}, {u"his"_s, 1}, {u"hers"_s, 4}};
        // In "ushers" both "she" and "he" end at the same letter, the e, and "hers" ends two
        // letters later. "his" is in the list but not in the title.
        QTest::newRow("overlaps") << overlapping << u"ushers"_s << 4 << QStringList{u"he"_s, u"she"_s, u"hers"_s};
        // After "abc" the e breaks off "abcd". The search has to go on from the suffix "bc", which
        // the e completes to "bce"; starting afresh at the e would miss it.
        QTest::newRow("broken prefix falls back")
            << Keywords{{u"abcd"_s, 2}, {u"bce"_s, 1}} << u"xabce"_s << 1 << QStringList{u"bce"_s};

        QTest::newRow("case folded both ways")
            << Keywords{{u"Tarvic"_s, 2}} << u"TARVIC 与 tarvic"_s << 2 << QStringList{u"Tarvic"_s};
        // Width is folded for the comparison only; the result names the keyword in its listed
        // full-width spelling.
        QTest::newRow("full-width keyword, half-width title")
            << Keywords{{u"ＣＯＶＩＤ－１９"_s, 5}} << u"covid-19 疫情"_s << 5 << QStringList{u"ＣＯＶＩＤ－１９"_s};
        QTest::newRow("half-width keyword, full-width title")
            << Keywords{{u"G20"_s, 1}} << u"ｇ２０峰会"_s << 1 << QStringList{u"G20"_s};
        // The half-width form writes the last syllable as two characters, the kana and its voicing
        // mark, so four characters of the title have to match the three of the keyword.
        QTest::newRow("half-width katakana") << Keywords{{u"テレビ"_s, 1}} << u"ﾃﾚﾋﾞ番組"_s << 1 << QStringList{u"テレビ"_s};
        QTest::newRow("keywords differing only in case are both named")
            << Keywords{{u"ABC"_s, 1}, {u"abc"_s, 2}} << u"Abc"_s << 2 << QStringList{u"ABC"_s, u"abc"_s};
        // The repeated keyword is named once, and its higher weight wins although it comes second.
        QTest::newRow("same keyword twice keeps the higher weight")
            << Keywords{{u"污染"_s, 1}, {u"污染"_s, 3}} << u"河流污染"_s << 3 << QStringList{u"污染"_s};
        // Covers a null text and one of blanks. The weight of 9 would show at once if either
        // matched.
        QTest::newRow("empty keyword matches nothing")
            << Keywords{{QString(), 9}, {u"  "_s, 9}} << u"任何标题"_s << 0 << QStringList();
        QTest::newRow("outside the basic plane") << Keywords{{u"𠮷野家"_s, 2}} << u"去𠮷野家吃饭"_s << 2 << QStringList{u"𠮷野家"_s};
        // The two characters share their first UTF-16 unit, D842, and differ in the second, DFB7
        // against DFB6. Agreement in the first half must not count.
        QTest::newRow("half a surrogate pair does not match")
            << Keywords{{u"𠮷"_s, 2}} << u"𠮶"_s << 0 << QStringList();
    }

    void match()
    {
        QFETCH(Keywords, keywords);
        QFETCH(QString, title);
        QFETCH(int, weight);
        QFETCH(QStringList, found);
        const AlertMatch result = KeywordMatcher(keywords).match(title);
        QCOMPARE(result.weight, weight);
        QCOMPARE(result.keywords, found);
        QCOMPARE(result.isAlert(), weight > 0);
    }

    // The whole text, apart from blanks around it, has to be a positive number. Anything else
    // counts as 1, so "3次" gives 1 and not 3, and a keyword with weight 0 or -4 still raises an
    // alert.
    void weightText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("weight");
        QTest::newRow("number") << u"3"_s << 3;
        QTest::newRow("spaces around") << u" 12 "_s << 12;
        QTest::newRow("full-width digits") << u"５"_s << 5;
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("words") << u"高"_s << 1;
        QTest::newRow("number with a word") << u"3次"_s << 1;
        QTest::newRow("zero") << u"0"_s << 1;
        QTest::newRow("negative") << u"-4"_s << 1;
    }

    void weightText()
    {
        QFETCH(QString, text);
        QFETCH(int, weight);
        QCOMPARE(KeywordMatcher::weightOf(text), weight);
    }

    // The automaton against the plain definition (a normalised substring), over random lists whose
    // keywords share prefixes and suffixes, so that failure and output links are exercised.
    void agreesWithSubstringSearch()
    {
        // The fixed seed gives the same lists and titles on each run, so a failure can be
        // repeated.
        QRandomGenerator random(20261214);
        // The letter a is here in three forms and b in two, so random texts often differ in
        // nothing but case or width.
        const QString alphabet = u"abAB甲乙ａ"_s;
        // bounded() excludes its upper limit, so the length runs from 1 to maxLength and no text
        // is empty.
        auto randomText = [&](int maxLength) {
            QString text;
            const int length = 1 + int(random.bounded(maxLength));
            for (int i = 0; i < length; ++i)
                text += alphabet.at(random.bounded(alphabet.size()));
            return text;
        };
        for (int round = 0; round < 200; ++round) {
            Keywords keywords;
            for (int k = 0, count = 1 + int(random.bounded(12)); k < count; ++k)
                keywords.append({randomText(4), 1 + int(random.bounded(5))});
            const KeywordMatcher matcher(keywords);
            for (int t = 0; t < 20; ++t) {
                const QString title = randomText(16);
                QStringList expected;
                int expectedWeight = 0;
                // The expected result follows from the definition: "ab" and "AB" are named
                // separately when either matches, while a text drawn twice is named once with the
                // higher weight.
                for (const auto &keyword : keywords) {
                    if (KeywordMatcher::normalized(title).contains(KeywordMatcher::normalized(keyword.text))) {
                        if (!expected.contains(keyword.text))
                            expected.append(keyword.text);
                        expectedWeight = std::max(expectedWeight, keyword.weight);
                    }
                }
                const AlertMatch result = matcher.match(title);
                QStringList got = result.keywords;
                // Both lists are sorted because this test compares which keywords are found; their
                // order is checked by match().
                got.sort();
                expected.sort();
                QCOMPARE(got, expected);
                QCOMPARE(result.weight, expectedWeight);
            }
        }
    }

    // The four keywords carry a number, an empty weight, no weight and a word. The last three
    // count as 1, so the first title, which holds the first three keywords, gets 3.
    void readsKeywordFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"keyword.xml"_s);
        writeConfigXml(path,
            u"<config><keyword name=\"朱镕基\" weight=\"3\"/><keyword name=\"房价\" weight=\"\"/>"
            u"<keyword name=\"ＧＤＰ\"/><keyword name=\"暴雨\" weight=\"很高\"/></config>"_s);
        const KeywordMatcher matcher = KeywordMatcher::fromKeywordFile(path);
        QVERIFY(!matcher.isEmpty());
        const AlertMatch a = matcher.match(u"朱镕基谈房价与gdp"_s);
        QCOMPARE(a.keywords, (QStringList{u"朱镕基"_s, u"房价"_s, u"ＧＤＰ"_s}));
        QCOMPARE(a.weight, 3);
        QCOMPARE(matcher.match(u"暴雨"_s).weight, 1);

        // A missing or broken list makes no alerts and does not fail.
        QVERIFY(KeywordMatcher::fromKeywordFile(dir.filePath(u"missing.xml"_s)).isEmpty());
        const QString broken = dir.filePath(u"broken.xml"_s);
        writeBytes(broken, "<config><keyword name=");
        QVERIFY(KeywordMatcher::fromKeywordFile(broken).isEmpty());
        QVERIFY(!KeywordMatcher().match(u"朱镕基"_s).isAlert());
    }

    // current() is asked straight after each change, without a turn of the event loop, so the
    // watch has to notice the change within that call.
    void followsChangesOfTheKeywordFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"keyword.xml"_s);
        KeywordListWatch watch(path);
        QVERIFY(watch.current().isEmpty()); // no file yet

        writeConfigXml(path, u"<config><keyword name=\"暴雨\" weight=\"2\"/></config>"_s);
        QCOMPARE(watch.current().match(u"暴雨来袭"_s).weight, 2);

        // Added through the station's own writer, as the keyword dialog does.
        QVERIFY(addKeyword(path, u"台风"_s, u"4"_s));
        QCOMPARE(watch.current().match(u"台风暴雨"_s).weight, 4);

        // Same size, later time: still seen.
        writeConfigXml(path, u"<config><keyword name=\"台风\" weight=\"1\"/></config>"_s);
        // This matcher is taken before the file changes and must go on answering from the old
        // list, as checked below.
        const KeywordMatcher before = watch.current();
        writeConfigXml(path, u"<config><keyword name=\"地震\" weight=\"1\"/></config>"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The two files are written so close together that their times could be equal, and their
        // sizes are equal too. Five seconds ahead makes the time differ for certain.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(before.match(u"台风"_s).isAlert());
        QVERIFY(!watch.current().match(u"台风"_s).isAlert());
        QVERIFY(watch.current().match(u"地震"_s).isAlert());

        // Removed: no alerts any more.
        QVERIFY(QFile::remove(path));
        QVERIFY(watch.current().isEmpty());
    }

    // Each thread gets a matcher copy of its own through the capture and matches at the same time
    // as the others.
    void copiesShareOneAutomatonAcrossThreads()
    {
        const KeywordMatcher matcher(Keywords{{u"预警"_s, 2}});
        QList<int> weights(4, -1);
        QList<QThread *> threads;
        for (int i = 0; i < 4; ++i) {
            threads.append(QThread::create([copy = matcher, &weights, i] {
                int total = 0;
                for (int n = 0; n < 2000; ++n)
                    total += copy.match(u"发布预警信息"_s).weight;
                // Each thread writes its own element and nobody copies the list meanwhile, so the
                // threads need no lock.
                weights[i] = total;
            }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            // A QThread must have ended before it is deleted, and the results may be read only
            // after the wait.
            thread->wait();
            delete thread;
        }
        // 2000 matches of weight 2 make 4000 per thread; an untouched element would still be -1.
        QCOMPARE(weights, (QList<int>(4, 4000)));
    }
};

// No widget is used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestKeywordMatcher)
#include "tst_keywordmatcher.moc"
