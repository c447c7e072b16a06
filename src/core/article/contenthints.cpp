#include "contenthints.h"

#include <QRegularExpression>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::contenthints {
namespace {

// Words that mark page furniture wherever they appear inside a class or id ("articleComment",
// "share-bar", "bdshare").
constexpr std::array strongNegative = {
    u"comment", u"share", u"footer", u"sidebar", u"related", u"recommend", u"breadcrumb",
    u"crumb", u"copyright", u"social", u"advert", u"sponsor", u"popup", u"newsletter",
    u"subscribe", u"pagination", u"toolbar", u"navbar", u"navigation", u"disqus", u"outbrain",
    u"taboola", u"jiathis", u"fenxiang", u"pinglun", u"xiangguan", u"tuijian", u"qrcode",
    u"promo", u"masthead", u"byline", u"author-info", u"authorinfo", u"reply", u"ranking",
    u"hotnews", u"hot-news", u"hot_news", u"login", u"signup", u"cookie", u"widget",
    // The writer's biography under a story, and the appeals for money after it.
    u"author-bio", u"author_bio", u"authorbio", u"about-author", u"about-the-author", u"donate",
    u"donation", u"contribution",
};

// Short words that mark furniture only as whole words of a class or id ("nav", "ad"): inside other
// words they mean nothing ("canvas", "head", "photo").
constexpr std::array weakNegative = {
    u"nav", u"ad", u"ads", u"adv", u"foot", u"hot", u"tag", u"tags", u"rank", u"side",
    u"aside", u"banner", u"menu", u"more", u"links", u"ewm", u"xgwz", u"xgxw", u"rmtj",
    u"tools", u"meta", u"date", u"time", u"source", u"info", u"print", u"bio", u"epic",
};

// Words that mark the article itself; they save an element from a weak negative word.
constexpr std::array positive = {
    u"article", u"content", u"main", u"body", u"post", u"entry", u"story", u"text", u"zhengwen",
    u"artibody", u"trs_editor", u"detail", u"news_txt", u"con_txt", u"cont",
};

bool containsAny(QStringView text, const auto &words)
{
    for (const auto word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

bool hasWord(QStringView text, const auto &words)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        while (start < n && !text.at(start).isLetterOrNumber())
            ++start;
        qsizetype end = start;
        while (end < n && text.at(end).isLetterOrNumber())
            ++end;
        if (end > start) {
            const QStringView word = text.mid(start, end - start);
            for (const auto candidate : words) {
                if (word == candidate)
                    return true;
            }
        }
        start = end;
    }
    return false;
}

} // namespace

Hint elementHint(QStringView tag, QStringView classAndId, QStringView role)
{
    if (tag == u"nav" || tag == u"aside" || tag == u"footer" || tag == u"menu")
        return Hint::Negative;
    if (role == u"navigation" || role == u"complementary" || role == u"contentinfo"
        || role == u"banner" || role == u"menu" || role == u"dialog")
        return Hint::Negative;
    if (tag == u"article" || role == u"main" || role == u"article")
        return Hint::Positive;
    if (classAndId.isEmpty())
        return Hint::None;
    // An opinion piece is "commentary", not comments.
    QString marks;
    if (classAndId.contains(u"commentary")) {
        marks = classAndId.toString();
        marks.replace(u"commentary"_s, u"article"_s);
        classAndId = marks;
    }
    if (containsAny(classAndId, strongNegative))
        return Hint::Negative;
    const bool good = containsAny(classAndId, positive);
    if (hasWord(classAndId, weakNegative) && !good)
        return Hint::Negative;
    return good ? Hint::Positive : Hint::None;
}

bool isScreenReaderOnly(QStringView classAndId)
{
    static constexpr std::array marks = {u"visually-hidden", u"visuallyhidden", u"sr-only",
                                         u"screen-reader", u"off-screen", u"offscreen"};
    return containsAny(classAndId, marks);
}

static bool isLongDisclaimer(QStringView text)
{
    // A site's terms in one long paragraph: it reads as running text, so one phrase is not
    // enough (an article may well mention legal liability); several different ones are.
    static const std::array phrases = {
        QRegularExpression(uR"(内容合作方|合作方(?:根据|依据)协议)"_s),
        QRegularExpression(uR"(不代表本(?:网|站|平台)|与本(?:网|站|平台)立场无关|仅代表.{0,12}(?:观点|看法))"_s),
        QRegularExpression(uR"(不(?:承担|负).{0,8}(?:法律)?责任|不作任何保证|不对其.{0,16}(?:保证|负责))"_s),
        QRegularExpression(uR"(版权(?:所有|声明|归)|未经.{0,10}(?:授权|许可)|(?:不得|禁止|严禁)转载|转载.{0,10}注明)"_s),
        QRegularExpression(uR"(侵权|依法追究|免责声明|特此声明)"_s),
    };
    int found = 0;
    for (const QRegularExpression &phrase : phrases)
        found += phrase.match(text).hasMatch();
    return found >= 3;
}

bool isBoilerplateLine(QStringView text)
{
    // Whole-line markers: short lines that only announce furniture.
    static const QRegularExpression shortMarker(
        uR"(^(?:advertisement|advertising|sponsored|share|share this|share this article|)"
        uR"(read more|related(?:\s+\w+){0,2}|recommended|more on this story|more from(?:\s+\S+){1,3}|)"
        uR"(follow us|sign up|subscribe|click here|print|email|comments|top|back to top|)"
        uR"(分享到|分享|相关新闻|相关阅读|相关文章|推荐阅读|热门推荐|延伸阅读|猜你喜欢|)"
        uR"(热点推荐|扫一扫|打印|关闭窗口|关闭|返回顶部|【打印】|【关闭】|\[打印\]|\[关闭\]|特别声明|已收藏!?))"
        uR"(\s*[:：]?$)"_s,
        QRegularExpression::CaseInsensitiveOption);
    // Markers that condemn a line of any length.
    static const QRegularExpression anywhere(
        uR"(版权所有|版权声明|免责声明|未经授权|未经许可|不得转载|禁止转载|ICP备|ICP证|)"
        uR"(all rights reserved|copyright\s*(?:©|\(c\)|\d{4})|^©|扫描二维码|扫码关注|)"
        uR"(分享到[：:]|请关注|关注我们|微信扫一扫|^(?:特别|郑重)?声明[：:]|仅代表.{0,12}观点|)"
        uR"((?:扫描|长按|识别).{0,8}二维码|二维码.{0,8}关注)"_s,
        QRegularExpression::CaseInsensitiveOption);
    // Bylines, print-edition notes and newsletter boxes of Western papers.
    static const QRegularExpression byline(uR"(^By [A-Z][^.!?]{0,80}$)"_s);
    static const QRegularExpression printNote(
        uR"(^A version of this (?:article|story) appears in print)"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression newsletter(
        uR"(\b(?:sign up|subscribe)\b.*\b(?:newsletter|inbox|briefing|e-?mail)|\b(?:newsletter|inbox|briefing)\b.*\b(?:sign up|subscribe)\b)"_s,
        QRegularExpression::CaseInsensitiveOption);
    if (text.size() <= 40 && shortMarker.match(text).hasMatch())
        return true;
    if (text.size() > 200)
        return isLongDisclaimer(text);
    return anywhere.match(text).hasMatch() || byline.match(text).hasMatch()
        || printNote.match(text).hasMatch() || newsletter.match(text).hasMatch();
}

} // namespace tarvic::contenthints
