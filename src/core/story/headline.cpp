#include "headline.h"

#include "storylog.h"

#include <QBitArray>
#include <QRegularExpression>

#include <algorithm>

#include <opencc.h>

#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

class SimplifiedConverter {
public:
    SimplifiedConverter()
    {
        m_handle = opencc_open("t2s.json");
        if (m_handle == reinterpret_cast<opencc_t>(-1)) {
            m_handle = nullptr;
            qCWarning(lcStory) << "OpenCC's t2s.json cannot be loaded:" << opencc_error()
                               << "- traditional headlines are compared as they are";
            return;
        }
        // The characters of the Basic Multilingual Plane OpenCC changes on their own, one per line.
        m_changed.resize(0x10000);
        QString all;
        for (char32_t c = 0x3400; c < 0xa000; ++c)
            all += QChar(char16_t(c)) + u'\n';
        for (char32_t c = 0xf900; c < 0xfb00; ++c)
            all += QChar(char16_t(c)) + u'\n';
        const QByteArray utf8 = all.toUtf8();
        char *converted = opencc_convert_utf8(m_handle, utf8.constData(), size_t(utf8.size()));
        if (!converted) {
            m_changed.fill(true);
            return;
        }
        const QStringList before = all.split(u'\n');
        const QStringList after = QString::fromUtf8(converted).split(u'\n');
        opencc_convert_utf8_free(converted);
        if (before.size() != after.size()) {
            m_changed.fill(true);
            return;
        }
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (before.at(i) != after.at(i) && !before.at(i).isEmpty())
                m_changed.setBit(before.at(i).at(0).unicode());
        }
    }
    ~SimplifiedConverter()
    {
        if (m_handle)
            opencc_close(m_handle);
    }
    SimplifiedConverter(const SimplifiedConverter &) = delete;
    SimplifiedConverter &operator=(const SimplifiedConverter &) = delete;

    QString convert(const QString &text)
    {
        if (!m_handle || text.isEmpty())
            return text;
        // Most headlines are simplified already: only a text holding a character OpenCC changes
        // goes through it.
        if (std::none_of(text.begin(), text.end(), [this](QChar c) { return m_changed.testBit(c.unicode()); }))
            return text;
        const QByteArray utf8 = text.toUtf8();
        std::lock_guard lock(m_mutex);
        char *converted = opencc_convert_utf8(m_handle, utf8.constData(), size_t(utf8.size()));
        if (!converted)
            return text;
        QString result = QString::fromUtf8(converted);
        opencc_convert_utf8_free(converted);
        return result;
    }

private:
    opencc_t m_handle = nullptr;
    QBitArray m_changed;
    std::mutex m_mutex;
};

SimplifiedConverter &converter()
{
    static SimplifiedConverter instance;
    return instance;
}

// A site's name after the headline: "…_网易新闻", "… - 山西省人民政府门户网站", "…--人民网",
// "…|游民星空". A single "-" only before something that names a site ("…-和讯网", "…-CSDN.NET"):
// a headline holds "-" in ranges and names too.
bool stripSiteSuffix(QString &t)
{
    static const QRegularExpression separated(u"^(.{6,}?)\\s*(?:_|\\||\\s-\\s|--+|\\s?——\\s?|\\s—\\s)\\s*([^_|]{1,24})$"_s);
    static const QRegularExpression hyphen(u"^(.{6,}?)-([^-]{1,16})$"_s);
    static const QRegularExpression siteName(
        u"(网|报|站|频道|新闻|资讯|中心|官网|论坛|社区|日报|晚报|在线|平台|客户端|电视台|\\.(?:com|cn|net|org)|^[a-z0-9 .]+$)"_s,
        QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = separated.match(t);
    if (m.hasMatch()) {
        // A tail holding a number or a long clause is the headline's own second part.
        const QString tail = m.captured(2);
        if (!tail.contains(QRegularExpression(u"\\d"_s)) || siteName.match(tail).hasMatch()) {
            t = m.captured(1).trimmed();
            return true;
        }
    }
    m = hyphen.match(t);
    if (m.hasMatch() && siteName.match(m.captured(2).trimmed()).hasMatch()) {
        t = m.captured(1).trimmed();
        return true;
    }
    return false;
}

bool stripEdgeTags(QString &t)
{
    // Tags anywhere in 【】 and [] ("【转载】", "[视频]", "[诗婷露雅化妆品]"); （） only at either end,
    // as inside a headline they hold its words. A bracket holding a number ("【39减肥达人召集令】",
    // "（5月25日—5月31日）") holds the story's own words: only the brackets go.
    static const QRegularExpression tags(u"【([^】]{0,20})】|\\[([^\\]]{0,20})\\]|^\\s*\\(([^)]{1,16})\\)|\\(([^)]{1,16})\\)\\s*$"_s);
    static const QRegularExpression digit(u"\\d"_s);
    QString result;
    qsizetype from = 0;
    for (auto it = tags.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(t).mid(from, m.capturedStart() - from);
        const int inner = m.lastCapturedIndex();
        // A trailing （） of a short headline is most of it.
        const bool keep = m.captured(inner).contains(digit) || (inner == 4 && t.size() <= 8);
        result += keep ? u' ' + m.captured(inner) + u' ' : u" "_s;
        from = m.capturedEnd();
    }
    if (from == 0)
        return false;
    result += QStringView(t).mid(from);
    result = result.simplified();
    if (result == t.simplified())
        return false;
    t = result;
    return true;
}

bool stripCut(QString &t, bool &cut)
{
    static const QRegularExpression ellipsis(u"(?:\\.{2,}|…+|⋯+|。{2,})\\s*$"_s);
    const QRegularExpressionMatch m = ellipsis.match(t);
    if (!m.hasMatch())
        return false;
    t.truncate(m.capturedStart());
    t = t.trimmed();
    cut = true;
    return true;
}

// The reporting agency or column before the story: "新华社：", "央视快讯|", "新华社北京12月1日电",
// "【快讯】" (handled with the tags). A speaker ("交通运输部：", "王文：") stays: it is the story.
bool stripSourceLine(QString &t)
{
    static const QRegularExpression dispatch(
        u"^[^:|,，]{0,12}?\\d{1,2}月\\d{1,2}日(?:电|讯|消息)\\s*(?:[(（][^)）]{0,12}[)）])?\\s*(?:记者[^ ]{0,10}\\s)?[:,，]?\\s*"_s);
    static const QRegularExpression column(u"^([^:|]{1,10})\\s*([:|])\\s*"_s);
    static const QRegularExpression media(
        u"(社|网|报|台|电视|广播|新闻|快讯|快报|消息|客户端|频道|视频|转载|转发|原创|独家|突发|最新|重磅|热点|热门|头条|来源|"
        "速递|直击|关注|聚焦|早知道|早报|晚报|财经|要闻|资讯|观察|^转$|^据)"_s);
    QRegularExpressionMatch m = dispatch.match(t);
    if (m.hasMatch() && m.capturedLength() < t.size() - 4) {
        t = t.mid(m.capturedLength()).trimmed();
        return true;
    }
    m = column.match(t);
    if (m.hasMatch() && m.capturedLength() < t.size() - 4
        && ((m.captured(2) == u"|"_s && m.captured(1).size() <= 8) || media.match(m.captured(1)).hasMatch())) {
        t = t.mid(m.capturedLength()).trimmed();
        return true;
    }
    return false;
}

} // namespace

