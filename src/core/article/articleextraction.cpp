#include "articleextraction.h"

#include "articlemetadata.h"
#include "contenthints.h"
#include "textblocks.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// A negative mark on an element that holds more than this share of the page's sentence text is
// taken for a page-wide wrapper ("page-with-sidebar"), not furniture. Comment sections keep it.
constexpr double WrapperShare = 0.6;

bool endsSentence(const QString &text)
{
    if (text.isEmpty())
        return false;
    QChar last = text.back();
    // A closing quote or bracket after the stop.
    if ((last == u'”' || last == u'"' || last == u'’' || last == u'\'' || last == u')'
         || last == u'）' || last == u'」')
        && text.size() > 1)
        last = text.at(text.size() - 2);
    return last == u'.' || last == u'!' || last == u'?' || last == u'。' || last == u'！'
        || last == u'？' || last == u'…' || last == u':' || last == u'：';
}

// What one block is, judged on its own.
struct BlockJudgement {
    bool furniture = false;   // inside a marked element, or a line that is never article text
    bool linkList = false;    // mostly link text
    bool sentences = false;   // reads as running text
    bool sentenceEnd = false; // a short line that still ends like a sentence
    bool tableRow = false;    // a row of a data table: text, not a line around it
    bool listItem = false;    // an item of a list of text (not of links): text after running text
};

class ArticleExtractor {
public:
    explicit ArticleExtractor(const TextLayout &layout) : m_layout(layout) {}

    ExtractedArticle run(const QUrl &pageUrl)
    {
        judgeBlocks();
        ExtractedArticle article;
        const int container = bestContainer();
        QList<int> kept;
        if (container >= 0)
            kept = keptBlocks(containerWithNeighbours(container));

        const int firstText = firstTextBlock(kept);
        const HeadlineChoice headline = findHeadline(m_layout, firstText);
        article.title = headline.text;
        article.publishedAt = findPublishedAt(m_layout, headline.block, firstText);

        QUrl base = pageUrl;
        if (!m_layout.baseHref.isEmpty())
            base = pageUrl.resolved(QUrl(m_layout.baseHref));
        QSet<QUrl> seenImages;
        for (int index : kept) {
            const TextBlock &block = m_layout.blocks.at(index);
            if (!block.text.isEmpty() && block.text != article.title
                && (article.paragraphs.isEmpty() || article.paragraphs.last() != block.text))
                article.paragraphs.append(block.text);
            for (const QString &src : block.images) {
                const QUrl url = base.resolved(QUrl(src));
                if (url.isValid() && !url.isRelative() && !seenImages.contains(url)) {
                    seenImages.insert(url);
                    article.images.append(url);
                }
            }
        }
        return article;
    }

private:
    void judgeBlocks()
    {
        const auto &blocks = m_layout.blocks;
        m_judgements.resize(blocks.size());
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const TextBlock &block = blocks.at(i);
            BlockJudgement &judgement = m_judgements[i];
            judgement.linkList = block.units() > 0 && block.linkDensity() > 0.5;
            judgement.sentences = !judgement.linkList
                && (block.textUnits >= 120
                    || (block.textUnits >= 40 && (block.punctuation >= 1 || endsSentence(block.text))));
            judgement.sentenceEnd = !judgement.linkList && block.textUnits >= 16
                && endsSentence(block.text);
            judgement.furniture = !block.text.isEmpty() && contenthints::isBoilerplateLine(block.text);
            // A heading is never running text, however it is punctuated.
            if (block.heading)
                judgement.sentences = judgement.sentenceEnd = false;
            // A short line around a date is a time line ("By X, May 2, 2024", "Updated ..."),
            // wherever it stands.
            if (!judgement.sentences && block.cells < 2 && block.textUnits < 80
                && !findDateText(block.text).isEmpty())
                judgement.furniture = true;
            // A row of a data table in the article is text however short its cells are.
            judgement.tableRow = block.cells >= 2 && !judgement.linkList && !judgement.furniture;
            judgement.listItem = block.listItem && block.linkUnits == 0 && block.textUnits >= 8
                && !judgement.furniture;
        }

