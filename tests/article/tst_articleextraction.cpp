/*
 * Feeds HTML to extractArticle and compares the paragraphs, title, date and picture addresses it
 * returns with values written out by hand. One group of rows reads saved pages from disk and
 * decodes their bytes first. The other groups build small pages as strings, which go to the
 * extractor without a decoding step. Paragraph lists are compared whole and in order, so a lost
 * line, an extra line and a swapped pair each fail. The tests share no state, and the extractor
 * gets the page address as a second argument because relative picture paths need it.
 */
#include "core/article/articleextraction.h"
#include "articlepages.h"
#include "core/crawl/pagecharset.h"

#include <QTest>

using namespace tarvic;

namespace {

QString wrap(const QString &body)
{
    // The title "t" matches no headline in the rows, so it gives no hint where the article is.
    // Rows that need a title agreeing with their h1 write out the whole document instead.
    return u"<html><head><title>t</title></head><body>"_s + body + u"</body></html>"_s;
}

} // namespace

// Qt Test pairs a slot with its rows by name: textLayout_data fills the table, then textLayout
// runs once for each row. Renaming one of a pair without the other leaves the test without its
// data.
class TestArticleExtraction : public QObject {
    Q_OBJECT

private slots:
    // Labelled pages: exactly these paragraphs, in this order, so every line of furniture that
    // slipped in and every line of text that was lost shows.
    void labelledPages_data()
    {
        // Values streamed into a row must follow the order of these columns and have exactly their
        // types, which is why the literals carry the _s suffix: a plain char literal would not be
        // a QString.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("publishedAt");
        QTest::addColumn<QStringList>("paragraphs");
        QTest::addColumn<QStringList>("images");

        // The first expected paragraph is the picture's caption, so a caption counts as text here
        // and removing it would fail the row. The date is expected as the page prints it, not
        // converted to another format.
        QTest::newRow("english news story")
            << u"news-en.html"_s << u"https://gazette.example.com/news/local/park.html"_s
            << u"City council approves new river park plan"_s
            << u"May 13, 2024 at 10:30 a.m."_s << newsEnParagraphs()
            << QStringList{u"https://gazette.example.com/images/park-plan.jpg"_s};
        // Generated class names give no hints; the text is split by an advertisement and a
        // newsletter box; a byline with the date, a print-edition note and a list of other
        // stories with summaries surround it.
        QTest::newRow("english feature in split columns")
            << u"feature-en.html"_s << u"https://www.ledger.example.com/2024/03/02/paris-bikes.html"_s
            << u"Paris Bets on Bicycles, and the Streets Are Changing"_s << u"March 2, 2024"_s
            << QStringList{
                   u"A decade of new lanes has turned the city into a cycling capital."_s,
                   u"On a gray morning in February, the Rue de Rivoli carried more bicycles than cars, a "
                   "sight that would have been unthinkable when the street was still a four-lane artery "
                   "choked with traffic."_s,
                   u"City counts now show that cyclists outnumber drivers on several of the main "
                   "boulevards during the morning rush, according to figures released last month by the "
                   "mayor's office."_s,
                   u"The change did not come quickly. The city spent more than 250 million euros on new "
                   "lanes, many of them carved out of space that once belonged to parked cars, and shop "
                   "owners protested at first."_s,
                   u"A Shift in Habits"_s,
                   u"Surveys suggest that many riders started during the transit strikes of 2019 and kept "
                   "going afterward, when they found the trip was faster than the metro."_s,
                   u"“I sold my car two years ago,” said Amélie Durand, 41, a nurse who rides to the "
                   "hospital every day. “I do not miss it at all.”"_s,
                   u"Not everyone is pleased. Delivery drivers say the narrower streets slow them down, "
                   "and some residents of the outer districts complain that the plan favors the center."_s,
                   u"The city intends to add another 180 kilometers of lanes before 2026, officials said."_s}
            << QStringList{};
        // The expected paragraphs come from a helper that the fetch test uses too, so a change to
        // news-zh.html or to that list affects both tests. The short caption 图为会议现场 has to survive
        // between long paragraphs.
        QTest::newRow("chinese government page")
            << u"news-zh.html"_s << u"http://www.example.gov.cn/zwdt/2024/05/t20240513_1.html"_s
            << u"我市召开城乡供水一体化工作推进会"_s << u"2024-05-13 16:20:05"_s
            << newsZhParagraphs()
            << QStringList{u"http://www.example.gov.cn/zwdt/images/2024/0513/water.jpg"_s};
        // The comments are longer than the story and read as running text: only their section's
        // marks keep them out.
        QTest::newRow("chinese story with longer comments")
            << u"comments-zh.html"_s << u"https://city.example.cn/2023/1008/1.html"_s
            << u"老街改造完工 居民搬回新居"_s << u"2023年10月8日 09:15"_s
            << QStringList{
                   u"历时两年的老街改造工程日前完工，首批八十六户居民昨天搬回了修缮一新的老房子。"_s,
                   u"改造保留了街巷原有的格局和青石板路面，更换了老化的水电管线，并为每户加装了独立卫生间。"_s,
                   u"“房子还是原来的样子，住着却舒服多了。”七十岁的王大爷说。"_s}
            << QStringList{};
        // Without an article the paragraphs and pictures are empty, yet the title and a date are
        // still filled in. A caller therefore has to look at the paragraphs, not the title, to
        // learn whether text was found.
        QTest::newRow("list page has no article")
            << u"list-zh.html"_s << u"http://www.example.gov.cn/news/"_s << u"要闻动态"_s
            << u"2024-05-13"_s << QStringList{} << QStringList{};
    }
    void labelledPages()
    {
        QFETCH(QString, file);
        QFETCH(QString, url);
        const QByteArray bytes = articlePageBytes(file);
        // articlePageBytes returns an empty array when the file cannot be opened. Stopping here
        // names the file, where otherwise the failure would look like a fault of the extraction.
        QVERIFY2(!bytes.isEmpty(), qPrintable(file));
        const ExtractedArticle article = extractArticle(decodePageText(bytes, {}), QUrl(url));
        // QTEST compares with the column of that name in the current row and leaves the function
        // at the first difference. A wrong paragraph list thus hides whatever is wrong with the
        // title, date or pictures.
        QTEST(article.paragraphs, "paragraphs");
        QTEST(article.title, "title");
        QTEST(article.publishedAt, "publishedAt");
        QStringList images;
        // The column holds strings, and QTEST needs both sides to be of one type, so the addresses
        // are converted before the comparison. Their order is kept and counts.
        for (const QUrl &image : article.images)
            images << image.toString();
        QTEST(images, "images");
    }

