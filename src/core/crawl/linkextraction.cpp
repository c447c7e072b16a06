#include "linkextraction.h"

#include "addresshelpers.h"
#include "core/config/configdir.h"
#include "core/config/gbk.h"
#include "htmlanchors.h"
#include "core/config/wordlists.h"

#include <QSet>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// Address fragments that mark scripts, mail, style sheets and downloads.
const QStringList HrefJunk = {
    u"javascript"_s, u"mailto:"_s, u"}"_s, u";"_s, u"("_s, u")"_s,
    u"{"_s, u".css"_s, u".rar"_s, u".zip"_s, u".exe"_s, u".swf"_s,
};

// Licence, footer and "more" links on a page's own site.
const QStringList TitleJunkOwn = {
    u"icp备"_s, u"ICP备"_s, u"经营许可证"_s, u"视听节目服务自律公约"_s, u"电信业务审批"_s,
    u"互联网新闻信息服务许可"_s, u"网络视听许可"_s, u"文网文"_s, u"国家药监局"_s,
    u"奔4;vs;退2"_s, u"更多"_s,
};

// The same for links that open sites give to other sites; search engines' own links go too.
const QStringList TitleJunkOpen = {
    u"icp备"_s, u"经营许可证"_s, u"视听节目服务自律公约"_s, u"电信业务审批"_s,
    u"互联网新闻信息服务许可"_s, u"网络视听许可"_s, u"文网文"_s, u"国家药监局"_s,
    u"奔4;vs;退2"_s, u"更多"_s, u"Google"_s,
};

constexpr qsizetype MinTitleBytes = 16;
constexpr qsizetype MinDocumentTitleBytes = 9; // longer than 8
constexpr int MaxTitleTags = 500;

bool containsAny(QStringView text, const QStringList &fragments)
{
    for (const QString &fragment : fragments) {
        if (text.contains(fragment))
            return true;
    }
    return false;
}

// The site as the filter compares it: without scheme and "www.".
QString filterSite(QString site)
{
    site.remove(u"http://"_s);
    site.remove(u"https://"_s);
    site.remove(u"www."_s);
    site.remove(u"WWW."_s);
    return site;
}

struct FilterInput {
    bool keywordGateClosed = false;
    QString site;
    const SiteRules *rules = nullptr;
    bool openSite = false;
};

bool passes(const FilterInput &in, QStringView title, QStringView address, const QStringList &titleJunk)
{
    return !in.keywordGateClosed && !containsAny(address, HrefJunk) && !containsAny(title, titleJunk)
        && gbk::byteLength(title) >= MinTitleBytes;
}

bool wanted(const FilterInput &in, QStringView title, QStringView address)
{
    if (address.contains(in.site) && passes(in, title, address, TitleJunkOwn))
        return true;
    return in.openSite && passes(in, title, address, TitleJunkOpen);
}

FilterInput makeFilter(bool useKeyword, bool pageUseKeyword, const QStringList &keywords,
                       QString site, const SiteRules &rules)
{
    FilterInput in;
    in.keywordGateClosed = useKeyword && pageUseKeyword && keywords.isEmpty();
    in.site = filterSite(std::move(site));
    in.rules = &rules;
    in.openSite = rules.isOpenSite(in.site);
    return in;
}

// Where a page's relative links lead: its directory, and the page itself for a link without
// path ("" or "#top"), as a browser reads them.
struct LinkBase {
    QString page;
    QString directory;

    explicit LinkBase(const QString &pageUrl) : page(pageUrl), directory(baseDirectory(pageUrl)) {}
};

// A link's address made absolute; empty for an address of another scheme than http and https
// (file:, ftp:, data:, ...), which the station neither stores nor follows. An address written
// with backslashes (\news\1.htm) is read the way browsers read it, with forward slashes.
QString resolveCandidate(const LinkBase &base, QString address)
{
    address.remove(u'\'');
    if (isAbsoluteAddress(address))
        return tidyAddress(address);
    if (hasScheme(address))
        return {};
    if (address.isEmpty() || address.startsWith(u'#'))
        return tidyAddress(base.page);
    if (address.startsWith(u'\\'))
        address.replace(u'\\', u'/');
    return resolveUrl(base.directory, address);
}

// Finds the next occurrence of a fixed needle at or after a position that only ever grows,
// remembering the last answer so that a long text is searched once, not once per call.
class ForwardFinder {
public:
    ForwardFinder(QStringView text, QStringView needle) : m_text(text), m_needle(needle) {}
    qsizetype from(qsizetype position)
    {
        if (m_exhausted)
            return -1;
        if (m_last >= position)
            return m_last;
        m_last = m_text.indexOf(m_needle, position);
        m_exhausted = m_last < 0;
        return m_last;
    }

private:
    QStringView m_text;
    QStringView m_needle;
    qsizetype m_last = -1;
    bool m_exhausted = false;
};

