/*
 * Reads the station's XML configuration files through libxml2, lets callers walk and edit the tree
 * by light handles, and writes it back with its own serialiser. A read goes from load to parse,
 * which turns Chinese code page bytes into UTF-8 before libxml2 sees them and refuses entity
 * declarations through a parser callback. A write goes from save to toBytes, where writeNode
 * builds the text recursively before it is encoded as GB2312. Handles point straight into the tree
 * held by XmlDocument, so an edit shows at once in other handles and in the next toBytes call.
 */
#include "xmldocument.h"

#include "atomicfile.h"

#include "configlog.h"
#include "gbk.h"

#include <QFile>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/tree.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

QString fromXml(const xmlChar *text)
{
    // libxml2 keeps its strings in UTF-8; a null pointer, as for an absent attribute, becomes a
    // null QString.
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

// Owns the UTF-8 bytes behind the pointer from get(). A temporary lives until the end of the full
// expression, so it can be built inside a libxml2 call, but the pointer must not be kept longer.
struct XmlName {
    explicit XmlName(QStringView text) : utf8(text.toUtf8()) {}
    const xmlChar *get() const { return reinterpret_cast<const xmlChar *>(utf8.constData()); }
    QByteArray utf8;
};

bool isBlankText(const xmlNode *node)
{
    // xmlIsBlankNode also accepts CDATA sections; the type test keeps those out, so a blank CDATA
    // section still counts as content.
    return node->type == XML_TEXT_NODE && xmlIsBlankNode(const_cast<xmlNode *>(node));
}

xmlNode *skipBlanks(xmlNode *node)
{
    while (node && isBlankText(node))
        node = node->next;
    return node;
}

xmlNode *nextElement(xmlNode *node, QStringView name)
{
    // An empty name matches the first element of whatever name. The search includes the node
    // passed in, so callers start it at children or next.
    const QByteArray wanted = name.toUtf8();
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (wanted.isEmpty() || xmlStrEqual(node->name, reinterpret_cast<const xmlChar *>(wanted.constData())))
            return node;
    }
    return nullptr;
}

// The declared encoding of a document, from its XML declaration.
QByteArray declaredEncoding(QByteArrayView bytes)
{
    static const QRegularExpression declaration(
        u"^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"_s);
    // Latin-1 maps each byte to one character, so bytes of a still unknown encoding cannot upset
    // the match. The result is upper-cased, so gb2312 is found as GB2312 by the comparisons that
    // follow.
    const QString head = QString::fromLatin1(bytes.first(qMin<qsizetype>(bytes.size(), 200)));
    const QRegularExpressionMatch match = declaration.match(head);
    return match.hasMatch() ? match.captured(1).toLatin1().toUpper() : QByteArray();
}

bool isChineseCodePage(const QByteArray &encoding)
{
    return encoding == "GB2312" || encoding == "GBK" || encoding == "GB18030" || encoding == "CP936"
        || encoding == "EUC-CN";
}

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The station's files never need a document type; entity declarations are refused before any
// of them is used, so no read can be made to expand text without bound.
struct EntityRefusal {
    bool declared = false;
    int line = 0;
};

void refuseEntityDeclaration(void *context, const xmlChar *, int, const xmlChar *, const xmlChar *, xmlChar *)
{
    // libxml2 passes the parser context itself as the callback context, and parse has stored the
    // EntityRefusal in its _private field.
    auto *parser = static_cast<xmlParserCtxt *>(context);
    auto *refusal = static_cast<EntityRefusal *>(parser->_private);
    refusal->declared = true;
    // The line is taken before the stop, while the input still stands at the declaration.
    refusal->line = parser->input ? parser->input->line : 0;
    xmlStopParser(parser);
}

struct ParserContextDeleter {
    void operator()(xmlParserCtxt *context) const { xmlFreeParserCtxt(context); }
};

// Serialisation -------------------------------------------------------------------------------

QString escapeAttribute(QStringView text)
{
    // Each character is replaced once, in a single pass, so the ampersand of a new reference is
    // not escaped again: a<"b" becomes a&lt;&quot;b&quot;.
    const QString value = withoutNonXmlCharacters(text);
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '&': out += u"&amp;"; break;
        case '<': out += u"&lt;"; break;
        case '>': out += u"&gt;"; break;
        case '"': out += u"&quot;"; break;
        // Line breaks and tabs are kept as references, or a reader would fold them to blanks.
        case '\n': out += u"&#10;"; break;
        case '\r': out += u"&#13;"; break;
        case '\t': out += u"&#9;"; break;
        default: out += c;
        }
    }
    return out;
}