    // How markup becomes paragraphs inside a text block.
    void textLayout_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("paragraphs");

        // These are the expected forms. The page below breaks the first sentence between 主要文字 and
        // 应当, and here the two halves meet directly; the two full-width spaces that open each
        // paragraph in the page are gone as well.
        const QString sentence1 = u"这是一段足够长的正文内容，用来说明页面上的主要文字应当被完整地保留下来。"_s;
        const QString sentence2 = u"第二段正文同样很长，它和第一段之间只隔着一个换行标记，没有别的元素。"_s;
        QTest::newRow("br separates chinese paragraphs, source line breaks leave no blank")
            << wrap(u"<div>　　这是一段足够长的正文内容，用来说明页面上的主要文字\n应当被完整地保留下来。<br>"
                    "　　第二段正文同样很长，它和第一段之间只隔着一个换行标记，没有别的元素。</div>"_s)
            << QStringList{sentence1, sentence2};
        // The same kind of source line break that vanishes between Chinese characters must become
        // a blank between "on" and "Tuesday". The no-break space and the double space each shrink
        // to one blank, and the blank between the bold and the italic word stays.
        QTest::newRow("western line breaks and entities become single blanks")
            << wrap(u"<div><p>The committee met on\nTuesday&nbsp;and  agreed, after a long debate, to "
                    "publish <b>the</b> <i>report</i> next week.</p></div>"_s)
            << QStringList{u"The committee met on Tuesday and agreed, after a long debate, to "
                           "publish the report next week."_s};
        // The hidden paragraphs and the script text are sentence-like and contain commas, so their
        // wording would let them pass as running text. Only the markup around them can keep them
        // out.
        QTest::newRow("hidden, script, style and form text never shows")
            << wrap(u"<div><p>Visible text of the story, with a comma, long enough to count as running text.</p>"
                    "<p style=\"display: none\">Hidden duplicate paragraph, with a comma, that a browser never shows.</p>"
                    "<p hidden>Another hidden paragraph, with a comma, for the mobile layout only.</p>"
                    "<script>var text = 'script text, with a comma, that looks like a sentence.';</script>"
                    "<style>p { color: red; }</style><select><option>Option text, with a comma</option></select>"
                    "<p>Second visible paragraph, also with a comma, closing the story here.</p></div>"_s)
            << QStringList{u"Visible text of the story, with a comma, long enough to count as running text."_s,
                           u"Second visible paragraph, also with a comma, closing the story here."_s};
        // The share line sits inside the paragraph's own element. Dropping the whole paragraph
        // would lose the sentence, and keeping it whole would append the share line, so the span
        // has to be removed by itself.
        QTest::newRow("furniture marked inside a paragraph is cut out")
            << wrap(u"<div><p>本市今年新建公园十二座，绿地面积增加三百公顷，居民出门五百米即可见绿。"
                    "<span class=\"share-links\">分享到：微信 微博</span></p></div>"_s)
            << QStringList{u"本市今年新建公园十二座，绿地面积增加三百公顷，居民出门五百米即可见绿。"_s};
        // Both link texts are long and contain a comma, so neither length nor punctuation gives
        // them away. What sets them apart from a story is that the whole text lies inside links.
        QTest::newRow("a page of links only has no text")
            << wrap(u"<ul><li><a href=\"/1\">第一条新闻的标题，足够长的一行链接文字</a></li>"
                    "<li><a href=\"/2\">第二条新闻的标题，同样是一行链接文字而已</a></li></ul>"_s)
            << QStringList{};
        // Three rows reuse these sentences. Each one puts different foreign text near them and
        // expects exactly this list back.
        const QStringList story = {
            u"The company said on Thursday that it would cut about 500 jobs as part of a plan to reduce costs after a difficult year."_s,
            u"The cuts will mostly affect staff in its European offices, the company said in a statement, and will save money."_s,
            u"Trade unions said they would seek talks with management and urged the company to find alternatives to redundancies."_s};
        // One container holds the story here, so the next two rows can place the foreign block
        // beside it. The row about a heading over links splits the sentences over separate blocks
        // instead.
        const QString storyHtml = u"<div class=\"article-body\"><p>"_s + story.join(u"</p><p>"_s) + u"</p></div>"_s;
        QTest::newRow("an author's biography under the story stays out")
            << wrap(storyHtml + u"<div class=\"author-bio\"><p>Sam Brown is a business reporter based in New York, "
                                u"covering retail, consumer goods and the labour market.</p></div>"_s)
            << story;
        // Unlike the biography, the appeal lies within the same article element as the story.
        // Taking everything inside that element would let it in, although its sentences read like
        // ordinary text.
        QTest::newRow("a donation appeal under the story stays out")
            << wrap(u"<article>"_s + storyHtml
                    + u"<div class=\"contributions__epic\"><h2>Before you move on</h2><p>We have a small favour to ask. "
                      u"Millions of readers turn to us every day for open, independent journalism, funded by readers.</p>"
                      u"<p>If you can, please consider supporting us with a contribution today. It only takes a minute, "
                      u"and every gift makes a real difference.</p></div></article>"_s)
            << story;
        // Both headings must go, but headings cannot be dropped as a rule: "A Shift in Habits" in
        // the feature page above is an expected paragraph. Here one heading has just links under
        // it and the other has nothing after it.
        QTest::newRow("a heading over links between the paragraphs stays out")
            << wrap(u"<article><div class=\"text-block\"><p>"_s + story[0] + u"</p></div><div data-component=\"links-block\">"
                    u"<h2>Related Topics</h2><ul><li><a href=\"/t1\">Transport</a></li></ul></div>"
                    u"<div class=\"text-block\"><p>"_s + story[1] + u"</p></div><div class=\"text-block\"><p>"_s
                    + story[2] + u"</p></div><h2>More from the newsroom</h2></article>"_s)
            << story;
        // The font tags are never closed, so the paragraph ends up hundreds of levels deep. A
        // depth limit that discards what lies below it would return an empty list here.
        QTest::newRow("text below 300 unclosed font tags is still read")
            << wrap(u"<div>"_s + u"<font>"_s.repeated(300)
                    + u"<p>本市今年新建公园十二座，绿地面积增加三百公顷，居民出门五百米即可见绿。</p></div>"_s)
            << QStringList{u"本市今年新建公园十二座，绿地面积增加三百公顷，居民出门五百米即可见绿。"_s};
        // A null string stands for a page with no bytes at all: the result is an empty list, not a
        // failure.
        QTest::newRow("empty page") << QString() << QStringList{};
    }
    // Where the article ends and what inside it is text, on pages that mark none of it.
    void articleBounds_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("paragraphs");

        // The rows below reuse these sentences whole or one at a time. Each is long and
        // punctuated, so it reads as running text even when it stands alone.
        const QStringList story = {
            u"昨天上午，市交通部门召开新闻发布会，宣布今年将新开通公交线路十二条，方便沿线居民出行。"_s,
            u"新线路主要覆盖城市东部的新建小区和产业园区，早晚高峰的发车间隔将缩短到八分钟以内。"_s,
            u"交通部门负责人表示，新线路开通后将根据客流变化及时调整运力，并听取市民的意见和建议。"_s};
        // The paragraphs get no container of their own, so a row can put captions, tables or other
        // stories beside them as siblings, with no class name to tell them apart.
        const QString storyHtml = u"<p>"_s + story.join(u"</p><p>"_s) + u"</p>"_s;
        // Comments without any mark in their markup: the heading and the floor numbers say it.
        QTest::newRow("an unmarked comment thread ends the article")
            << wrap(u"<div><h1>本市新开公交线路十二条</h1>"_s + storyHtml
                    + u"<div><h3>网友评论</h3><div><span>1楼</span> <span>东城网友</span>"
                      u"<p>终于等到这条线路了，我们小区的老人们每天去医院再也不用走那么远的路了，真是太好了。</p>"
                      u"<span>顶 12</span> <span>回复</span></div><div><span>2楼</span> <span>西城网友</span>"
                      u"<p>希望早晚高峰真能做到八分钟一班，现在的线路经常要等二十多分钟，上班族实在是等不起啊。</p>"
                      u"<span>顶 8</span> <span>回复</span></div></div></div>"_s)
            << story;
        // Adjacent pieces join into one literal, so this is a single paragraph, several times as
        // long as story[0]. A choice by length alone would take it for the article.
        const QString disclaimer = u"本网站所刊载的所有内容均由其内容合作方根据协议提供，仅代表作者个人观点，"
            "与本网站立场无关，本网站不对其真实性、准确性和完整性作任何保证，也不承担任何法律责任。"
            "如有侵权，请权利人及时与本网站联系，本网站将在核实后第一时间予以删除。转载本网站内容，"
            "须经本网站书面许可并注明出处，违者本网站将依法追究其法律责任，特此声明，敬请各位读者谅解。"
            "读者在本网站发表的评论仅代表其个人的看法，读者应自行判断其内容的真实性，并自行承担由此产生的一切后果。"_s;
        // Both texts sit in plain sibling blocks at equal depth, so neither position in the tree
        // nor a class name decides between them.
        QTest::newRow("a long disclaimer never wins over a short article")
            << wrap(u"<div><div><p>"_s + story[0] + u"</p></div><div><p>"_s + disclaimer + u"</p></div></div>"_s)
            << QStringList{story[0]};
        // Cells of a row are joined by tabs and each row becomes one paragraph. The table above
        // the h1 is kept while the h1 itself is not repeated as text. The page ends with story[0]
        // again, and the expected list holds it twice, so equal paragraphs must not be merged.
        QTest::newRow("a notice's metadata table and a table in the text are text, by cells and rows")
            << (u"<html><head><title>关于做好今年夏季防汛工作的通知_市人民政府</title></head><body>"_s
                + u"<div><table><tr><td>索引号：</td><td>11330500/2024-00123</td><td>发文机关：</td><td>市人民政府办公室</td></tr>"
                    u"<tr><td>成文日期：</td><td>2024-05-10</td><td>发文字号：</td><td>政办发〔2024〕8号</td></tr></table>"
                    u"<h1>关于做好今年夏季防汛工作的通知</h1>"_s + storyHtml
                    + u"<table><tr><th>线路</th><th>起点</th><th>终点</th></tr>"
                      u"<tr><td>101路</td><td>东站</td><td>产业园</td></tr></table><p>"_s + story[0] + u"</p></div></body></html>"_s)
            << (QStringList{u"索引号：\t11330500/2024-00123\t发文机关：\t市人民政府办公室"_s,
                            u"成文日期：\t2024-05-10\t发文字号：\t政办发〔2024〕8号"_s}
                << story << u"线路\t起点\t终点"_s << u"101路\t东站\t产业园"_s << story[0]);
        // The text after 推荐阅读 is a full sentence at the same level as the story, so it would pass
        // as a further paragraph. The article has to stop before it, and the editor's line goes
        // too.
        QTest::newRow("the editor's line and a list of other stories end the article")
            << wrap(u"<div>"_s + storyHtml + u"<p>(责编：张明、李华)</p><h4>推荐阅读</h4>"
                    u"<p>全市中小学今天开学，各校认真落实开学第一课，学生们在操场上参加了升旗仪式，精神饱满。</p></div>"_s)
            << story;
        const QString promotion = u"新用户注册即可参加本周的产品免费试用活动，名额有限，先到先得。"_s;
        // This is the counterpart of the row above: here the caption comes before the story, and
        // just the caption is lost. The parentheses around the expected list matter, since without
        // them the second << would stream another value into the test row instead of appending to
        // the list.
        QTest::newRow("a related-news caption above the story does not cut it off")
            << wrap(u"<div><p>"_s + promotion + u"</p><p>相关新闻：</p>"_s + storyHtml + u"</div>"_s)
            << (QStringList{promotion} << story);
        const QStringList next = {
            u"本报讯 记者从市教育局获悉，今年全市将新建和改扩建中小学校十五所，新增学位一万两千个。"_s,
            u"教育局有关负责人介绍，新建学校将在九月开学前全部完工，确保学生按时入学。"_s};
        // Both stories have the same markup and lie in one stream. The page title begins with the
        // first headline, 本市新开公交线路十二条, which marks the first story as the page's own.
        QTest::newRow("the next story's headline ends the article")
            << (u"<html><head><title>本市新开公交线路十二条_新闻中心</title></head><body>"
                u"<div class=\"stream\"><div><h1>本市新开公交线路十二条</h1>"_s + storyHtml
                + u"</div><div><h1>全市新建中小学校十五所</h1><p>"_s + next.join(u"</p><p>"_s)
                + u"</p></div></div></body></html>"_s)
            << story;
        // Each sentence has its own block, so picking the single best block would return a third
        // of the story. The short caption between them is kept, while the page numbers 2 and 3 and
        // the navigation are not.
        QTest::newRow("text parted by a picture caption and page links joins")
            << wrap(u"<div><nav><a href=\"/\">首页</a> <a href=\"/n\">新闻</a></nav><div><p>"_s + story[0]
                    + u"</p></div><div><img src=\"bus.jpg\"><p>新线路的首班车</p></div><div><p>"_s + story[1]
                    + u"</p></div><div><a href=\"b_2.html\">2</a> <a href=\"b_3.html\">3</a></div><div><p>"_s
                    + story[2] + u"</p></div></div>"_s)
            << QStringList{story[0], u"新线路的首班车"_s, story[1], story[2]};
        // One sentence is enough for an article if the rest is links and a contact line. A minimum
        // of two paragraphs would break this row.
        QTest::newRow("a short brief is an article when nothing else is running text")
            << wrap(u"<div><ul><li><a href=\"/1\">首页</a></li><li><a href=\"/2\">要闻</a></li></ul>"
                    u"<div><p>"_s + story[0] + u"</p></div><div>联系电话：12345 地址：人民路1号</div></div>"_s)
            << QStringList{story[0]};
        const QString intro = u"根据省教育考试院的安排，今年普通高校招生考试的科目和时间安排如下，请各位考生认真阅读并做好准备。"_s;
        // These items are short and have no sentence punctuation, so on their own they would look
        // like furniture. They count as text because they follow the introduction and are not
        // links.
        const QStringList subjects = {u"语文 六月七日上午九时至十一时半"_s, u"数学 六月七日下午三时至五时"_s,
                                      u"外语 六月八日下午三时至五时"_s, u"物理 六月九日上午八时半至十时"_s};
        QTest::newRow("a list of text items after the text is the article's")
            << wrap(u"<div><div class=\"nav\"><a href=\"/\">首页</a> <a href=\"/zs\">招生</a></div><p>"_s + intro
                    + u"</p><ul><li>"_s + subjects.join(u"</li><li>"_s) + u"</li></ul></div>"_s)
            << (QStringList{intro} << subjects);
        // The noscript element lies in the same block as the story and holds a long sentence with
        // commas. Its escaped tag would show up as literal text if the element were read.
        QTest::newRow("noscript is never text")
            << wrap(u"<div>"_s + storyHtml + u"<noscript><p>&lt;img src=\"a.jpg\"&gt; 请启用脚本以浏览完整的页面内容，谢谢您的支持与理解。</p></noscript></div>"_s)
            << story;
    }
    void articleBounds()
    {
        // The address stays the same for every row because just the paragraphs are compared. Page
        // links such as b_2.html then resolve beside b.html, as they would on a real site.
        QFETCH(QString, html);
        QTEST(extractArticle(html, QUrl(u"http://example.com/a/b.html"_s)).paragraphs, "paragraphs");
    }

    void textLayout()
    {
        QFETCH(QString, html);
        QTEST(extractArticle(html, QUrl(u"http://example.com/a/b.html"_s)).paragraphs, "paragraphs");
    }

    // Pictures: lazy-loading attributes, <base href>, icons, repeats, and only those of the text.
    void pictures()
    {
        // Each picture covers one rule: a logo outside the text, a placeholder whose real path is
        // in data-src, a 16 by 16 icon, a path that climbs with "..", a repeat of the first
        // picture, and one in a recommendation box.
        const QString html = u"<html><head><base href=\"http://static.example.com/news/\"></head><body>"
            "<div class=\"logo\"><img src=\"/logo.png\" width=\"200\"></div>"
            "<div class=\"content\">"
            "<p><img src=\"images/loading.gif\" data-src=\"2024/a.jpg\"></p>"
            "<p>今天上午，市民在新建成的滨江公园里散步、健身，公园里处处是欢声笑语，一派热闹景象。</p>"
            "<p><img src=\"icon.gif\" width=\"16\" height=\"16\"><img src=\"../pic/b.jpg\"></p>"
            "<p>公园占地面积约两百公顷，设有步道、运动场和儿童游乐区，周末还会举办音乐会等活动。</p>"
            "<p><img src=\"2024/a.jpg\"></p>"
            "</div>"
            "<div class=\"recommend\"><img src=\"other.jpg\"><a href=\"/x\">推荐阅读：另一篇新闻的标题</a></div>"
            "</body></html>"_s;
        const ExtractedArticle article = extractArticle(html, QUrl(u"http://www.example.com/p/1.html"_s));
        // Paragraph elements that hold nothing but pictures must not leave empty entries in the
        // list.
        QCOMPARE(article.paragraphs.size(), 2);
        // With the base at /news/, 2024/a.jpg becomes /news/2024/a.jpg, and ../pic/b.jpg climbs
        // one level to /pic/b.jpg. The extra parentheses keep the macro from splitting the list at
        // its commas.
        QCOMPARE(article.images,
                 (QList<QUrl>{QUrl(u"http://static.example.com/news/2024/a.jpg"_s),
                              QUrl(u"http://static.example.com/pic/b.jpg"_s)}));
    }
};

// The guiless main creates a core application, so the test runs without a display. The moc file
// has to be included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestArticleExtraction)
#include "tst_articleextraction.moc"