QString anchorTextUntil(QStringView text, qsizetype start, qsizetype end)
{
    const qsizetype innerOpen = text.sliced(start, end - start).indexOf(u"<a>");
    if (innerOpen >= 0 && start + innerOpen > 0)
        end = start + innerOpen;
    const QStringView raw = text.sliced(start, end - start);
    if (raw.contains(u"href="))
        return {};

    QString result;
    result.reserve(raw.size());
    qsizetype copied = 0;
    qsizetype position = 0;
    for (int removed = 0; removed < MaxTitleTags; ++removed) {
        const qsizetype open = raw.indexOf(u'<', position);
        if (open < 0)
            break;
        const qsizetype close = raw.indexOf(u'>', open);
        if (close < 0)
            break;
        result.append(raw.sliced(copied, open - copied));
        copied = position = close + 1;
    }
    result.append(raw.sliced(copied));
    const qsizetype bytes = gbk::byteLength(result);
    if (bytes == 1 || bytes == 2)
        return {};
    return result;
}

void scanText(const QString &text, const LinkBase &base, const FilterInput &filter, LinkList &links)
{
    ForwardFinder closeAnchor(text, u"</a>");
    ForwardFinder tagEnd(text, u">");
    qsizetype at = text.indexOf(u"href=");
    while (at >= 0) {
        const qsizetype valueStart = at + 5;
        const qsizetype gt = tagEnd.from(valueStart);
        if (gt < 0)
            break; // no tag end, so neither an address nor a title follows
        QString address = text.sliced(valueStart, gt - valueStart);
        address.remove(u'"');
        if (const qsizetype blank = address.indexOf(u' '); blank >= 0)
            address.truncate(blank);
        if (const qsizetype lf = address.indexOf(u'\n'); lf >= 0)
            address.truncate(lf);
        address = resolveCandidate(base, address);
        address.remove(u'\'');

        const qsizetype titleStart = gt + 1;
        const qsizetype end = closeAnchor.from(titleStart);
        QString title = end < 0 ? QString() : anchorTextUntil(text, titleStart, end);
        title.remove(u"&nbsp;"_s);
        title.remove(u"&nbsp"_s);
        title.replace(u"quot;"_s, u"“"_s);
        title.replace(u"#149;"_s, u"?"_s);
        title.remove(u'\'');
        title.remove(u"&gt;"_s);
        title.remove(u' ');

        if (!address.isEmpty() && wanted(filter, title, address))
            links.insert(title, address);
        at = text.indexOf(u"href=", valueStart);
    }
}

void scanDocument(const QString &text, const LinkBase &base, const FilterInput &filter,
                  const SiteRules &rules, LinkList &links)
{
    forEachAnchor(text, [&](const QString &anchorTitle, const QString &href) {
        QString address = href;
        // Relative addresses read through a document object come behind these prefixes, and
        // two notice pages of one site are removed from every address.
        address.remove(u"about:blank"_s);
        address.remove(u"about:"_s);
        address.remove(u"gongao100812.htm"_s);
        address = resolveCandidate(base, address);
        if (address.isEmpty())
            return;
        address.remove(u'\'');
        address.replace(u' ', u"%20"_s);

        QString title = anchorTitle;
        title.remove(u'\'');
        title.remove(u"●"_s);
        title.remove(u"about:gongao101009.htm"_s);
        title.remove(u"gongao101009.htm"_s);

        if (!wanted(filter, title, address))
            return;
        if (!rules.plainTitleSite.isEmpty() && address.contains(rules.plainTitleSite))
            title.remove(u'>');
        if (gbk::byteLength(title) >= MinDocumentTitleBytes)
            links.insert(title, address);
    });
}

bool containsEntry(QStringView address, const std::array<QString, 2> &entries)
{
    for (const QString &entry : entries) {
        if (!entry.isEmpty() && address.contains(entry))
            return true;
    }
    return false;
}

} // namespace

bool LinkList::insert(const QString &title, const QString &url)
{
    return m_items.try_emplace(gbk::encode(title), LinkItem{title, url}).second;
}

bool LinkList::contains(const QString &title) const
{
    return m_items.find(gbk::encode(title)) != m_items.end();
}

QString LinkList::url(const QString &title) const
{
    const auto it = m_items.find(gbk::encode(title));
    return it == m_items.end() ? QString() : it->second.url;
}

