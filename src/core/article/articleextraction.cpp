#include "articleextraction.h"

#include "articlemetadata.h"
#include "contenthints.h"
#include "textblocks.h"

#include <QSet>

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
            kept = keptBlocks(container);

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
            // A short line around a date is the article's time line, not its text.
            if (block.textUnits < 80 && !findDateText(block.text).isEmpty())
                judgement.sentences = judgement.sentenceEnd = false;
            judgement.furniture = !block.text.isEmpty() && contenthints::isBoilerplateLine(block.text);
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

    // The element whose blocks weigh most; of equal ones the innermost.
    int bestContainer() const
    {
        const auto &blocks = m_layout.blocks;
        QList<double> prefix(blocks.size() + 1, 0.0);
        for (qsizetype i = 0; i < blocks.size(); ++i)
            prefix[i + 1] = prefix[i] + weight(int(i));
        int best = -1;
        double bestScore = 0;
        const auto &elements = m_layout.elements;
        for (qsizetype e = 0; e < elements.size(); ++e) {
            if (m_furnitureElement.at(e))
                continue;
            const BlockElement &element = elements.at(e);
            double score = prefix[element.endBlock] - prefix[element.firstBlock];
            if (element.positive && score > 0)
                score *= 1.05;
            if (score > 0 && score >= bestScore) {
                best = int(e);
                bestScore = score;
            }
        }
        return best;
    }

    // The blocks of the container that are article text: no furniture, no link lists, and none
    // of the short lines before the first sentence and after the last (headline, byline, date,
    // source, editor, tags). Pictures before the text stay; pictures after it go.
    QList<int> keptBlocks(int container) const
    {
        const BlockElement &element = m_layout.elements.at(container);
        QList<int> kept;
        for (int i = element.firstBlock; i < element.endBlock; ++i) {
            const BlockJudgement &judgement = m_judgements.at(i);
            if (judgement.furniture || judgement.linkList)
                continue;
            kept.append(i);
        }
        const auto isText = [this](int i) {
            return m_judgements.at(i).sentences || m_judgements.at(i).sentenceEnd;
        };
        const auto imageOnly = [this](int i) { return m_layout.blocks.at(i).text.isEmpty(); };
        qsizetype first = 0;
        while (first < kept.size() && !isText(kept.at(first)))
            ++first;
        if (first == kept.size())
            return {};
        qsizetype last = kept.size() - 1;
        while (last > first && !isText(kept.at(last)))
            --last;
        QList<int> result;
        for (qsizetype k = 0; k < first; ++k) {
            if (imageOnly(kept.at(k)))
                result.append(kept.at(k));
        }
        for (qsizetype k = first; k <= last; ++k)
            result.append(kept.at(k));
        return result;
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
