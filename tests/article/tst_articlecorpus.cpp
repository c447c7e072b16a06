// Real Chinese article pages of the shared collection, read where they lie: the text starts and
// ends where a reader's eye says it does, and the lines around it stay out.

#include "core/article/articleextraction.h"
#include "articlepages.h"
#include "core/crawl/pagecharset.h"
#include "bench/article/shinglescore.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

class TestArticleCorpus : public QObject {
    Q_OBJECT

private slots:
    void pages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("publishedAt");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("dropped");

        QTest::newRow("xinhuanet") << u"xinhuanet-1.html"_s << u"法国全国大罢工再次严重影响交通"_s
                                   << u"2019-12-10 07:57:40"_s << 5
                                   << u"新华社巴黎12月9日电（记者唐霁）法国9日再次爆发全国跨行业大罢工"_s
                                   << u"法国总统马克龙此前提出对全国退休制度进行改革"_s
                                   << QStringList{u"责任编辑"_s, u"纠错"_s, u"新华网"_s};
        QTest::newRow("163") << u"163-8.html"_s << u"国务院联防联控机制:湖北和武汉要严格管控防输出"_s
                             << u"2020-02-29 18:34:31"_s << 6
                             << u"新华社北京2月29日电 2月28日，国务院联防联控机制印发"_s
                             << u"《通知》强调，各地区要根据当前疫情防控形势和要求"_s
                             << QStringList{u"责任编辑"_s, u"本文来源"_s, u"网易"_s};
    }
    void pages()
    {
        QFETCH(QString, file);
        QFile page(QDir(sharedArticlesDir()).filePath(file));
        if (!page.open(QIODevice::ReadOnly))
            QSKIP("the shared article pages are not beside the source tree");
        const ExtractedArticle article = extractArticle(
            decodePageText(page.readAll(), {}), QUrl(u"https://news.example.cn/a.html"_s));

        QTEST(article.title, "title");
        QTEST(article.publishedAt, "publishedAt");
        QTEST(int(article.paragraphs.size()), "count");
        QFETCH(QString, first);
        QFETCH(QString, last);
        QVERIFY2(article.paragraphs.first().startsWith(first), qPrintable(article.paragraphs.first()));
        QVERIFY2(article.paragraphs.last().startsWith(last), qPrintable(article.paragraphs.last()));
        QFETCH(QStringList, dropped);
        for (const QString &paragraph : article.paragraphs) {
            for (const QString &word : dropped)
                QVERIFY2(!paragraph.contains(word), qPrintable(paragraph));
        }
    }

    // The hand-labelled development set of the article benchmark, page by page: the text's
    // 4-gram shingle F1 against what a reader sees as the article stays above the floor of its
    // kind of page.
    void labelledSet_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QFile index(QStringLiteral(TARVIC_SOURCE_DIR) + u"/bench/article/labels/pages.tsv"_s);
        if (!index.open(QIODevice::ReadOnly | QIODevice::Text))
            QFAIL("the labels of the article benchmark are missing");
        QTextStream in(&index);
        in.readLine(); // header
        while (!in.atEnd()) {
            const QStringList fields = in.readLine().split(u'\t');
            if (fields.size() >= 4)
                QTest::newRow(qPrintable(fields[0])) << fields[0] << fields[3];
        }
    }
    void labelledSet()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFile page(QDir(sharedArticlesDir()).filePath(file));
        if (!page.open(QIODevice::ReadOnly))
            QSKIP("the shared article pages are not beside the source tree");
        QFile label(QStringLiteral(TARVIC_SOURCE_DIR) + u"/bench/article/labels/"_s
                    + QString(file).replace(u".html"_s, u".txt"_s));
        QVERIFY(label.open(QIODevice::ReadOnly));
        const ExtractedArticle article = extractArticle(
            decodePageText(page.readAll(), {}), QUrl(u"https://news.example.cn/a.html"_s));
        const bench::ShingleScore score
            = bench::compareShingles(article.paragraphs.join(u'\n'), QString::fromUtf8(label.readAll()));
        // Government pages carry a document's own title block and signature lines that the
        // labels leave out or keep by the reader's eye; news pages have a plainer shape.
        const double floor = kind == u"government" ? 0.9 : 0.95;
        QVERIFY2(score.f1 >= floor, qPrintable(u"F1 %1 (P %2, R %3)"_s.arg(score.f1).arg(score.precision).arg(score.recall)));
    }
};

QTEST_GUILESS_MAIN(TestArticleCorpus)
#include "tst_articlecorpus.moc"