QList<LinkItem> LinkList::items() const
{
    QList<LinkItem> result;
    result.reserve(size());
    for (const auto &entry : m_items)
        result.append(entry.second);
    return result;
}

ExtractionContext ExtractionContext::fromConfigDir(const ConfigDir &dir, bool useKeyword)
{
    return {useKeyword, dir.keywordFile(), dir.siteRulesFile()};
}

bool isWantedLink(bool useKeyword, bool pageUseKeyword, const QStringList &keywords,
                  QStringView title, QStringView address, QString site, const SiteRules &rules)
{
    return wanted(makeFilter(useKeyword, pageUseKeyword, keywords, std::move(site), rules), title, address);
}

QString stripScripts(const QString &text)
{
    const QStringView view(text);
    // Every "<script" with the first "/script>" after it; the blocks up to the first one that
    // holds a document type are the ones removed, wherever the same block stands again.
    struct Block {
        qsizetype open;
        qsizetype end;
    };
    std::vector<Block> found;
    ForwardFinder closeFinder(view, u"/script>");
    for (qsizetype open = view.indexOf(u"<script"); open >= 0; open = view.indexOf(u"<script", open + 7)) {
        const qsizetype close = closeFinder.from(open);
        if (close < 0)
            break;
        found.push_back({open, close + 8});
    }
    QSet<QStringView> blocks;
    for (const Block &block : found) {
        const QStringView content = view.sliced(block.open, block.end - block.open);
        if (content.contains(u"!DOC") || content.contains(u"!doc"))
            break;
        blocks.insert(content);
    }
    if (blocks.isEmpty())
        return text;

    // Occurrences that overlap (a script that writes a script) go together.
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const Block &block : found) {
        if (!blocks.contains(view.sliced(block.open, block.end - block.open)))
            continue;
        if (block.open > copied)
            result.append(view.sliced(copied, block.open - copied));
        copied = std::max(copied, block.end);
    }
    result.append(view.sliced(copied));
    return result;
}

QString anchorText(QStringView text, qsizetype start)
{
    if (start < 0 || start > text.size())
        return {};
    const qsizetype end = text.indexOf(u"</a>", start);
    if (end < 0)
        return {};
    return anchorTextUntil(text, start, end);
}

QString metaRefreshTarget(const QString &pageUrl, QStringView text)
{
    static const QString marker = u"META HTTP-EQUIV=\"REFRESH\" CONTENT=\"0; URL="_s;
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype start = at + marker.size();
    const qsizetype quote = text.indexOf(u'"', start);
    const qsizetype gt = text.indexOf(u'>', start);
    qsizetype end = -1;
    if (quote >= 0 && gt >= 0)
        end = std::min(quote, gt);
    else
        end = std::max(quote, gt);
    if (end < 0)
        return {};
    const QString target = text.sliced(start, end - start).toString();
    // An empty or fragment-only target names the page itself, which is no refresh; one of another
    // scheme is not followed (it resolves to nothing).
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return {};
    return resolveCandidate(LinkBase(pageUrl), target);
}

void extractLinks(const QString &pageUrl, QString &text, bool pageUseKeyword,
                  const ExtractionContext &context, LinkList &links, const QString &fetchedUrl)
{
    const SiteRules rules = SiteRules::load(context.siteRulesFile);
    const bool scanEngine = !rules.scanEngineHost.isEmpty() && pageUrl.indexOf(rules.scanEngineHost) > 0;

    // The text is Unicode already (the charset was decided when the page arrived), so the
    // UTF-8 sites differ from the others only in keeping their scripts.
    if (containsEntry(pageUrl, rules.utf8Sites)) {
        // kept as it is
    } else if (!rules.scanEngineHost.isEmpty() && !rules.rawTextSite.isEmpty()
               && pageUrl.contains(rules.scanEngineHost) && pageUrl.contains(rules.rawTextSite)) {
        // kept as it is
    } else {
        text = stripScripts(text);
    }

    const LinkBase base(fetchedUrl.isEmpty() ? pageUrl : fetchedUrl);
    // Read at every extraction so that an edit of the list counts from the next page on.
    const QStringList keywords = context.keywordFile.isEmpty() ? QStringList() : readKeywordNames(context.keywordFile);
    const FilterInput filter = makeFilter(context.useKeyword, pageUseKeyword, keywords, siteHost(pageUrl), rules);

    if (scanEngine)
        scanText(text, base, filter, links);
    else
        scanDocument(text, base, filter, rules, links);
}

} // namespace tarvic
