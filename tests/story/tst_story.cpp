/*
 * Follows a headline through three stages: a raw title is normalised, two normalised headlines are
 * judged to be one story or not, and an index finds the story a new headline belongs to. The first
 * two stages are tables, whose _data slot supplies the rows for the slot of the same name. Both
 * later stages take their input through normaliseHeadline, so a change there can fail rows of each
 * stage.
 */
#include "core/story/headline.h"
#include "core/story/storyindex.h"
#include "core/story/storymatch.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

class TestStory : public QObject {
    Q_OBJECT

private slots:
    void normalise_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");

        QTest::newRow("site suffix") << u"多地项目连环爆雷 龙湖集团暗伤曝露_网易新闻中心"_s << u"多地项目连环爆雷龙湖集团暗伤曝露"_s << false;
        QTest::newRow("two site suffixes") << u"女童眼睛被塞几十片纸_凤凰网资讯_凤凰网"_s << u"女童眼睛被塞几十片纸"_s << false;
        QTest::newRow("hyphen before a site") << u"交通运输部：着力打造交通网络-股票频道-和讯网"_s
                                              << u"交通运输部着力打造交通网络"_s << false;
        // A hyphen alone starts no suffix. It is dropped as punctuation and both sides join:
        // 2020-2021 becomes 20202021.
        QTest::newRow("hyphen inside the headline stays") << u"2020-2021赛季CBA联赛开赛"_s << u"20202021赛季cba联赛开赛"_s << false;
        QTest::newRow("tags") << u"【转载】[视频]国务院召开常务会议（图）"_s << u"国务院召开常务会议"_s << false;
        QTest::newRow("source line") << u"新华社北京12月1日电 国务院召开常务会议"_s << u"国务院召开常务会议"_s << false;
        QTest::newRow("source column") << u"央视快讯|国务院召开常务会议"_s << u"国务院召开常务会议"_s << false;
        QTest::newRow("a speaker stays") << u"交通运输部：着力打造交通网络"_s << u"交通运输部着力打造交通网络"_s << false;
        QTest::newRow("traditional, full width") << u"蘋果發佈新ｉＰｈｏｎｅ　１１"_s << u"苹果发布新iphone11"_s << false;
        // The ellipsis leaves the text and sets cut instead, because the text alone no longer
        // tells a shortened headline from a whole one.
        QTest::newRow("cut") << u"国务院联防联控机制：湖北和武汉要……"_s << u"国务院联防联控机制湖北和武汉要"_s << true;
        QTest::newRow("decimal point") << u"11月CPI上涨0.2%"_s << u"11月cpi上涨0.2"_s << false;
    }

    void normalise()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, cut);
        const Headline headline = normaliseHeadline(title);
        QCOMPARE(headline.text, text);
        QCOMPARE(headline.cut, cut);
    }

    void decide_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");

        QTest::newRow("reprint with decoration") << u"【转载】国务院常务会议部署稳就业_新浪新闻"_s << u"国务院常务会议部署稳就业"_s << true;
        QTest::newRow("cut is its whole") << u"国务院联防联控机制：湖北和武汉要严格…"_s
                                          << u"国务院联防联控机制:湖北和武汉要严格管控防输出"_s << true;
        // The cut falls inside 15, so the 1 that is left must not count as a different figure.
        QTest::newRow("cut inside a number") << u"前三季度全国GDP同比增长1…"_s << u"前三季度全国GDP同比增长15%"_s << true;
        QTest::newRow("place") << u"北京市发布暴雨橙色预警"_s << u"上海市发布暴雨橙色预警"_s << false;
        QTest::newRow("month and figure") << u"11月CPI上涨0.2%"_s << u"10月CPI上涨0.3%"_s << false;
        QTest::newRow("removed or investigated") << u"某市副市长张某某被免"_s << u"某市副市长张某某被查"_s << false;
        QTest::newRow("person") << u"姚明当选中国篮协主席"_s << u"易建联当选中国篮协主席"_s << false;
        QTest::newRow("negation added") << u"外交部回应美方制裁中国企业"_s << u"外交部拒绝回应美方制裁中国企业"_s << false;
        // The first is a whole prefix of the second, but it is not marked as cut and its four
        // characters are too few for a match.
        QTest::newRow("too short to weigh") << u"新闻联播"_s << u"新闻联播完整版"_s << false;
    }

    void decide()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(isSameStory(normaliseHeadline(a), normaliseHeadline(b)), same);
    }

    void indexFindsTheStoryInItsWindow()
    {
        StoryIndex index;
        // The numbers are the row, its story and its time: row 12 below is filed under story 10,
        // and forgetting before 1150 drops the rows of 1000 and 1100.
        index.add(10, 10, 1000, normaliseHeadline(u"国务院常务会议部署稳就业"_s));
        index.add(11, 11, 1100, normaliseHeadline(u"北京市发布暴雨橙色预警"_s));
        index.add(12, 10, 1200, normaliseHeadline(u"国务院常务会议部署稳就业_新浪新闻"_s));
        QCOMPARE(index.findStory(normaliseHeadline(u"【转载】国务院常务会议部署稳就业"_s)), 10);
        QCOMPARE(index.findStory(normaliseHeadline(u"国务院常务会议部署…"_s)), 10);
        // One differing place name keeps the story apart, and 0 is the answer for no match.
        QCOMPARE(index.findStory(normaliseHeadline(u"上海市发布暴雨橙色预警"_s)), 0);
        index.forgetBefore(1150);
        QCOMPARE(index.size(), 1);
        // Row 12 is still there and stands for its story.
        QCOMPARE(index.findStory(normaliseHeadline(u"国务院常务会议部署稳就业"_s)), 10);
        index.forgetBefore(1300);
        QCOMPARE(index.findStory(normaliseHeadline(u"国务院常务会议部署稳就业"_s)), 0);
    }
};

QTEST_GUILESS_MAIN(TestStory)
#include "tst_story.moc"