QStringList headlineNumbers(const QString &t)
{
    if (!std::any_of(t.begin(), t.end(), [](QChar c) { return c.isDigit() || QStringView(u"零〇一二两三四五六七八九十百千万亿").contains(c); }))
        return {};
    static const QRegularExpression number(
        u"\\d+(?:\\.\\d+)?|[零〇一二两三四五六七八九十百千万亿]+(?=[年月日号季届次期批轮名人岁天家个项条起例周倍成座所位级])"_s);
    QStringList numbers;
    for (auto it = number.globalMatch(t); it.hasNext();) {
        QString n = it.next().captured();
        // "2.30" and "2.3", "05" and "5" are one number.
        if (n.contains(u'.')) {
            while (n.endsWith(u'0'))
                n.chop(1);
            if (n.endsWith(u'.'))
                n.chop(1);
        }
        while (n.size() > 1 && n.startsWith(u'0') && n.at(1) != u'.')
            n.remove(0, 1);
        numbers.append(n);
    }
    return numbers;
}

QString toSimplified(const QString &text)
{
    return converter().convert(text);
}

Headline normaliseHeadline(const QString &title)
{
    Headline headline;
    // Full-width letters, digits and punctuation become their ASCII forms ("：" ":", "｜" "|",
    // "…" "..."), so each rule below is written once.
    // Compatibility forms sit in these blocks; a headline without them is its own NFKC form.
    const bool compatibility = std::any_of(title.begin(), title.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u >= 0xff00 || (u >= 0x2000 && u < 0x3400 && !(u >= 0x3001 && u <= 0x303f)) || (u >= 0xf900 && u < 0xfb00)
            || u == 0xa0 || (u >= 0xd800 && u < 0xe000);
    });
    QString t = toSimplified(compatibility ? title.normalized(QString::NormalizationForm_KC) : title).simplified();
    // "丨" (a CJK stroke) stands for "|" in many sites' headlines: "时政微周刊丨总书记的一周".
    t.replace(u'丨', u'|');
    for (int round = 0; round < 8; ++round) {
        // Each rule only where its characters are: the expressions cost more than the scan.
        if (!std::any_of(t.begin(), t.end(), [](QChar c) {
                return QStringView(u"_|-—[]【】():.…⋯。电讯息").contains(c);
            }))
            break;
        auto holds = [&t](QStringView characters, qsizetype within = -1) {
            const QStringView part = within < 0 ? QStringView(t) : QStringView(t).left(within);
            return std::any_of(part.begin(), part.end(), [&](QChar c) { return characters.contains(c); });
        };
        bool changed = holds(u"_|-—") && stripSiteSuffix(t);
        changed = (holds(u"[【(") && stripEdgeTags(t)) || changed;
        changed = (!t.isEmpty() && QStringView(u".…⋯。").contains(t.back()) && stripCut(t, headline.cut)) || changed;
        changed = (holds(u":|电讯息", 40) && stripSourceLine(t)) || changed;
        if (!changed)
            break;
    }
    QString text;
    text.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c.isLetterOrNumber())
            text.append(c.toLower());
        else if (c == u'.' && i > 0 && i + 1 < t.size() && t.at(i - 1).isDigit() && t.at(i + 1).isDigit())
            text.append(c);
    }
    headline.text = text;
    headline.numbers = headlineNumbers(text);
    return headline;
}

} // namespace tarvic
