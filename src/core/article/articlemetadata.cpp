/*
 * Picks a page's headline and publication date out of its TextLayout. Both searches take the index
 * of the first text block (negative when unknown) and look through blocks before it, then fall
 * back on <time> elements or the page's head. The block index that findHeadline returns can go
 * straight into findPublishedAt, -1 included, where it sets the start of the date search. Dates
 * stay text as the page wrote them; nothing here parses or checks them.
 */
#include "articlemetadata.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// How many lines before the text the headline and the date may stand.
constexpr int LeadLines = 25;

QString longestTitlePart(const QString &title)
{
    // " - " and " | " between words; "_", "｜" and dashes anywhere; "-" or "--" next to Chinese.
    static const QRegularExpression separators(
        uR"(\s+[-|–—]\s+|\s*[_|｜－—]{1,2}\s*|(?<=[\x{2E80}-\x{9FFF}])-{1,2}|-{1,2}(?=[\x{2E80}-\x{9FFF}]))"_s);
    const QStringList parts = title.split(separators, Qt::SkipEmptyParts);
    // On a tie the earlier part stays. "City opens new bridge | Daily News" gives parts of 21 and
    // 10 characters, so the first wins.
    QString best;
    for (const QString &part : parts) {
        if (part.trimmed().size() > best.size())
            best = part.trimmed();
    }
    return best;
}

QString withoutBlanks(QString text)
{
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

} // namespace

HeadlineChoice findHeadline(const TextLayout &layout, int firstTextBlock)
{
    const QString documentTitle = layout.documentTitle.simplified();
    QString ogTitle = layout.metaValues.value(u"og:title"_s).simplified();
    if (ogTitle.isEmpty())
        ogTitle = layout.metaValues.value(u"twitter:title"_s).simplified();
    // Sites write the same headline with and without blanks ("A B" in <h1>, "AB" in <title>).
    const QString titleKey = withoutBlanks(documentTitle);
    const QString ogKey = withoutBlanks(ogTitle);

    const int end = firstTextBlock >= 0 ? firstTextBlock : int(layout.blocks.size());
    // The headline may stand further up than the date: a text starting at block 130 has blocks 30
    // to 129 searched.
    const int start = std::max(0, end - LeadLines * 4);
    for (int level : {1, 2}) {
        HeadlineChoice best;
        for (int i = start; i < end; ++i) {
            const TextBlock &block = layout.blocks.at(i);
            if (block.heading != level || block.text.size() < 2 || block.text.size() > 200)
                continue;
            // Against og:title the match works either way round. The test for an empty ogKey
            // matters because every string contains the empty one, so any heading would pass.
            const QString key = withoutBlanks(block.text);
            const bool repeated = titleKey.contains(key) || ogKey.contains(key)
                || (!ogKey.isEmpty() && key.contains(ogKey));
            // The longest repeated heading wins, the later one on a tie.
            if (repeated && block.text.size() >= best.text.size())
                best = {block.text, i};
        }
        if (!best.text.isEmpty())
            return best;
    }
    if (!ogTitle.isEmpty())
        return {ogTitle, -1};
    return {longestTitlePart(documentTitle), -1};
}

QString findDateText(const QString &text)
{
    static const QRegularExpression numericDate(
        uR"((?:19|20)\d{2}\s*(?:[-/.]|年)\s*\d{1,2}\s*(?:[-/.]|月)\s*\d{1,2}\s*日?)"
        uR"((?:\s*\d{1,2}[:：]\d{2}(?:[:：]\d{2})?)?)"_s);
    static const QRegularExpression westernDate(
        uR"((?:(?:Jan(?:uary)?|Feb(?:ruary)?|Mar(?:ch)?|Apr(?:il)?|May|June?|July?|Aug(?:ust)?|)"
        uR"(Sep(?:t(?:ember)?)?|Oct(?:ober)?|Nov(?:ember)?|Dec(?:ember)?)\.?\s+\d{1,2},?\s+\d{4}|)"
        uR"(\d{1,2}\s+(?:Jan(?:uary)?|Feb(?:ruary)?|Mar(?:ch)?|Apr(?:il)?|May|June?|July?|)"
        uR"(Aug(?:ust)?|Sep(?:t(?:ember)?)?|Oct(?:ober)?|Nov(?:ember)?|Dec(?:ember)?)\.?,?\s+\d{4}))"
        uR"((?:,?\s*(?:at\s+)?\d{1,2}[:.]\d{2}\s*(?:[ap]\.?m\.?)?)?)"_s,
        QRegularExpression::CaseInsensitiveOption);

    // The numeric pattern goes over the whole text before the western one is tried. A match can
    // end in a blank, hence the trimmed() below.
    for (const QRegularExpression *pattern : {&numericDate, &westernDate}) {
        const QRegularExpressionMatch match = pattern->match(text);
        if (match.hasMatch())
            return match.captured().trimmed();
    }
    return {};
}

QString findPublishedAt(const TextLayout &layout, int headlineBlock, int firstTextBlock)
{
    const int end = firstTextBlock >= 0 ? firstTextBlock : int(layout.blocks.size());
    const int start = headlineBlock >= 0 ? headlineBlock : std::max(0, end - LeadLines);
    for (int i = start; i < end && i < layout.blocks.size(); ++i) {
        const QString &text = layout.blocks.at(i).text;
        // Blocks this long are running text, where a date may belong to the story.
        if (text.size() > 300)
            continue;
        const QString date = findDateText(text);
        if (!date.isEmpty())
            return date;
    }
    // The index is that of the block under construction when the <time> came up. With end at 12,
    // index 13 still passes and 14 does not.
    for (const auto &[block, value] : layout.timeElements) {
        if (block <= end + 1)
            return value;
    }
    // The keys are lower case because the layout stores them so; names earlier in the list win.
    for (const QString &key :
         {u"article:published_time"_s, u"og:published_time"_s, u"datepublished"_s, u"pubdate"_s,
          u"publishdate"_s, u"publish_date"_s, u"publish-date"_s, u"publishtime"_s,
          u"publish_time"_s, u"ptime"_s, u"weibo:article:create_at"_s, u"dc.date.issued"_s,
          u"date"_s, u"sailthru.date"_s, u"parsely-pub-date"_s}) {
        const QString value = layout.metaValues.value(key);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace tarvic
