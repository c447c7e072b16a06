#include "xmldocument.h"

#include "configlog.h"

#include "gbk.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <libxml/parser.h>
#include <libxml/tree.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

QString fromXml(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

struct XmlName {
    explicit XmlName(QStringView text) : utf8(text.toUtf8()) {}
    const xmlChar *get() const { return reinterpret_cast<const xmlChar *>(utf8.constData()); }
    QByteArray utf8;
};

bool isBlankText(const xmlNode *node)
{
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
    const QString head = QString::fromLatin1(bytes.first(qMin<qsizetype>(bytes.size(), 200)));
    const QRegularExpressionMatch match = declaration.match(head);
    return match.hasMatch() ? match.captured(1).toLatin1().toUpper() : QByteArray();
}

bool isChineseCodePage(const QByteArray &encoding)
{
    return encoding == "GB2312" || encoding == "GBK" || encoding == "GB18030" || encoding == "CP936"
        || encoding == "EUC-CN";
}

// Serialisation -------------------------------------------------------------------------------

QString escapeAttribute(QStringView value)
{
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

QString escapeText(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '&': out += u"&amp;"; break;
        case '<': out += u"&lt;"; break;
        case '>': out += u"&gt;"; break;
        case '\r': out += u"&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

bool hasElementChildren(const xmlNode *node)
{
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
            xmlChar *content = xmlNodeGetContent(node);
            out += u'>' + escapeText(fromXml(content)) + u"</" + fromXml(node->name) + u">\n";
            xmlFree(content);
        }
        break;
    }
    case XML_TEXT_NODE:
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
    default:
        break;
    }
}

} // namespace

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
    xmlChar *value = xmlGetProp(m_node, XmlName(name).get());
    QString result = fromXml(value);
    xmlFree(value);
    return result;
}

void XmlNode::setAttribute(QStringView name, QStringView value)
{
    if (isElement())
        xmlSetProp(m_node, XmlName(name).get(), XmlName(value).get());
}

void XmlNode::removeAttribute(QStringView name)
{
    if (!isElement())
        return;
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
    for (const xmlNode *ancestor = m_node; ancestor; ancestor = ancestor->parent)
        if (ancestor == node.m_node)
            return false;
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

XmlDocument XmlDocument::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

XmlDocument XmlDocument::parse(QByteArrayView bytes)
{
    XmlDocument document;
    if (bytes.isEmpty())
        return document;
    // The parser always gets UTF-8 and is told so: its own GB2312 table is the strict one and
    // it would stop at the first GBK character.
    QByteArray utf8;
    const QByteArray encoding = declaredEncoding(bytes);
    if (isChineseCodePage(encoding))
        utf8 = gbk::decode(bytes).toUtf8();
    else
        utf8 = bytes.toByteArray();
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const char *override = (encoding.isEmpty() || isChineseCodePage(encoding) || encoding == "UTF-8") ? "UTF-8" : nullptr;
    document.m_doc.reset(xmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, override, options));
    if (document.m_doc && !xmlDocGetRootElement(document.m_doc.get()))
        document.m_doc.reset();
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
    for (const xmlNode *node = m_doc->children; node; node = node->next)
        writeNode(text, node, 0);
    return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n" + gbk::encodeGb2312WithCharRefs(text);
}

bool XmlDocument::save(const QString &path) const
{
    if (!m_doc)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcConfig) << "not written:" << path << file.errorString();
        return false;
    }
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size()) {
        qCWarning(lcConfig) << "not written:" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcConfig) << "not written:" << path << file.errorString();
        return false;
    }
    return true;
}

void initialiseXmlLibrary() { xmlInitParser(); }

} // namespace tarvic
