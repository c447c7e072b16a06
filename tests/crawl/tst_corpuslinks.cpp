/*
 * Runs page decoding and link extraction on saved list pages from disk and compares the outcome
 * with known titles and addresses. Both tests go through extractFile(), which reads a file,
 * decodes its bytes and collects the links. One test looks up a known headline on each page, the
 * other checks that a GBK copy of a page yields the same links as its UTF-8 original. Without the
 * corpus directory the whole run is skipped, not failed.
 */
#include "core/crawl/linkextraction.h"
#include "core/crawl/pagecharset.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

// Real list pages of the shared corpus: UTF-8 pages behind a GBK <meta>, and GBK re-encodings
// of UTF-8 pages. Every title must come out as the site wrote it.
class TestCorpusLinks : public QObject {
    Q_OBJECT

private:
    QDir m_corpus{QStringLiteral(TARVIC_CORPUS_DIR)};

    LinkList extractFile(const QString &name, const QString &pageUrl)
    {
        QFile file(m_corpus.filePath(name));
        // qFatal() ends the whole program: a page that is absent although the manifest exists
        // means a broken corpus, not a failed row.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file.fileName()));
        QString text = decodePageText(file.readAll(), {});
        LinkList links;
        extractLinks(pageUrl, text, false, ExtractionContext{}, links);
        return links;
    }

    static void verifyClean(const LinkList &links)
    {
        links.forEach([](const LinkItem &item) {
            QVERIFY2(!item.title.contains(QChar::ReplacementCharacter), qPrintable(item.title));
            // Two replacement characters in UTF-8 are the bytes EF BF BD EF BF BD; read as GBK,
            // the first pair EF BF shows as this character, a sign of text decoded wrongly twice.
            QVERIFY2(!item.title.contains(u"锟"), qPrintable(item.title));
        });
    }

private slots:
    void initTestCase()
    {
        // Skipping in initTestCase() skips every test of the class.
        if (!m_corpus.exists(u"MANIFEST.tsv"_s))
            QSKIP("the shared corpus is not there");
    }

    void pages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("pageUrl");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::newRow("UTF-8 declared gb2312")
            << u"scrapy-bench_sites_13.html"_s << u"http://www.39.net/"_s
            << u"1个人1天最多能吃几个粽子？"_s << u"http://food.39.net/a/170526/5404653.html"_s;
        QTest::newRow("GBK")
            << u"derived-gbk_scrapy-bench_sites_93.html"_s << u"http://www.eastday.com/"_s
            << u"2017上海高考外语听说测试规则发布"_s << u"http://edu.eastday.com/node2/jypd/n5/20170603/u1ai5967.html"_s;
        QTest::newRow("UTF-8 declared gb2312, https links")
            << u"GerapyAutoExtractor_samples_list_netease_rolling_news.html"_s << u"https://news.163.com/"_s
            << u"拜登发推慰问特朗普：我了解失去至亲的痛苦"_s << u"https://news.163.com/20/0816/21/FK6BT8KB0001899N.html"_s;
    }
    void pages()
    {
        QFETCH(QString, file);
        QFETCH(QString, pageUrl);
        QFETCH(QString, title);
        QFETCH(QString, url);
        const LinkList links = extractFile(file, pageUrl);
        QVERIFY(links.size() > 20);
        // The lookup goes by title, so a wrongly decoded headline fails here just as a wrong
        // address does.
        QCOMPARE(links.url(title), url);
        verifyClean(links);
    }

    void gbkCopiesGiveTheSameLinks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("pageUrl");
        QTest::newRow("netease rolling") << u"GerapyAutoExtractor_samples_list_netease_rolling_news.html"_s << u"https://news.163.com/"_s;
        QTest::newRow("39.net") << u"scrapy-bench_sites_13.html"_s << u"http://www.39.net/"_s;
    }
    void gbkCopiesGiveTheSameLinks()
    {
        QFETCH(QString, file);
        QFETCH(QString, pageUrl);
        const QList<LinkItem> original = extractFile(file, pageUrl).items();
        const QList<LinkItem> copy = extractFile(u"derived-gbk_"_s + file, pageUrl).items();
        // Comparing the sizes first ends the test on a mismatch, which keeps the indexing below
        // within both lists.
        QCOMPARE(copy.size(), original.size());
        for (qsizetype i = 0; i < original.size(); ++i) {
            QCOMPARE(copy.at(i).title, original.at(i).title);
            QCOMPARE(copy.at(i).url, original.at(i).url);
        }
    }
};

QTEST_GUILESS_MAIN(TestCorpusLinks)
#include "tst_corpuslinks.moc"