        // Elements marked as furniture, unless the mark is on a wrapper of most of the page.
        QList<int> sentenceUnits(blocks.size() + 1, 0);
        for (qsizetype i = 0; i < blocks.size(); ++i)
            sentenceUnits[i + 1] = sentenceUnits[i] + (m_judgements[i].sentences ? blocks[i].textUnits : 0);
        const int total = sentenceUnits.last();
        const auto &elements = m_layout.elements;
        m_furnitureElement.resize(elements.size());
        for (qsizetype e = 0; e < elements.size(); ++e) {
            const BlockElement &element = elements.at(e);
            bool furniture = element.negative;
            if (furniture && !element.commentLike && total > 0) {
                const int inside = sentenceUnits[element.endBlock] - sentenceUnits[element.firstBlock];
                if (inside > WrapperShare * total)
                    furniture = false;
            }
            // Elements come before their children, so the parent's verdict is known.
            m_furnitureElement[e] = furniture
                || (element.parent >= 0 && m_furnitureElement[element.parent]);
        }
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            if (m_furnitureElement[blocks[i].element])
                m_judgements[i].furniture = true;
        }
    }

    // What a block adds to the element chosen as the article: running text counts for, link
    // lists and furniture against, short lines a little against.
    double weight(int index) const
    {
        const TextBlock &block = m_layout.blocks.at(index);
        const BlockJudgement &judgement = m_judgements.at(index);
        // Marked furniture is left out of whatever element is chosen, so it weighs less against
        // its element than unmarked link lists, which may be kept.
        if (judgement.furniture)
            return -0.25 * block.units();
        if (judgement.linkList)
            return -double(block.units());
        if (judgement.sentences)
            return double(block.textUnits) - block.linkUnits;
        if (block.heading || block.text.isEmpty())
            return 0;
        return -0.3 * block.units();
    }

    double score(int element) const
    {
        const BlockElement &e = m_layout.elements.at(element);
        return m_prefix[e.endBlock] - m_prefix[e.firstBlock];
    }

    // The element whose blocks weigh most; of equal ones the innermost.
    int bestContainer()
    {
        const auto &blocks = m_layout.blocks;
        m_prefix.assign(blocks.size() + 1, 0.0);
        for (qsizetype i = 0; i < blocks.size(); ++i)
            m_prefix[i + 1] = m_prefix[i] + weight(int(i));
        int best = -1;
        double bestScore = 0;
        const auto &elements = m_layout.elements;
        for (qsizetype e = 0; e < elements.size(); ++e) {
            if (m_furnitureElement.at(e))
                continue;
            double value = score(int(e));
            if (elements.at(e).positive && value > 0)
                value *= 1.05;
            if (value > 0 && value >= bestScore) {
                best = int(e);
                bestScore = value;
            }
        }
        return best;
    }

    // Running text of the same article in an element beside the container (a lead paragraph
    // above it, a second part after a picture or an advertisement) that its parent could not take
    // in without the parent's furniture: the neighbours of the container that hold only running
    // text, up to the first neighbour that holds something else.
    bool isRunningText(int element) const
    {
        const BlockElement &e = m_layout.elements.at(element);
        int text = 0;
        int other = 0;
        for (int i = e.firstBlock; i < e.endBlock; ++i) {
            const TextBlock &block = m_layout.blocks.at(i);
            if (m_judgements.at(i).sentences)
                text += block.units();
            else if (!m_judgements.at(i).furniture)
                other += block.units();
        }
        return text > 0 && other * 4 <= text;
    }

    // A list of at least three items of text, not links: after the text it is the article's.
    bool isTextList(int element) const
    {
        const BlockElement &e = m_layout.elements.at(element);
        int items = 0;
        for (int i = e.firstBlock; i < e.endBlock; ++i) {
            if (m_layout.blocks.at(i).text.isEmpty())
                continue;
            if (!m_judgements.at(i).listItem)
                return false;
            ++items;
        }
        return items >= 3;
    }

    QList<int> containerWithNeighbours(int container) const
    {
        const auto &elements = m_layout.elements;
        const int parent = elements.at(container).parent;
        QList<int> siblings;
        if (parent >= 0) {
            for (int e = parent + 1; e < elements.size() && elements.at(e).firstBlock < elements.at(parent).endBlock; ++e) {
                if (elements.at(e).parent == parent)
                    siblings.append(e);
            }
        }
        const qsizetype at = siblings.indexOf(container);
        if (at < 0)
            return {container};
        QList<int> chosen{container};
        const auto extend = [&](qsizetype k) {
            const int sibling = siblings.at(k);
            const BlockElement &e = elements.at(sibling);
            if (m_furnitureElement.at(sibling) || e.firstBlock == e.endBlock || score(sibling) == 0)
                return true; // passed over
            if (k > at && isTextList(sibling)) {
                chosen.append(sibling);
                return true;
            }
            if (score(sibling) > 0 && isRunningText(sibling)) {
                chosen.append(sibling);
                return true;
            }
            return false;
        };
        for (qsizetype k = at - 1; k >= 0 && extend(k); --k) {}
        for (qsizetype k = at + 1; k < siblings.size() && extend(k); ++k) {}
        std::sort(chosen.begin(), chosen.end());
        return chosen;
    }

    // The blocks of the chosen elements that are article text: no furniture, no link lists, and
    // none of the short lines before the first sentence and after the last (headline, byline,
    // date, source, editor, tags). Pictures before the text stay; pictures after it go.
    QList<int> keptBlocks(const QList<int> &chosen) const
    {
        QList<int> kept;
        for (int element : chosen) {
            const BlockElement &e = m_layout.elements.at(element);
            for (int i = e.firstBlock; i < e.endBlock; ++i) {
                const BlockJudgement &judgement = m_judgements.at(i);
                if (judgement.furniture || judgement.linkList)
                    continue;
                kept.append(i);
            }
        }
        const auto isText = [this](int i) {
            const BlockJudgement &judgement = m_judgements.at(i);
            return judgement.sentences || judgement.sentenceEnd || judgement.tableRow;
        };
        const auto imageOnly = [this](int i) { return m_layout.blocks.at(i).text.isEmpty(); };
        qsizetype first = 0;
        while (first < kept.size() && !isText(kept.at(first)))
            ++first;
        if (first == kept.size())
            return {};
        // The next story's headline, reader comments, the editor's line and a list of other
        // stories end the article, marked in the markup or not. Comments may outweigh the
        // story; a "related news" caption above the story (a promotion line before it) must not
        // cut the story off, so the caption ends the text only when more text stands before it
        // than after it.
        const auto sentenceUnits = [this, &kept](int from, int to) {
            int units = 0;
            for (int index : kept) {
                if (index >= from && index < to && m_judgements.at(index).sentences)
                    units += m_layout.blocks.at(index).textUnits;
            }
            return units;
        };
        for (int i = kept.at(first) + 1; i <= kept.last(); ++i) {
            const QString &text = m_layout.blocks.at(i).text;
            // A page shows one top-level headline per story: after running text, the next one
            // starts the next story of an endless page (before it, it is this story's own).
            if ((m_layout.blocks.at(i).heading == 1 && sentenceUnits(0, i) > 0) || startsComments(text)
                || (endsArticle(text) && sentenceUnits(0, i) >= sentenceUnits(i, kept.last() + 1))) {
                while (kept.last() >= i)
                    kept.removeLast();
                break;
            }
        }
        // A list of text items after the text began is the article's (subjects and times of an
        // examination, the entries of an encyclopedia page, the points of a numbered article).
        qsizetype last = kept.size() - 1;
        while (last > first && !isText(kept.at(last)) && !m_judgements.at(kept.at(last)).listItem)
            --last;
        dropDistantEnds(kept, first, last);
        QList<int> result;
        for (qsizetype k = 0; k < first; ++k) {
            if (imageOnly(kept.at(k)))
                result.append(kept.at(k));
        }
        for (qsizetype k = first; k <= last; ++k)
            result.append(kept.at(k));
        return result;
    }

    // The first line of a reader comment section: its heading ("网友评论", "评论（191）", "跟帖")
    // or a floor number ("1楼").
    static bool startsComments(const QString &text)
    {
        if (text.isEmpty() || text.size() > 24)
            return false;
        static const QRegularExpression heading(
            uR"(^(?:网友|读者|热门|最新|最热|全部|精彩|热|新)?(?:评论|跟帖|跟贴|留言)(?:区|列表)?)"
            uR"(\s*[（(]?\s*(?:共有?\s*)?\d*\s*条?(?:评论)?\s*[)）]?\s*[:：]?$|)"
            uR"(^(?:我要|发表|查看)(?:评论|跟帖|跟贴|留言)$|^留言与评论|)"
            uR"(^(?:第\s*)?\d+\s*楼(?:\s|$))"_s);
        return heading.match(text).hasMatch();
    }

    // The editor's line closing a Chinese story, or the caption over other stories after it.
    static bool endsArticle(const QString &text)
    {
        if (text.isEmpty() || text.size() > 40)
            return false;
        static const QRegularExpression line(
            uR"(^[（(【\[]?\s*(?:责任编辑|责编)\s*[:：]|)"
            uR"(^(?:相关新闻|相关阅读|相关文章|推荐阅读|延伸阅读|猜你喜欢|热点推荐|为你推荐|为您推荐)\s*[:：]?$)"_s);
        return line.match(text).hasMatch();
    }

    // A line that parts text from text: a short caption or choice without punctuation; not a
    // line of code, not a line ending a clause ("什么？", "5月20日至31日，").
    static bool isGapLine(const TextBlock &block)
    {
        if (block.text.isEmpty() || block.preformatted)
            return false;
        static const QString ends = u"，,、；;：:！!？?。.…"_s;
        return !ends.contains(block.text.back());
    }

    // A little text far from the rest at either end of the text (a feedback box's last line
    // after a list of its choices, a promotion after a row of buttons) is not the article's: the
    // text is cut where many lines that are not text part it from a much larger body.
    void dropDistantEnds(const QList<int> &kept, qsizetype &first, qsizetype &last) const
    {
        constexpr int GapLines = 5;
        struct Part {
            qsizetype from;
            qsizetype to; // last text line of the part
            int units = 0;
        };
        QList<Part> parts;
        int gap = 0;
        for (qsizetype k = first; k <= last; ++k) {
            const int index = kept.at(k);
            const BlockJudgement &judgement = m_judgements.at(index);
            if (!(judgement.sentences || judgement.sentenceEnd || judgement.tableRow || judgement.listItem)) {
                if (isGapLine(m_layout.blocks.at(index)))
                    ++gap;
                continue;
            }
            if (parts.isEmpty() || gap >= GapLines)
                parts.append({k, k, 0});
            parts.last().to = k;
            parts.last().units += m_layout.blocks.at(index).textUnits;
            gap = 0;
        }
        if (parts.size() < 2)
            return;
        int largest = 0;
        for (const Part &part : std::as_const(parts))
            largest = std::max(largest, part.units);
        qsizetype from = 0;
        qsizetype to = parts.size() - 1;
        while (from < to && parts.at(from).units * 5 < largest)
            ++from;
        while (to > from && parts.at(to).units * 5 < largest)
            --to;
        first = parts.at(from).from;
        last = parts.at(to).to;
    }

    int firstTextBlock(const QList<int> &kept) const
    {
        for (int index : kept) {
            if (!m_layout.blocks.at(index).text.isEmpty())
                return index;
        }
        return -1;
    }

    const TextLayout &m_layout;
    QList<BlockJudgement> m_judgements;
    QList<bool> m_furnitureElement;
    std::vector<double> m_prefix; // weights of the blocks before each block
};

} // namespace

ExtractedArticle extractArticle(const QString &html, const QUrl &pageUrl)
{
    TextLayout layout;
    if (!layOutText(html.toUtf8(), &layout))
        return {};
    return ArticleExtractor(layout).run(pageUrl);
}

} // namespace tarvic
