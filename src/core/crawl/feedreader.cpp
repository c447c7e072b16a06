/*
 * Recognises RSS 2.0, RSS 1.0 and Atom answers and turns them into items with title, address and
 * time. readFeed converts the body to UTF-8 and lets FeedParser pull it node by node through a
 * libxml2 reader. The parser collects the fields of one item at a time and settles its address and
 * time when the item ends. Addresses go through resolveItemAddress, which lets just http and https
 * through, and times through parseFeedTime, which tries two date formats. A reading that ends in
 * an error carries no items.
 */
#include "feedreader.h"

#include "addresshelpers.h"
#include "htmldocument.h"
#include "pagecharset.h"

#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlreader.h>

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>

#include <climits>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

constexpr QByteArrayView kAtomNamespace = "http://www.w3.org/2005/Atom";
constexpr QByteArrayView kRss1Namespace = "http://purl.org/rss/1.0/";
// Passed to libxml2 as a C string through data(), so it must stay a view of a whole,
// null-terminated literal.
constexpr QByteArrayView kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr QByteArrayView kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";

const QString kMalformed = u"订阅源格式错误 "_s;

// How far into the body the root element is looked for: past the declaration, comments and a
// document type.
constexpr qsizetype kSniffWindow = 64 * 1024;

enum class FeedKind { None, Rss2, Rss1, Atom };

// Drops a prefix, so "rdf:RDF" is matched as "RDF". The comparison is case-sensitive, as XML names
// are.
FeedKind kindOfRoot(QByteArrayView qualifiedName)
{
    const qsizetype colon = qualifiedName.lastIndexOf(':');
    const QByteArrayView local = colon < 0 ? qualifiedName : qualifiedName.sliced(colon + 1);
    if (local == "rss")
        return FeedKind::Rss2;
    if (local == "RDF")
        return FeedKind::Rss1;
    if (local == "feed")
        return FeedKind::Atom;
    return FeedKind::None;
}

// The qualified name of the document's first element, read from the bytes without parsing;
// empty when none starts within the window.
QByteArrayView rootElementName(QByteArrayView body)
{
    const QByteArrayView text = body.first(std::min(body.size(), kSniffWindow));
    qsizetype at = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // An end mark that is not found moves the position to the end of the window, which ends the
    // loop with an empty name.
    const auto skipPast = [&](QByteArrayView end) {
        const qsizetype found = text.indexOf(end, at);
        at = found < 0 ? text.size() : found + end.size();
    };
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else if (c != '<') {
            // Text before the first tag means the body is not XML, JSON for example.
            return {};
        } else if (text.sliced(at).startsWith("<?")) {
            skipPast("?>");
        } else if (text.sliced(at).startsWith("<!--")) {
            skipPast("-->");
        } else if (text.sliced(at).startsWith("<!")) {
            // A document type, with or without an internal subset.
            const qsizetype bracket = text.indexOf('[', at);
            const qsizetype close = text.indexOf('>', at);
            // Declarations in an internal subset contain ">" themselves, as in <!DOCTYPE rss
            // [<!ENTITY a "b">]>. When "[" comes before the first ">", the search is therefore for
            // "]>".
            skipPast(bracket >= 0 && (close < 0 || bracket < close) ? QByteArrayView("]>") : QByteArrayView(">"));
        } else {
            const qsizetype start = at + 1;
            qsizetype end = start;
            while (end < text.size() && !QByteArrayView(" \t\r\n/>").contains(text[end]))
                ++end;
            return text.sliced(start, end - start);
        }
    }
    return {};
}

// "Text/XML; charset=gb2312" gives "text/xml".
QByteArray mediaType(QByteArrayView contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.first(semicolon)).toByteArray().trimmed().toLower();
}

