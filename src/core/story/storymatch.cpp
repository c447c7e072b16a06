#include "storymatch.h"

#include <QStringList>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

constexpr double kMinSimilarity = kStorySimilarityFloor;
// A headline shorter than this is compared whole: too few characters to weigh a difference.
constexpr qsizetype kMinLength = 5;

// Characters that change what happened when one stands in for another or is added: negation,
// the verbs of office, justice and figures. "被免" / "被查", "上涨" / "下跌", "开幕" / "闭幕".
constexpr QStringView kHardCharacters =
    u"不未没无非否拒免查撤辞任捕判刑死亡伤涨跌升降增减停关开闭禁罚批驳赢输胜负败获失破立废退进入出涨逝疑确";

// Words that, added, turn a story around.
const QStringList &reversingWords()
{
    static const QStringList words = {u"不"_s, u"未"_s, u"没"_s, u"无"_s, u"非"_s, u"否"_s, u"拒"_s,
                                      u"取消"_s, u"暂停"_s, u"停止"_s, u"撤销"_s, u"撤回"_s, u"辟谣"_s,
                                      u"反对"_s, u"终止"_s, u"叫停"_s, u"推迟"_s, u"延期"_s, u"谣言"_s,
                                      u"假"_s, u"再"_s, u"又"_s, u"第二"_s};
    return words;
}

// Characters a rewording swaps freely: particles, conjunctions and reporting verbs.
constexpr QStringView kSoftCharacters =
    u"的了在是将已被对与和及并同跟等于为之称说表示指出强调布发公宣召举行办出台印推启动展进实施正式首次今日前近最新重磅突刚官方也都还就要会能可着把由从向这那其该此个些啦吗呢吧啊哦呀丨";

// What comes after a name: "北京市" / "上海市", "法国队" / "德国队", "财政部" / "商务部".
constexpr QStringView kEntitySuffixes = u"市省县区州国局部委厅院会镇村乡队校司行所党军团署办处馆站营厂店园州岛湖山河江路街";

// Places whose names swapped for one another make another story. Provinces, large cities and
// the countries the news names most; a place ending in 市/省/县/国 is caught by its suffix.
const QStringList &placeNames()
{
    static const QStringList names = [] {
        const QString all = u"北京 天津 上海 重庆 河北 山西 辽宁 吉林 黑龙江 江苏 浙江 安徽 福建 江西 山东 河南 湖北 湖南 广东 海南 "
                            "四川 贵州 云南 陕西 甘肃 青海 台湾 内蒙古 广西 西藏 宁夏 新疆 香港 澳门 沈阳 大连 长春 哈尔滨 "
                            "南京 苏州 无锡 杭州 宁波 温州 合肥 福州 厦门 南昌 济南 青岛 郑州 武汉 长沙 广州 深圳 珠海 东莞 "
                            "佛山 南宁 海口 三亚 成都 贵阳 昆明 拉萨 西安 兰州 西宁 银川 乌鲁木齐 石家庄 太原 呼和浩特 "
                            "雄安 浦东 美国 中国 日本 韩国 朝鲜 俄罗斯 英国 法国 德国 意大利 西班牙 印度 巴西 澳大利亚 加拿大 "
                            "越南 泰国 新加坡 马来西亚 印尼 菲律宾 以色列 伊朗 伊拉克 叙利亚 土耳其 乌克兰 欧盟 北约 联合国 "
                            "非洲 欧洲 亚洲 美洲 中东 巴基斯坦 阿富汗 沙特 埃及 南非 墨西哥 阿根廷 新西兰 荷兰 瑞士 瑞典 "
                            "华东 华南 华北 华中 西南 西北 东北 京津冀 长三角 珠三角 粤港澳"_s;
        return all.split(u' ', Qt::SkipEmptyParts);
    }();
    return names;
}

bool containsAny(QStringView text, QStringView characters)
{
    return std::any_of(text.begin(), text.end(), [&](QChar c) { return characters.contains(c); });
}

bool onlyOf(QStringView text, QStringView characters)
{
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return characters.contains(c); });
}

bool namesPlace(QStringView text)
{
    // A hunk may hold part of a name only ("北京" / "上海" aligned on nothing, "湖北" / "湖南" on "湖").
    for (const QString &place : placeNames()) {
        if (text.contains(place))
            return true;
        if (text.size() >= 1 && place.contains(text) && text.size() * 2 >= place.size())
            return true;
    }
    return false;
}

// One difference between two aligned headlines: what a has there, what b has there, and the
// characters both have right before and after it.
struct Hunk {
    QString inA;
    QString inB;
    QChar before;
    QChar after;
    qsizetype commonBefore = 0; // common characters between the previous difference and this one
};

struct Alignment {
    qsizetype common = 0;
    qsizetype lastInA = -1; // position of the last common character in a
    qsizetype lastInB = -1;
    std::vector<Hunk> hunks;
};