QString escapeText(QStringView text)
{
    const QString value = withoutNonXmlCharacters(text);
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '&': out += u"&amp;"; break;
        case '<': out += u"&lt;"; break;
        case '>': out += u"&gt;"; break;
        // A parser turns a bare carriage return into a line feed, so it needs a reference. Line
        // feeds, tabs and quotes survive in element text as they are.
        case '\r': out += u"&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

bool hasElementChildren(const xmlNode *node)
{
    // Comments count as well as elements, because both are laid out on lines of their own; this
    // choice decides whether writeNode may add indentation inside the element.
    for (const xmlNode *child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE || child->type == XML_COMMENT_NODE)
            return true;
    return false;
}

void writeNode(QString &out, const xmlNode *node, int depth)
{
    const QString indent(depth, u'\t');
    switch (node->type) {
    case XML_ELEMENT_NODE: {
        out += indent + u'<' + fromXml(node->name);
        for (const xmlAttr *attr = node->properties; attr; attr = attr->next) {
            // xmlNodeGetContent returns an allocated copy that must be released with xmlFree.
            xmlChar *value = xmlNodeGetContent(reinterpret_cast<const xmlNode *>(attr));
            out += u' ' + fromXml(attr->name) + u"=\"" + escapeAttribute(fromXml(value)) + u'"';
            xmlFree(value);
        }
        if (!node->children) {
            out += u"/>\n";
        } else if (hasElementChildren(node)) {
            out += u">\n";
            for (const xmlNode *child = node->children; child; child = child->next)
                writeNode(out, child, depth + 1);
            out += indent + u"</" + fromXml(node->name) + u">\n";
        } else {
            // With no element or comment inside, the content stays on one line with its tags, so
            // no tab or line break is added to the value. A CDATA section here comes out as
            // ordinary escaped text.
            xmlChar *content = xmlNodeGetContent(node);
            out += u'>' + escapeText(fromXml(content)) + u"</" + fromXml(node->name) + u">\n";
            xmlFree(content);
        }
        break;
    }
    case XML_TEXT_NODE:
        // Text beside elements gets its own indented line. Its outer white space is trimmed, or
        // the indentation would grow with each read and write.
        if (!isBlankText(node))
            out += indent + escapeText(fromXml(node->content)).trimmed() + u'\n';
        break;
    case XML_CDATA_SECTION_NODE:
        out += indent + u"<![CDATA[" + fromXml(node->content) + u"]]>\n";
        break;
    case XML_COMMENT_NODE:
        out += indent + u"<!--" + fromXml(node->content) + u"-->\n";
        break;
    case XML_PI_NODE:
        out += indent + u"<?" + fromXml(node->name) + u' ' + fromXml(node->content) + u"?>\n";
        break;
    // Other node kinds, such as a document type, are not written.
    default:
        break;
    }
}

} // namespace

QString XmlReadError::describe() const
{
    QString where = file;
    if (line > 0)
        where += (where.isEmpty() ? u"line "_s : u":"_s) + QString::number(line);
    return where.isEmpty() ? reason : where + u": " + reason;
}

QString withoutNonXmlCharacters(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid surrogate pair is copied as two units and the index moves past both. A lone
        // surrogate fails this test and the next one, so it is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (!c.isSurrogate() && isXmlCharacter(c.unicode())) {
            out += c;
        }
    }
    return out;
}

// XmlNode ---------------------------------------------------------------------------------------

bool XmlNode::isElement() const { return m_node && m_node->type == XML_ELEMENT_NODE; }
bool XmlNode::isComment() const { return m_node && m_node->type == XML_COMMENT_NODE; }

QString XmlNode::name() const { return isElement() ? fromXml(m_node->name) : QString(); }

QString XmlNode::text() const
{
    if (!m_node)
        return {};
    xmlChar *content = xmlNodeGetContent(m_node);
    QString result = fromXml(content);
    xmlFree(content);
    return result;
}

bool XmlNode::hasAttribute(QStringView name) const
{
    return isElement() && xmlHasProp(m_node, XmlName(name).get()) != nullptr;
}

QString XmlNode::attribute(QStringView name) const
{
    if (!isElement())
        return {};
    // An absent attribute and an empty one both give an empty string; hasAttribute tells them
    // apart.
    xmlChar *value = xmlGetProp(m_node, XmlName(name).get());
    QString result = fromXml(value);
    xmlFree(value);
    return result;
}

