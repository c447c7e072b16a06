#include "keywordmatcher.h"

#include "alertslog.h"
#include "core/config/wordlists.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <map>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// An Aho–Corasick automaton over UTF-16 code units of the normalised keywords. Comparing code
// units is exact for whole keywords: a surrogate pair only ever matches the same pair.
struct KeywordMatcher::Automaton {
    QString signature;
    QStringList texts; // as written in keyword.xml, each once, in file order
    std::vector<int> weights; // per text

    // The root's transitions for every code unit: most characters of a title start no keyword,
    // and this keeps them to one look-up.
    std::vector<int> rootNext;
    // Other nodes: transitions sorted by code unit in [edgeBegin[n], edgeBegin[n + 1]).
    std::vector<int> edgeBegin;
    std::vector<char16_t> edgeUnit;
    std::vector<int> edgeTarget;
    std::vector<int> fail;
    // The keywords ending at node n: hits[hitBegin[n] .. hitBegin[n + 1]).
    std::vector<int> hitBegin;
    std::vector<int> hits;
    // The nearest node on the failure chain that ends a keyword, -1 when none.
    std::vector<int> outputLink;

    int step(int node, char16_t unit) const
    {
        for (;;) {
            if (node == 0)
                return rootNext[unit];
            const auto first = edgeUnit.begin() + edgeBegin[node];
            const auto last = edgeUnit.begin() + edgeBegin[node + 1];
            const auto found = std::lower_bound(first, last, unit);
            if (found != last && *found == unit)
                return edgeTarget[found - edgeUnit.begin()];
            node = fail[node];
        }
    }

    // Calls hit(keyword index) for every keyword ending at each place of the normalised text,
    // a keyword found at several places once per place.
    template<typename Hit>
    void forEachHit(const QString &text, Hit &&hit) const
    {
        int node = 0;
        for (const QChar unit : text) {
            node = step(node, unit.unicode());
            for (int out = hitBegin[node] != hitBegin[node + 1] ? node : outputLink[node]; out >= 0;
                 out = outputLink[out]) {
                for (int h = hitBegin[out]; h < hitBegin[out + 1]; ++h)
                    hit(hits[h]);
            }
        }
    }
};