Alignment align(const QString &a, const QString &b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // Longest common subsequence, filled from the ends so the walk below reads forward.
    std::vector<quint16> table(size_t((n + 1) * (m + 1)), 0);
    auto at = [&](qsizetype i, qsizetype j) -> quint16 & { return table[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = a.at(i) == b.at(j) ? quint16(at(i + 1, j + 1) + 1) : std::max(at(i + 1, j), at(i, j + 1));
    }
    Alignment result;
    result.common = at(0, 0);
    Hunk open;
    QChar previous;
    qsizetype run = 0;
    auto close = [&](QChar next) {
        if (open.inA.isEmpty() && open.inB.isEmpty())
            return;
        open.before = previous;
        open.after = next;
        open.commonBefore = run;
        run = 0;
        result.hunks.push_back(open);
        open = Hunk();
    };
    qsizetype i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a.at(i) == b.at(j)) {
            close(a.at(i));
            previous = a.at(i);
            ++run;
            result.lastInA = i;
            result.lastInB = j;
            ++i;
            ++j;
        } else if (j >= m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
            open.inA.append(a.at(i++));
        } else {
            open.inB.append(b.at(j++));
        }
    }
    close(QChar());
    // Two differences one common character apart are one: "返北京" / "返河北" aligned on "北" is
    // one place for another, not a character added and another left out.
    std::vector<Hunk> merged;
    for (Hunk &hunk : result.hunks) {
        if (!merged.empty() && hunk.commonBefore == 1) {
            Hunk &last = merged.back();
            // `before` of this hunk is the one common character between them.
            last.inA += hunk.before + hunk.inA;
            last.inB += hunk.before + hunk.inB;
            last.after = hunk.after;
            continue;
        }
        merged.push_back(std::move(hunk));
    }
    result.hunks = std::move(merged);
    return result;
}

bool hunkChangesStory(const Hunk &hunk)
{
    const QString both = hunk.inA + hunk.inB;
    if (std::any_of(both.begin(), both.end(), [](QChar c) { return c.isDigit(); }))
        return true;
    if (hunk.inA.isEmpty() || hunk.inB.isEmpty()) {
        // Words added: more detail of the same story, unless they negate or undo it.
        const QString &added = hunk.inA.isEmpty() ? hunk.inB : hunk.inA;
        return std::any_of(reversingWords().begin(), reversingWords().end(),
                           [&](const QString &word) { return added.contains(word); });
    }
    // Words swapped: a rewording only when what is swapped is small talk.
    if (onlyOf(hunk.inA, kSoftCharacters) && onlyOf(hunk.inB, kSoftCharacters))
        return false;
    if (containsAny(both, kHardCharacters) || namesPlace(hunk.inA) || namesPlace(hunk.inB))
        return true;
    if (!hunk.after.isNull() && kEntitySuffixes.contains(hunk.after))
        return true;
    // Anything else swapped may be a name ("微信" / "微博", "航天科技" / "航天科工"): a rewording
    // swapping it is a story missed, a name swapped and taken for a rewording a story hidden.
    return true;
}

} // namespace

bool isSameStory(const Headline &a, const Headline &b)
{
    if (a.text.isEmpty() || b.text.isEmpty())
        return false;
    if (a.text == b.text)
        return true;
    if (a.text.size() < kMinLength || b.text.size() < kMinLength)
        return false;
    const bool aShorter = a.text.size() <= b.text.size();
    const Headline &shorter = aShorter ? a : b;
    const Headline &longer = aShorter ? b : a;

    {
        // The characters both hold, counted with repeats, bound the common subsequence from
        // above: most candidates are turned away here, before the alignment.
        QString x = shorter.text, y = longer.text;
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        qsizetype both = 0;
        for (qsizetype i = 0, j = 0; i < x.size() && j < y.size();) {
            if (x.at(i) == y.at(j)) {
                ++both;
                ++i;
                ++j;
            } else if (x.at(i) < y.at(j)) {
                ++i;
            } else {
                ++j;
            }
        }
        // A cut shorter one is weighed against the part of the longer it matches, so at least
        // `both` of the longer's characters: 2c / (s + c) must reach the floor.
        const double bound = shorter.cut ? 2.0 * double(both) / double(shorter.text.size() + both)
                                         : 2.0 * double(both) / double(shorter.text.size() + longer.text.size());
        if (bound < kMinSimilarity)
            return false;
    }
    Alignment alignment = align(shorter.text, longer.text);
    if (alignment.common < kMinLength)
        return false;
    qsizetype longerLength = longer.text.size();
    QString longerText = longer.text;
    if (shorter.cut && alignment.lastInB >= 0 && !alignment.hunks.empty() && alignment.hunks.back().after.isNull()) {
        // What the longer one has after the last common character was cut away, not left out.
        Hunk &tail = alignment.hunks.back();
        longerLength = alignment.lastInB + 1;
        longerText = longer.text.left(longerLength);
        tail.inB.clear();
        if (tail.inA.isEmpty())
            alignment.hunks.pop_back();
    }
    const double similarity = 2.0 * double(alignment.common) / double(shorter.text.size() + longerLength);
    if (similarity < kMinSimilarity)
        return false;

    QStringList numbersShorter = shorter.numbers;
    QStringList numbersLonger = longerLength == longer.text.size() ? longer.numbers : headlineNumbers(longerText);
    if (shorter.cut && !shorter.text.isEmpty() && shorter.text.back().isDigit() && !numbersShorter.isEmpty()
        && !numbersLonger.isEmpty() && numbersLonger.size() == numbersShorter.size()
        && numbersLonger.back().startsWith(numbersShorter.back())) {
        // "增长1…" cut from "增长15%".
        numbersShorter.removeLast();
        numbersLonger.removeLast();
    }
    std::sort(numbersShorter.begin(), numbersShorter.end());
    std::sort(numbersLonger.begin(), numbersLonger.end());
    if (numbersShorter != numbersLonger)
        return false;

    return std::none_of(alignment.hunks.begin(), alignment.hunks.end(), hunkChangesStory);
}

} // namespace tarvic
