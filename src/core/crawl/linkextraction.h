#pragma once

#include "siterules.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <map>

namespace tarvic {

class ConfigDir;

// One extracted link: its title (the anchor's text, cleaned) and its absolute address.
struct LinkItem {
    QString title;
    QString url;
};

// The links of one page, one per title: the first address seen for a title wins. Walked in title
// order, titles compared as GBK bytes, the order the station has always stored them in.
class LinkList {
public:
    // False (and nothing changes) when the title is already present.
    bool insert(const QString &title, const QString &url);
    bool contains(const QString &title) const;
    QString url(const QString &title) const;
    qsizetype size() const { return qsizetype(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }
    // Every link, in title order.
    QList<LinkItem> items() const;

    template <typename F>
    void forEach(F &&visit) const
    {
        for (const auto &entry : m_items)
            visit(entry.second);
    }

private:
    std::map<QByteArray, LinkItem> m_items;
};

// What an extraction needs besides the page: the global usekeyword switch (as last refreshed)
// and where the keyword list and the site rules are read from.
struct ExtractionContext {
    bool useKeyword = false;
    QString keywordFile;
    QString siteRulesFile;

    static ExtractionContext fromConfigDir(const ConfigDir &dir, bool useKeyword);
};

// The junk filter. site is the page's SiteHost. A link is kept when it points into the page's own
// site and passes the own-site lists, or when the page belongs to an open site and the link
// passes the open-site lists. Both need a clean address, a title of at least 16 GBK bytes, and,
// with the global and the page's keyword switch on, a non-empty keyword list.
bool isWantedLink(bool useKeyword, bool pageUseKeyword, const QStringList &keywords,
                  QStringView title, QStringView address, QString site, const SiteRules &rules);

// Removes the page's <script ...>...</script> blocks (exact case), stopping at the first block that
// holds a document type.
QString stripScripts(const QString &text);

// The text of an anchor whose opening tag ends just before start, tags removed; empty when the
// ">" before start did not end the opening tag, or when the text is one or two GBK bytes long.
QString anchorText(QStringView text, qsizetype start);

// The address of a zero-delay meta refresh (exact marker
// META HTTP-EQUIV="REFRESH" CONTENT="0; URL=), resolved against the page's directory; empty when
// the page has none, or when its target is the page itself ("" or "#...") or not an http or
// https address.
QString metaRefreshTarget(const QString &pageUrl, QStringView text);

// Extracts the wanted links of a page into links. text is replaced by the pre-processed text
// (scripts stripped unless a site rule says otherwise). pageUrl decides the site rules and the
// own site; relative links resolve against the directory of fetchedUrl, the address finally
// fetched after redirects (pageUrl when empty), and a link without path ("" or "#...") to that
// address itself. Links of other schemes than http and https are left out.
void extractLinks(const QString &pageUrl, QString &text, bool pageUseKeyword,
                  const ExtractionContext &context, LinkList &links,
                  const QString &fetchedUrl = {});

} // namespace tarvic
