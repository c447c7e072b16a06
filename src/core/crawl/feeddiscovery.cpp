/*
 * Finds the feeds an address leads to. The address is fetched first, and a body that is itself a
 * feed ends the search. Any other body is decoded, turned into UTF-8 and parsed as HTML, whose
 * tree is walked once for the base address and once for the feed links. An empty result with no
 * error means the page announces none.
 */
#include "feeddiscovery.h"

#include "addresshelpers.h"
#include "feedreader.h"
#include "htmldocument.h"
#include "pagecharset.h"
#include "prowebcode.h"

#include <libxml/tree.h>

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

bool nameIs(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && node->name
        && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

QString attributeOf(const xmlNode *node, const char *name)
{
    // xmlGetProp hands out an allocated copy, or null for a missing attribute, so it is freed here
    // after the text is copied.
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    const QString text = value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
    xmlFree(value);
    return text;
}

// Every element of the document in document order, without recursion.
template <typename Visit>
void forEachElement(const xmlNode *root, Visit &&visit)
{
    const xmlNode *node = root;
    while (node) {
        if (node->type == XML_ELEMENT_NODE)
            visit(node);
        if (node->children && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        // Climbs until a node has a next sibling: in html(head(link), body) the walk goes from
        // link up to head, then on to body. Stopping at root keeps the walk inside its subtree.
        while (node && node != root && !node->next)
            node = node->parent;
        if (!node || node == root)
            break;
        node = node->next;
    }
}

} // namespace

QList<AnnouncedFeed> announcedFeeds(const QString &pageUrl, QByteArrayView utf8Html)
{
    QList<AnnouncedFeed> feeds;
    const HtmlDocument doc = parseHtmlDocument(utf8Html);
    const xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return feeds;
    QString base = pageUrl;
    bool baseSeen = false;
    // Needs its own pass, because a link may stand before the base element it depends on. A base
    // whose href gives no http or https address is passed over and the next one tried.
    forEachElement(root, [&](const xmlNode *node) {
        if (!baseSeen && nameIs(node, "base")) {
            const QString href = resolveItemAddress(attributeOf(node, "href"), pageUrl);
            if (!href.isEmpty()) {
                base = href;
                baseSeen = true;
            }
        }
    });
    QSet<QString> seen;
    forEachElement(root, [&](const xmlNode *node) {
        if (!nameIs(node, "link"))
            return;
        const QStringList rel = attributeOf(node, "rel").toLower().split(u' ', Qt::SkipEmptyParts);
        if (!rel.contains(u"alternate"_s))
            return;
        const QString type = attributeOf(node, "type").section(u';', 0, 0).trimmed().toLower();
        if (type != u"application/rss+xml" && type != u"application/atom+xml")
            return;
        const QString url = resolveItemAddress(attributeOf(node, "href"), base);
        if (url.isEmpty() || seen.contains(url))
            return;
        seen.insert(url);
        QString title = attributeOf(node, "title").simplified();
        if (title.isEmpty())
            title = type == u"application/atom+xml" ? u"Atom"_s : u"RSS"_s;
        feeds.append(AnnouncedFeed{title, url});
    });
    return feeds;
}

FeedDiscovery discoverFeeds(const QString &url, int timeoutMs)
{
    FeedDiscovery discovery;
    FetchOptions options;
    options.transferDeadline = std::chrono::milliseconds(timeoutMs);
    CProWebCode fetcher(options);
    QByteArray body;
    fetcher.fetchPage(url, body);
    // The body decides, not the result of fetchPage: whatever text arrived is examined.
    if (body.isEmpty()) {
        discovery.error = fetcher.errorText();
        return discovery;
    }
    if (isFeedAnswer(fetcher.contentType(), body)) {
        discovery.isFeed = true;
        return discovery;
    }
    discovery.feeds = announcedFeeds(fetcher.finalUrl(), decodePageText(body, fetcher.contentCharset()).toUtf8());
    return discovery;
}

} // namespace tarvic