void XmlNode::setAttribute(QStringView name, QStringView value)
{
    // Cleaning the value before it is stored keeps the tree equal to what a later read of the
    // written file returns.
    if (isElement())
        xmlSetProp(m_node, XmlName(name).get(), XmlName(withoutNonXmlCharacters(value)).get());
}

void XmlNode::removeAttribute(QStringView name)
{
    if (!isElement())
        return;
    // xmlRemoveProp both unlinks and frees the attribute.
    if (xmlAttr *attr = xmlHasProp(m_node, XmlName(name).get()))
        xmlRemoveProp(attr);
}

QList<std::pair<QString, QString>> XmlNode::attributes() const
{
    QList<std::pair<QString, QString>> result;
    if (!isElement())
        return result;
    for (xmlAttr *attr = m_node->properties; attr; attr = attr->next) {
        xmlChar *value = xmlNodeGetContent(reinterpret_cast<xmlNode *>(attr));
        result.append({fromXml(attr->name), fromXml(value)});
        xmlFree(value);
    }
    return result;
}

XmlNode XmlNode::parent() const
{
    // The parent of the document element is the document node, which is no element, so walking
    // upwards ends there with a null handle.
    if (!m_node || !m_node->parent || m_node->parent->type != XML_ELEMENT_NODE)
        return {};
    return XmlNode(m_node->parent);
}

XmlNode XmlNode::firstChild() const { return XmlNode(m_node ? skipBlanks(m_node->children) : nullptr); }
XmlNode XmlNode::nextSibling() const { return XmlNode(m_node ? skipBlanks(m_node->next) : nullptr); }

XmlNode XmlNode::firstChildElement(QStringView name) const
{
    return XmlNode(m_node ? nextElement(m_node->children, name) : nullptr);
}

XmlNode XmlNode::nextSiblingElement(QStringView name) const
{
    return XmlNode(m_node ? nextElement(m_node->next, name) : nullptr);
}

XmlNode XmlNode::appendChildElement(QStringView name)
{
    if (!isElement())
        return {};
    return XmlNode(xmlNewChild(m_node, nullptr, XmlName(name).get(), nullptr));
}

XmlNode XmlNode::prependChildElement(QStringView name)
{
    if (!isElement())
        return {};
    // The element is created unlinked in the same document, then put before whatever child comes
    // first, be it a comment or text.
    xmlNode *element = xmlNewDocNode(m_node->doc, nullptr, XmlName(name).get(), nullptr);
    if (m_node->children)
        xmlAddPrevSibling(m_node->children, element);
    else
        xmlAddChild(m_node, element);
    return XmlNode(element);
}

void XmlNode::setName(QStringView name)
{
    if (isElement())
        xmlNodeSetName(m_node, XmlName(name).get());
}

bool XmlNode::moveToFirstChild(XmlNode node)
{
    if (!isElement() || node.isNull() || node.m_node->doc != m_node->doc)
        return false;
    // The walk starts at this element itself, so moving it into itself is refused too. Moving an
    // ancestor below its own descendant would cut the branch off in a loop.
    for (const xmlNode *ancestor = m_node; ancestor; ancestor = ancestor->parent)
        if (ancestor == node.m_node)
            return false;
    // Unlinking comes before the look at children: if the node already is the first child,
    // children then names its successor, or null when it was the only one, and the node is never
    // inserted beside itself.
    xmlUnlinkNode(node.m_node);
    if (m_node->children)
        xmlAddPrevSibling(m_node->children, node.m_node);
    else
        xmlAddChild(m_node, node.m_node);
    return true;
}

void XmlNode::remove()
{
    if (!m_node)
        return;
    // xmlFreeNode does not unlink, so without this step the parent and siblings would keep
    // pointers to freed memory. Other handles to the node or its descendants dangle after this
    // call.
    xmlUnlinkNode(m_node);
    xmlFreeNode(m_node);
    m_node = nullptr;
}

// XmlDocument -----------------------------------------------------------------------------------

void XmlDocument::Deleter::operator()(_xmlDoc *doc) const { xmlFreeDoc(doc); }

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument &&) noexcept = default;
XmlDocument &XmlDocument::operator=(XmlDocument &&) noexcept = default;

