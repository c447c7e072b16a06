// Real Chinese article pages of the shared collection, read where they lie: the text starts and
// ends where a reader's eye says it does, and the lines around it stay out.

#include "articleextraction.h"
#include "articlepages.h"
#include "pagecharset.h"

#include <QDir>
#include <QFile>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestArticleCorpus)
#include "tst_articlecorpus.moc"