QString KeywordMatcher::normalized(const QString &text)
{
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

int KeywordMatcher::weightOf(const QString &weightText)
{
    bool ok = false;
    const int weight = weightText.normalized(QString::NormalizationForm_KC).trimmed().toInt(&ok);
    return ok && weight > 0 ? weight : 1;
}

KeywordMatcher::KeywordMatcher(const QList<Keyword> &keywords)
{
    auto automaton = std::make_shared<Automaton>();
    Automaton &a = *automaton;

    // One entry per text as written; a text listed twice keeps its highest weight.
    QHash<QString, int> indexOfText;
    std::vector<QString> patterns;
    for (const Keyword &keyword : keywords) {
        const QString pattern = normalized(keyword.text);
        if (pattern.isEmpty())
            continue; // an empty keyword would make every title an alert
        const int weight = std::max(keyword.weight, 1);
        const auto known = indexOfText.constFind(keyword.text);
        if (known != indexOfText.constEnd()) {
            a.weights[*known] = std::max(a.weights[*known], weight);
            continue;
        }
        indexOfText.insert(keyword.text, int(a.texts.size()));
        a.texts.append(keyword.text);
        a.weights.push_back(weight);
        patterns.push_back(pattern);
    }
    if (a.texts.isEmpty())
        return;

    // The weights follow from the normalised patterns and their weights alone; the order of the
    // file and the way a keyword is written do not change them.
    {
        std::vector<QString> lines;
        for (std::size_t k = 0; k < patterns.size(); ++k)
            lines.push_back(patterns[k] + u'\t' + QString::number(a.weights[k]));
        std::sort(lines.begin(), lines.end());
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (const QString &line : lines) {
            hash.addData(line.toUtf8());
            hash.addData(QByteArrayView("\n"));
        }
        a.signature = QString::fromLatin1(hash.result().toHex());
    }

    // The trie, built with ordered maps and then laid out flat.
    std::vector<std::map<char16_t, int>> children(1);
    std::vector<std::vector<int>> ends(1);
    for (int k = 0; k < int(patterns.size()); ++k) {
        int node = 0;
        for (const QChar unit : patterns[k]) {
            auto &next = children[node];
            const auto found = next.find(unit.unicode());
            if (found != next.end()) {
                node = found->second;
            } else {
                const int created = int(children.size());
                next.emplace(unit.unicode(), created);
                children.emplace_back();
                ends.emplace_back();
                node = created;
            }
        }
        ends[node].push_back(k);
    }

    const int nodeCount = int(children.size());
    a.rootNext.assign(0x10000, 0);
    for (const auto &[unit, target] : children[0])
        a.rootNext[unit] = target;
    a.edgeBegin.resize(nodeCount + 1);
    a.hitBegin.resize(nodeCount + 1);
    for (int n = 0; n < nodeCount; ++n) {
        a.edgeBegin[n] = int(a.edgeUnit.size());
        if (n != 0) {
            for (const auto &[unit, target] : children[n]) {
                a.edgeUnit.push_back(unit);
                a.edgeTarget.push_back(target);
            }
        }
        a.hitBegin[n] = int(a.hits.size());
        a.hits.insert(a.hits.end(), ends[n].begin(), ends[n].end());
    }
    a.edgeBegin[nodeCount] = int(a.edgeUnit.size());
    a.hitBegin[nodeCount] = int(a.hits.size());

    // Failure and output links, breadth first so that every shorter node is done before it is used.
    a.fail.assign(nodeCount, 0);
    a.outputLink.assign(nodeCount, -1);
    std::vector<int> queue;
    queue.reserve(nodeCount);
    for (const auto &[unit, target] : children[0])
        queue.push_back(target);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int node = queue[head];
        for (const auto &[unit, target] : children[node]) {
            const int failTo = a.step(a.fail[node], unit);
            a.fail[target] = failTo;
            a.outputLink[target] = ends[failTo].empty() ? a.outputLink[failTo] : failTo;
            queue.push_back(target);
        }
    }
    m_automaton = std::move(automaton);
}

KeywordMatcher KeywordMatcher::fromKeywordFile(const QString &keywordXmlPath)
{
    if (!QFileInfo(keywordXmlPath).isFile()) {
        qCWarning(lcAlerts) << "no keyword list at" << keywordXmlPath << "- no row is an alert";
        return KeywordMatcher();
    }
    const QList<KeywordEntry> entries = readKeywords(keywordXmlPath);
    if (entries.isEmpty())
        qCInfo(lcAlerts) << "keyword list" << keywordXmlPath << "holds no keyword or could not be read";
    QList<Keyword> keywords;
    keywords.reserve(entries.size());
    for (const KeywordEntry &entry : entries)
        keywords.append({entry.name, weightOf(entry.weight)});
    return KeywordMatcher(keywords);
}

AlertMatch KeywordMatcher::match(const QString &title) const
{
    AlertMatch result;
    if (!m_automaton || title.isEmpty())
        return result;
    const Automaton &a = *m_automaton;
    const QString text = normalized(title);

    QVarLengthArray<int, 16> found;
    a.forEachHit(text, [&found](int keyword) { found.append(keyword); });
    if (found.isEmpty())
        return result;

    std::sort(found.begin(), found.end());
    const auto last = std::unique(found.begin(), found.end());
    for (auto it = found.begin(); it != last; ++it) {
        result.keywords.append(a.texts.at(*it));
        result.weight = std::max(result.weight, a.weights[*it]);
    }
    return result;
}

int KeywordMatcher::alertWeight(const QString &title) const
{
    if (!m_automaton || title.isEmpty())
        return 0;
    const Automaton &a = *m_automaton;
    const QString text = normalized(title);
    int weight = 0;
    a.forEachHit(text, [&a, &weight](int keyword) { weight = std::max(weight, a.weights[keyword]); });
    return weight;
}

QString KeywordMatcher::signature() const
{
    // An empty list makes no alert: one fixed name for every empty matcher.
    return m_automaton ? m_automaton->signature : u"none"_s;
}

bool KeywordMatcher::isEmpty() const
{
    return !m_automaton;
}

} // namespace tarvic