XmlDocument XmlDocument::create(QStringView rootName)
{
    XmlDocument document;
    document.m_doc.reset(xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0")));
    xmlDocSetRootElement(document.m_doc.get(),
                         xmlNewDocNode(document.m_doc.get(), nullptr, XmlName(rootName).get(), nullptr));
    return document;
}

XmlDocument XmlDocument::load(const QString &path, XmlReadError *error)
{
    QFile file(path);
    // A missing file gives a null document with the caller's error untouched, which is how callers
    // tell it from an unreadable one.
    if (!file.exists())
        return {};
    XmlReadError readError;
    XmlDocument document;
    if (!file.open(QIODevice::ReadOnly))
        readError.reason = file.errorString();
    else
        document = parse(file.readAll(), &readError);
    // Bytes that do not decode are a warning, not a read error. The line number outlives a refused
    // parse, so both messages can appear for one file.
    if (document.m_undecodableLine > 0)
        qCWarning(lcConfig).noquote() << path << "line" << document.m_undecodableLine
                                      << "holds bytes that are no GBK characters; they read as U+FFFD";
    if (readError.isError()) {
        readError.file = path;
        qCWarning(lcConfig) << "cannot read" << readError.describe();
        if (error)
            *error = readError;
    }
    return document;
}

XmlDocument XmlDocument::parse(QByteArrayView bytes, XmlReadError *error)
{
    XmlDocument document;
    // The common exit for failures: it fills the caller's record and drops the partial tree, but
    // keeps the undecodable line.
    const auto refuse = [&](int line, const QString &reason) {
        if (error)
            *error = XmlReadError{{}, line, reason};
        document.m_doc.reset();
        return std::move(document);
    };
    if (bytes.isEmpty())
        return refuse(0, u"the file is empty"_s);
    // The parser always gets UTF-8 and is told so: its own GB2312 table is the strict one and
    // it would stop at the first GBK character.
    QByteArray utf8;
    const QByteArray encoding = declaredEncoding(bytes);
    if (isChineseCodePage(encoding)) {
        qsizetype invalid = -1;
        utf8 = gbk::decode(bytes, &invalid).toUtf8();
        // Lines count from 1: with two line feeds before the first bad byte, the result is 3.
        if (invalid >= 0)
            document.m_undecodableLine = int(bytes.first(invalid).count('\n')) + 1;
    } else
        utf8 = bytes.toByteArray();
    // Blank text between elements is dropped on reading because writeNode makes its own
    // indentation. libxml2 prints nothing itself; the message is taken from lastError below.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // Converted bytes still carry their old declaration, so the parser must be told to ignore it.
    // For other declared encodings null leaves the choice to the parser.
    const char *override = (encoding.isEmpty() || isChineseCodePage(encoding) || encoding == "UTF-8") ? "UTF-8" : nullptr;

    const std::unique_ptr<xmlParserCtxt, ParserContextDeleter> parser(xmlNewParserCtxt());
    if (!parser)
        return refuse(0, u"out of memory"_s);
    EntityRefusal entities;
    // The record and the callback must be in place before the read starts, and the record must
    // outlive it.
    parser->_private = &entities;
    parser->sax->entityDecl = refuseEntityDeclaration;
    document.m_doc.reset(xmlCtxtReadMemory(parser.get(), utf8.constData(), int(utf8.size()), nullptr, override, options));
    const xmlError &last = parser->lastError;
    // Tested first, so that the reason names the declaration and not the state in which the
    // stopped parser ended.
    if (entities.declared)
        return refuse(entities.line, u"a document type with entity declarations is not accepted"_s);
    if (!document.m_doc || !parser->wellFormed)
        return refuse(last.line, last.message ? QString::fromUtf8(last.message).trimmed() : u"not well-formed XML"_s);
    if (!xmlDocGetRootElement(document.m_doc.get()))
        return refuse(0, u"no document element"_s);
    return document;
}

XmlNode XmlDocument::documentElement() const
{
    return XmlNode(m_doc ? xmlDocGetRootElement(m_doc.get()) : nullptr);
}

QByteArray XmlDocument::toBytes() const
{
    if (!m_doc)
        return {};
    QString text;
    // Starts from the document's own children, so comments beside the document element are written
    // too.
    for (const xmlNode *node = m_doc->children; node; node = node->next)
        writeNode(text, node, 0);
    // The declaration says GB2312 whatever the source was encoded in. Encoding comes after
    // escaping; the other way round, the ampersands of the new character references would be
    // escaped as text.
    return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n" + gbk::encodeGb2312WithCharRefs(text);
}

bool XmlDocument::save(const QString &path) const
{
    if (!m_doc)
        return false;
    QString error;
    if (!writeFileAtomically(path, toBytes(), &error)) {
        qCWarning(lcConfig).noquote() << "not written:" << error;
        return false;
    }
    return true;
}

void initialiseXmlLibrary() { xmlInitParser(); }

} // namespace tarvic