// The encoding named by the XML declaration, lower case; empty when there is none.
QByteArray declaredXmlEncoding(QByteArrayView body)
{
    static const QRegularExpression declaration(
        uR"(^(?:\x{FEFF})?\s*<\?xml\s[^>]*?encoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"_s);
    // Read as Latin-1, each byte becomes one character, so this works before the encoding is
    // known. A UTF-8 byte order mark then shows up as three characters, which are cut off below.
    const QString head = QString::fromLatin1(body.first(std::min<qsizetype>(body.size(), 300)));
    const QRegularExpressionMatch match = declaration.match(head.startsWith(u"\u00EF\u00BB\u00BF"_s) ? head.mid(3) : head);
    return match.hasMatch() ? match.captured(1).toLatin1().toLower() : QByteArray();
}

// Western single-byte names: the page rules take them for a server's meaningless default, but a
// feed that declares one in its own XML means it.
bool isWesternName(const QByteArray &name)
{
    return name == "iso-8859-1" || name == "latin1" || name == "iso8859-1" || name == "windows-1252"
        || name == "us-ascii" || name == "ascii";
}

// The feed's own declaration wins over the HTTP charset, which counts when nothing is declared. A
// Western name Qt has no decoder for falls through to decodePageText.
QString decodeFeedText(QByteArrayView body, QByteArrayView httpCharset)
{
    const QByteArray declared = declaredXmlEncoding(body);
    if (isWesternName(declared)) {
        QStringDecoder decoder(declared.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return decodePageText(body, declared.isEmpty() ? httpCharset : QByteArrayView(declared));
}

QString fromXml(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

// For strings libxml2 allocates for the caller: copies, then frees. Strings from the reader's
// Const functions belong to the reader and must go through fromXml or bytes instead.
QString takeXml(xmlChar *text)
{
    QString result = fromXml(text);
    xmlFree(text);
    return result;
}

const xmlChar *xmlText(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

// The text of an HTML fragment as a browser shows it: tags gone, entities decoded.
QString withoutMarkup(const QString &html)
{
    // Without "<" or "&" there is nothing to strip or decode, so the HTML parse is saved. An
    // escaped title reaches this point as "<b>News</b>" and leaves as "News".
    if (!html.contains(u'<') && !html.contains(u'&'))
        return html;
    const HtmlDocument doc = parseHtmlDocument(QByteArray("<html><body>" + html.toUtf8() + "</body></html>"));
    if (!doc)
        return html;
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    return root ? takeXml(xmlNodeGetContent(root)) : QString();
}

struct ReaderFree {
    void operator()(xmlTextReader *reader) const { xmlFreeTextReader(reader); }
};

// The first error libxml2 reports, with its line.
void keepFirstError(void *context, xmlError *error)
{
    auto *message = static_cast<QString *>(context);
    if (!message->isEmpty() || !error || error->level < XML_ERR_ERROR)
        return;
    message->append(u"(第%1行：%2)"_s.arg(error->line).arg(QString::fromUtf8(error->message).trimmed()));
}

// What one item gave, before its address and time are chosen.
struct ItemFields {
    QString title;
    bool titleSeen = false;
    QString link;
    QString permalink; // RSS 2.0 guid, when it is the item's address
    QString about; // RSS 1.0 rdf:about
    QString pubDate;
    QString dcDate;
    QString published;
    QString updated;
};

// Walks one feed and fills the reading it was given. The reader and the reading are borrowed and
// must outlive the parser. The state moves from no kind, to a known root, to inside or outside an
// item, so an instance serves a single run().
class FeedParser {
public:
    FeedParser(xmlTextReader *reader, FeedReading &reading) : m_reader(reader), m_reading(reading) {}

    void run()
    {
        int status = xmlTextReaderRead(m_reader);
        while (status == 1 && m_reading.error.isEmpty()) {
            const bool skipped = visit();
            // xmlTextReaderNext jumps over the whole subtree of the current element, while
            // xmlTextReaderRead enters it. The status is 1 for a node, 0 at the end and negative
            // on failure.
            status = skipped ? xmlTextReaderNext(m_reader) : xmlTextReaderRead(m_reader);
        }
        // Errors kept by the handler matter just when reading failed; one the reader recovered
        // from does not spoil the feed.
        if (m_reading.error.isEmpty() && status < 0)
            m_reading.error = kMalformed + (m_xmlError.isEmpty() ? u"(无法读取)"_s : m_xmlError);
        if (m_reading.error.isEmpty() && m_kind == FeedKind::None)
            m_reading.error = kMalformed + u"(没有根元素)"_s;
        // All or nothing: a feed that breaks after ten good items yields none of them.
        if (!m_reading.error.isEmpty())
            m_reading.items.clear();
    }

    QString *errorSink() { return &m_xmlError; }

private:
    QByteArrayView localName() const { return bytes(xmlTextReaderConstLocalName(m_reader)); }
    QByteArrayView namespaceUri() const { return bytes(xmlTextReaderConstNamespaceUri(m_reader)); }
    // Gives a view into the reader's memory without copying; a value needed after the reader moves
    // on must be copied, as m_itemNamespace is.
    static QByteArrayView bytes(const xmlChar *text)
    {
        return text ? QByteArrayView(reinterpret_cast<const char *>(text)) : QByteArrayView();
    }
    QString attribute(const char *name) const
    {
        return takeXml(xmlTextReaderGetAttribute(m_reader, xmlText(name)));
    }
    // Follows xml:base attributes around the current node and otherwise starts from the feed's URL
    // given to the reader.
    QString baseUri() const { return takeXml(xmlTextReaderBaseUri(m_reader)); }
    // The whole text inside the current element (CDATA included); the caller then skips it.
    QString elementText() const
    {
        // Expanding reads the subtree into memory but leaves the reader on the element. Callers
        // return true afterwards so that its content is not walked again.
        const xmlNode *node = xmlTextReaderExpand(m_reader);
        return node ? takeXml(xmlNodeGetContent(node)) : QString();
    }

    // Handles the current node; true when it took the element's content, which the walk skips.
    bool visit()
    {
        const int type = xmlTextReaderNodeType(m_reader);
        const int depth = xmlTextReaderDepth(m_reader);
        if (type == XML_READER_TYPE_END_ELEMENT) {
            // Start and end of an element report the same depth. Outside an item m_itemDepth is
            // -1, which no node has.
            if (depth == m_itemDepth)
                endItem();
            return false;
        }
        if (type != XML_READER_TYPE_ELEMENT)
            return false;
        // The first element met is the root, and it fixes the kind for the whole walk. An unknown
        // root sets the error, which stops run().
        if (m_kind == FeedKind::None) {
            m_kind = kindOfRoot(bytes(xmlTextReaderConstName(m_reader)));
            if (m_kind == FeedKind::None) {
                m_reading.error = kMalformed + u"(根元素 <%1> 不是 RSS 或 Atom)"_s.arg(fromXml(xmlTextReaderConstName(m_reader)));
                return false;
            }
            // In RSS 1.0 the root is in the RDF namespace but its items are not, hence the
            // constant. Otherwise items must share the root's namespace, which is empty for plain
            // RSS 2.0.
            m_itemNamespace = m_kind == FeedKind::Rss1 ? kRss1Namespace.toByteArray() : namespaceUri().toByteArray();
            return false;
        }
        // Items are accepted at whatever depth they appear, since RSS 2.0 puts them inside channel
        // and RSS 1.0 beside it.
        if (m_itemDepth < 0) {
            const QByteArrayView itemName = m_kind == FeedKind::Atom ? "entry" : "item";
            if (localName() == itemName && namespaceUri() == m_itemNamespace) {
                m_item = {};
                m_itemDepth = depth;
                if (m_kind == FeedKind::Rss1) {
                    m_item.about = resolveItemAddress(
                        takeXml(xmlTextReaderGetAttributeNs(m_reader, xmlText("about"), xmlText(kRdfNamespace.data()))),
                        baseUri());
                }
                // An element written as <item/> has no end node. Unless it is closed here,
                // m_itemDepth would stay set and the following items would not be recognised.
                if (xmlTextReaderIsEmptyElement(m_reader))
                    endItem();
            }
            return false;
        }
        // Takes direct children alone: the title inside an Atom entry's source element lies one
        // level deeper and belongs to another feed.
        if (depth != m_itemDepth + 1)
            return false;
        return itemField();
    }

    // Stores one child of the item. True means its text was taken and the walk may skip it; false
    // lets the walk go on into it.
    bool itemField()
    {
        const QByteArrayView name = localName();
        const QByteArrayView ns = namespaceUri();
        if (ns == kDublinCoreNamespace) {
            if (name != "date")
                return false;
            m_item.dcDate = elementText();
            return true;
        }
        // Keeps out extension elements with familiar names, such as a media:title.
        if (ns != m_itemNamespace)
            return false;
        if (name == "title") {
            if (m_item.titleSeen)
                return false;
            m_item.titleSeen = true;
            if (m_kind == FeedKind::Atom) {
                const QString type = attribute("type").trimmed().toLower();
                const QString text = elementText();
                // Type "html" holds escaped markup that must be stripped. For "xhtml" the markup
                // is real child elements, and elementText has already reduced them to their text.
                m_item.title = type == u"html" || type == u"text/html" ? withoutMarkup(text) : text;
            } else {
                // RSS titles are meant as plain text, yet feeds put markup and HTML entities in
                // them (escaped or in CDATA); no operator wants to read either.
                m_item.title = withoutMarkup(elementText());
            }
            return true;
        }
        if (name == "link") {
            // The first usable link wins. One that resolved to nothing, such as a mailto: address,
            // leaves the place open for the next.
            if (!m_item.link.isEmpty())
                return false;
            if (m_kind == FeedKind::Atom) {
                const QString rel = attribute("rel").trimmed();
                // An entry may also link to itself, to comments or to enclosures; a missing rel
                // means "alternate". The address is in href, so there is no content to skip.
                if (rel.isEmpty() || rel == u"alternate")
                    m_item.link = resolveItemAddress(attribute("href"), baseUri());
                return false;
            }
            const QString base = baseUri();
            m_item.link = resolveItemAddress(elementText(), base);
            return true;
        }
        if (m_kind == FeedKind::Rss2 && name == "guid") {
            // A guid counts as an address unless isPermaLink says "false"; a missing attribute
            // means true. One like "urn:uuid:1" still resolves to nothing.
            const bool permalink = attribute("isPermaLink").trimmed().toLower() != u"false";
            const QString base = baseUri();
            const QString text = elementText();
            if (permalink && m_item.permalink.isEmpty())
                m_item.permalink = resolveItemAddress(text, base);
            return true;
        }
        QString *date = nullptr;
        if (m_kind == FeedKind::Rss2 && name == "pubDate")
            date = &m_item.pubDate;
        else if (m_kind == FeedKind::Atom && name == "published")
            date = &m_item.published;
        else if (m_kind == FeedKind::Atom && name == "updated")
            date = &m_item.updated;
        if (!date)
            return false;
        *date = elementText();
        return true;
    }

    void endItem()
    {
        // Cleared before the early return below, so a dropped item does not block the search for
        // the next.
        m_itemDepth = -1;
        QString url = m_item.link;
        // Without a link, RSS 1.0 falls back to rdf:about and RSS 2.0 to the guid. Atom fills
        // neither, so an entry without a link is dropped.
        if (url.isEmpty())
            url = m_kind == FeedKind::Rss1 ? m_item.about : m_item.permalink;
        const QString title = m_item.title.simplified();
        if (url.isEmpty() || title.isEmpty() || m_seen.contains(url))
            return;
        m_seen.insert(url);
        QDateTime published;
        // The first text that parses wins, in this order, so an unreadable pubDate gives way to
        // dc:date. With none readable the item is still kept, with an invalid time.
        for (const QString *text : {&m_item.pubDate, &m_item.published, &m_item.updated, &m_item.dcDate}) {
            if (!published.isValid() && !text->isEmpty())
                published = parseFeedTime(*text);
        }
        m_reading.items.append(FeedItem{title, url, published});
    }

    xmlTextReader *m_reader;
    FeedReading &m_reading;
    QString m_xmlError;
    FeedKind m_kind = FeedKind::None;
    QByteArray m_itemNamespace;
    // Depth of the open item, or -1 between items.
    int m_itemDepth = -1;
    ItemFields m_item;
    QSet<QString> m_seen;
};

int monthNumber(QStringView name)
{
    static const QStringList months = {u"jan"_s, u"feb"_s, u"mar"_s, u"apr"_s, u"may"_s, u"jun"_s,
                                       u"jul"_s, u"aug"_s, u"sep"_s, u"oct"_s, u"nov"_s, u"dec"_s};
    // "September" is cut to "sep", index 8, and gives 9. An unknown name has index -1 and gives 0,
    // which the caller tests for.
    return int(months.indexOf(name.left(3).toString().toLower())) + 1;
}

// Seconds ahead of UTC of an RFC 822 zone; false when the zone is not one.
bool zoneOffset(const QString &zone, int &seconds)
{
    // Hours from UTC. CST is read as the North American zone, -6, not as China time.
    static const QHash<QString, int> named = {
        {u"UT"_s, 0}, {u"UTC"_s, 0}, {u"GMT"_s, 0}, {u"Z"_s, 0}, {u"EST"_s, -5}, {u"EDT"_s, -4}, {u"CST"_s, -6},
        {u"CDT"_s, -5}, {u"MST"_s, -7}, {u"MDT"_s, -6}, {u"PST"_s, -8}, {u"PDT"_s, -7}};
    const QString upper = zone.toUpper();
    if (named.contains(upper)) {
        seconds = named.value(upper) * 3600;
        return true;
    }
    static const QRegularExpression numeric(uR"(^([+-])(\d{2}):?(\d{2})$)"_s);
    const QRegularExpressionMatch match = numeric.match(zone);
    if (!match.hasMatch())
        return false;
    const int minutes = match.captured(2).toInt() * 60 + match.captured(3).toInt();
    if (match.captured(2).toInt() > 23 || match.captured(3).toInt() > 59)
        return false;
    // The sign covers hours and minutes together: "-0330" is 210 minutes, giving -12600 seconds.
    seconds = (match.captured(1) == u"-" ? -minutes : minutes) * 60;
    return true;
}

// Returns local time. A time without a zone is taken as local already; an unknown zone makes the
// result invalid rather than guessed.
QDateTime assemble(QDate date, int hour, int minute, int second, const QString &zone)
{
    // A leap second is read as the second before it.
    const QTime time(hour, minute, std::min(second, 59));
    if (!date.isValid() || !time.isValid())
        return {};
    if (zone.isEmpty())
        return QDateTime(date, time);
    int offset = 0;
    if (!zoneOffset(zone, offset))
        return {};
    return QDateTime(date, time, QTimeZone(offset)).toLocalTime();
}

QDateTime parseRfc822(const QString &text)
{
    // Weekday, seconds and zone are optional, and the weekday is not checked against the date. A
    // group that did not match gives 0 from toInt().
    static const QRegularExpression pattern(
        uR"(^(?:[A-Za-z]{2,9}\.?,?\s*)?(\d{1,2})\s+([A-Za-z]{3,9})\.?\s+(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?(?:\s*([+-]\d{2}:?\d{2}|[A-Za-z]{1,3}))?$)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const int month = monthNumber(match.capturedView(2));
    if (month == 0)
        return {};
    int year = match.captured(3).toInt();
    // Two-digit years: 49 becomes 2049 and 50 becomes 1950.
    if (match.capturedLength(3) == 2)
        year += year < 50 ? 2000 : 1900;
    return assemble(QDate(year, month, match.captured(1).toInt()), match.captured(4).toInt(),
                    match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7));
}

QDateTime parseRfc3339(const QString &text)
{
    // The time part is optional, so "2024-03-05" gives midnight local time. Fractions of a second
    // are matched but dropped.
    static const QRegularExpression pattern(
        uR"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ]\s*(\d{2}):(\d{2})(?::(\d{2})(?:[.,]\d+)?)?)?\s*([Zz]|[+-]\d{2}:?\d{2})?$)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    return assemble(QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()),
                    match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                    match.captured(7));
}

} // namespace

// A feed media type settles it without a look at the body. Generic XML, text and binary types, or
// none, need a known root element. Others, text/html among them, are not feeds whatever the body
// holds.
bool isFeedAnswer(QByteArrayView contentType, QByteArrayView body)
{
    const QByteArray type = mediaType(contentType);
    if (type == "application/rss+xml" || type == "application/atom+xml" || type == "application/rdf+xml"
        || type == "application/rss" || type == "text/rss+xml" || type == "text/atom+xml")
        return true;
    const bool generic = type.isEmpty() || type == "text/xml" || type == "application/xml" || type == "text/plain"
        || type == "application/octet-stream" || type == "binary/octet-stream"
        || (type.endsWith("+xml") && type != "application/xhtml+xml");
    return generic && kindOfRoot(rootElementName(body)) != FeedKind::None;
}

QString resolveItemAddress(const QString &address, const QString &base)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (isAbsoluteAddress(trimmed))
        return tidyAddress(trimmed);
    // Another scheme, such as "mailto:", must be refused before resolving, which is meant for
    // relative addresses.
    if (hasScheme(trimmed))
        return {};
    QString resolved;
    // xmlBuildURI returns null for text it cannot parse as a URI, such as one with a space; the
    // textual resolveUrl then takes over.
    if (xmlChar *built = xmlBuildURI(xmlText(trimmed.toUtf8().constData()), xmlText(base.toUtf8().constData())))
        resolved = takeXml(built);
    else
        resolved = resolveUrl(baseDirectory(base), trimmed);
    // Checked again because a base that is not http or https can give a result that is not either.
    return isAbsoluteAddress(resolved) ? tidyAddress(resolved) : QString();
}

FeedReading readFeed(QByteArrayView body, QByteArrayView httpCharset, const QString &feedUrl)
{
    FeedReading reading;
    QByteArray utf8 = decodeFeedText(body, httpCharset).toUtf8();
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8.remove(0, 3);
    // xmlReaderForMemory takes the size as an int.
    if (utf8.size() > INT_MAX) {
        reading.error = kMalformed + u"(过大)"_s;
        return reading;
    }
    // Nothing is fetched (no external entity, no DTD) and the declaration's charset is ignored:
    // the text is UTF-8 by now.
    const int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR
        | XML_PARSE_NOWARNING;
    // The reader may work directly on the bytes of utf8, so utf8 must stay unchanged and outlive
    // it. feedUrl becomes the document's address, from which baseUri() starts.
    std::unique_ptr<xmlTextReader, ReaderFree> reader(
        xmlReaderForMemory(utf8.constData(), int(utf8.size()), feedUrl.toUtf8().constData(), "UTF-8", options));
    if (!reader) {
        reading.error = kMalformed + u"(无法读取)"_s;
        return reading;
    }
    FeedParser parser(reader.get(), reading);
    // Must come before run(), or the first error would go unrecorded.
    xmlTextReaderSetStructuredErrorHandler(reader.get(), keepFirstError, parser.errorSink());
    parser.run();
    return reading;
}

QDateTime parseFeedTime(QStringView text)
{
    // Collapsing whitespace lets dates broken over lines match. The two formats cannot be
    // confused: the first needs a month name where the second has digits.
    const QString trimmed = text.toString().simplified();
    const QDateTime rfc822 = parseRfc822(trimmed);
    return rfc822.isValid() ? rfc822 : parseRfc3339(trimmed);
}

} // namespace tarvic
