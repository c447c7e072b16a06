/*
 * Turns a Word package, held as a map from part names to bytes, into a few live libxml2 trees,
 * appends paragraphs and pictures at the end of the body, and writes everything back as one zip.
 * Loading follows the relationships from the package root to the parts it edits and binds the
 * namespace prefixes that the add functions rely on. Those functions build XML text and pass it
 * through one parsing step. Picture bytes go straight into the map, while the edited trees replace
 * their parts only on saving. A package must have loaded before anything is added or saved.
 */
#include "wordpackage.h"

#include "docmakerlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/tree.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::docmaker {

namespace {

constexpr char kWordNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kDrawingNs[] = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr char kPackageRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char kContentTypesNs[] = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr char kOfficeDocumentRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr char kStylesRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr char kImageRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr char kDocumentType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr char kTemplateType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
// An inch is 914400 EMU and 1440 twips, and 914400 / 1440 = 635.
constexpr qint64 kEmuPerTwip = 635;
constexpr qint64 kEmuPerPixel = 9525; // at 96 pixels an inch
// 11906 - 1800 - 1800 twips, the same page as in kBlankDocument.
constexpr qint64 kDefaultTextWidthTwips = 8306; // A4 less the usual 3.17 cm margins

const xmlChar *x(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

// Freeing the document frees its nodes too, so a raw xmlNode pointer is valid only while its
// XmlDocPtr lives.
struct XmlDocDeleter {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// Null when the bytes are empty or malformed, so a part absent from the map, whose value is empty,
// and a broken one are caught by the same test. NONET keeps the parser off the network; HUGE lifts
// libxml2's built-in size limits for long documents.
XmlDocPtr parseXml(const QByteArray &bytes)
{
    return XmlDocPtr(xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_HUGE));
}

// The buffer is allocated by libxml2, so it is copied and then released with xmlFree.
QByteArray serialise(xmlDoc *doc)
{
    xmlChar *buffer = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &buffer, &size, "UTF-8");
    QByteArray bytes(reinterpret_cast<const char *>(buffer), size);
    xmlFree(buffer);
    return bytes;
}

// An absent attribute reads as an empty string. Attributes of WordprocessingML carry its namespace
// (w:val) and need ns; those of relationships and content types are unqualified and are read
// without it.
QString attr(xmlNode *node, const char *name, const char *ns = nullptr)
{
    xmlChar *value = ns ? xmlGetNsProp(node, x(name), x(ns)) : xmlGetProp(node, x(name));
    const QString text = value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
    xmlFree(value);
    return text;
}

// Compares the namespace's URI, not its prefix, so a file may use any prefix for it. A null node
// is simply no match.
bool isElement(xmlNode *node, const char *name, const char *ns)
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, x(name)) && node->ns
        && xmlStrEqual(node->ns->href, x(ns));
}

// The first match among direct children; a null parent gives null, so lookups can be chained
// without a test between them.
xmlNode *child(xmlNode *parent, const char *name, const char *ns)
{
    for (xmlNode *n = parent ? parent->children : nullptr; n; n = n->next) {
        if (isElement(n, name, ns))
            return n;
    }
    return nullptr;
}

// The folder of a part ("word/" for "word/document.xml") and its relationships part.
QString partFolder(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// "word/document.xml" gives "word/_rels/document.xml.rels".
QString relationshipsPart(const QString &part)
{
    return partFolder(part) + u"_rels/" + part.mid(partFolder(part).size()) + u".rels";
}

// The map's names have no leading slash. A target with one counts from the package root; any other
// counts from the source part's folder: from "word/document.xml", "styles.xml" gives
// "word/styles.xml" and "../media/a.png" gives "media/a.png".
QString resolveTarget(const QString &sourcePart, const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QDir::cleanPath(partFolder(sourcePart) + target);
}

// Text as a run's content: escaped, and without the control characters XML cannot carry.
QByteArray escaped(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    // A control character becomes a space instead of vanishing, so words on either side of a line
    // break stay apart.
    for (const QChar c : text)
        clean.append(c.unicode() < 0x20 && c != u'\t' ? QChar(u' ') : c);
    // Double quotes are escaped as well, which makes the result fit for a quoted attribute value
    // too.
    return clean.toHtmlEscaped().toUtf8();
}

// Only the text is escaped; properties goes in as it is and must be well-formed w: elements.
// Without xml:space="preserve", Word drops spaces at the ends of the text.
QByteArray run(const QString &text, const QByteArray &properties = {})
{
    QByteArray xml = "<w:r>";
    if (!properties.isEmpty())
        xml += "<w:rPr>" + properties + "</w:rPr>";
    return xml + "<w:t xml:space=\"preserve\">" + escaped(text) + "</w:t></w:r>";
}

const char kBlankContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>";
const char kBlankPackageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
    "</Relationships>";
const char kBlankDocumentRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";
// The part names used by these constants, their relationships and the map in blank() have to
// agree. The root declares w, r and wp, the prefixes loadParts() checks for.
const char kBlankDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
    "<w:body><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>"
    "</w:sectPr></w:body></w:document>";
// Has no heading style, so loadParts() adds kHeadingStyle to it. Sizes are in half-points: 24 is
// 12 pt.
const char kBlankStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"SimSun\"/>"
    "<w:sz w:val=\"24\"/><w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"120\" w:line=\"360\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
    "</w:styles>";
// %1 takes the style's id. The element declares w itself because it is parsed alone before being
// copied into a styles part.
const char kHeadingStyle[] =
    "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" w:styleId=\"%1\">"
    "<w:name w:val=\"heading 1\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
    "<w:pPr><w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"
    "<w:rPr><w:rFonts w:eastAsia=\"SimHei\"/><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>";

} // namespace

// The parsed side of a loaded package. body and sectionProperties point into document, which owns
// them; new content goes in front of sectionProperties.
struct WordPackage::Xml {
    QString mainPart;
    QString stylesPart;
    XmlDocPtr document;
    XmlDocPtr contentTypes;
    XmlDocPtr relationships; // of the main part
    XmlDocPtr styles;
    xmlNode *body = nullptr;
    xmlNode *sectionProperties = nullptr; // the body's last child, where present
    // Empty when the package has no readable styles part; addHeading() then formats the heading
    // directly.
    QString headingStyle;
    qint64 textWidthEmu = kDefaultTextWidthTwips * kEmuPerTwip;
};

// Defaulted here, after Xml is complete, because destroying or moving the pointer that owns it
// needs the full type.
WordPackage::WordPackage() = default;
WordPackage::~WordPackage() = default;
WordPackage::WordPackage(WordPackage &&) noexcept = default;
WordPackage &WordPackage::operator=(WordPackage &&) noexcept = default;

// Takes the same way in as a file, so the built-in parts get the heading style and pass the same
// checks. A failure there can only come from the constants above and ends the program.
WordPackage WordPackage::blank()
{
    WordPackage package;
    PackageParts parts{{u"[Content_Types].xml"_s, kBlankContentTypes},
                       {u"_rels/.rels"_s, kBlankPackageRels},
                       {u"word/_rels/document.xml.rels"_s, kBlankDocumentRels},
                       {u"word/document.xml"_s, kBlankDocument},
                       {u"word/styles.xml"_s, kBlankStyles}};
    QString error;
    if (!package.loadParts(std::move(parts), &error))
        qFatal("the blank document does not load: %s", qPrintable(error));
    return package;
}

// The kind of file is settled before unpacking, so the operator reads a specific reason (binary
// Word, not a package, no such file) instead of an unpacking error.
bool WordPackage::load(const QString &path, QString *error)
{
    if (looksLikeBinaryWord(path)) {
        *error = u"这是二进制 Word 文件（.doc/.dot），不是 Office Open XML 文档"_s;
        return false;
    }
    if (!looksLikeZip(path)) {
        *error = QFileInfo::exists(path) ? u"不是 Office Open XML 文档"_s : u"文件不存在"_s;
        return false;
    }
    PackageParts parts;
    if (!readZipParts(path, &parts, error))
        return false;
    return loadParts(std::move(parts), error);
}

// Works on a local Xml and hands it to the members only at the end, so a refused package leaves
// the trees and parts already held as they were.
bool WordPackage::loadParts(PackageParts parts, QString *error)
{
    auto xml = std::make_unique<Xml>();
    const XmlDocPtr packageRels = parseXml(parts.value(u"_rels/.rels"_s));
    xml->contentTypes = parseXml(parts.value(u"[Content_Types].xml"_s));
    if (!packageRels || !xml->contentTypes) {
        *error = u"不是 Office Open XML 文档（缺少包关系或内容类型）"_s;
        return false;
    }
    // Without an officeDocument relationship mainPart stays empty, the lookup below yields no
    // bytes, and the package is refused for having no body.
    for (xmlNode *n = xmlDocGetRootElement(packageRels.get())->children; n; n = n->next) {
        if (isElement(n, "Relationship", kPackageRelNs) && attr(n, "Type") == QLatin1String(kOfficeDocumentRel))
            xml->mainPart = resolveTarget(QString(), attr(n, "Target"));
    }
    xml->document = parseXml(parts.value(xml->mainPart));
    xmlNode *root = xml->document ? xmlDocGetRootElement(xml->document.get()) : nullptr;
    if (!isElement(root, "document", kWordNs) || !(xml->body = child(root, "body", kWordNs))) {
        *error = u"不是 Word 文档（没有正文部分）"_s;
        return false;
    }
    // Fragments use w, r and wp without declaring them, so each must mean the expected namespace
    // at the root. An unbound prefix is declared here; one bound to another URI would give the
    // fragments a different meaning, so the document is refused.
    for (const auto &[prefix, uri] : {std::pair{"w", kWordNs}, {"r", kRelNs}, {"wp", kDrawingNs}}) {
        xmlNs *bound = xmlSearchNs(xml->document.get(), root, x(prefix));
        if (!bound)
            xmlNewNs(root, x(uri), x(prefix));
        else if (!xmlStrEqual(bound->href, x(uri))) {
            *error = u"文档的命名空间前缀与常规不同，无法安全写入"_s;
            return false;
        }
    }
    // Whitespace and comments after the last element are skipped, or they would hide the section
    // properties.
    xmlNode *last = xmlGetLastChild(xml->body);
    while (last && last->type != XML_ELEMENT_NODE)
        last = last->prev;
    if (isElement(last, "sectPr", kWordNs)) {
        xml->sectionProperties = last;
        xmlNode *size = child(last, "pgSz", kWordNs);
        xmlNode *margins = child(last, "pgMar", kWordNs);
        bool okWidth = false, okLeft = false, okRight = false;
        const qint64 width = size ? attr(size, "w", kWordNs).toLongLong(&okWidth) : 0;
        const qint64 left = margins ? attr(margins, "left", kWordNs).toLongLong(&okLeft) : 0;
        const qint64 right = margins ? attr(margins, "right", kWordNs).toLongLong(&okRight) : 0;
        // Margins that are missing or unreadable, or that leave 1000 twips or less, keep the
        // default width. For A4 with 1800 on each side: 8306 twips * 635 = 5274310 EMU.
        if (okWidth && okLeft && okRight && width - left - right > 1000)
            xml->textWidthEmu = (width - left - right) * kEmuPerTwip;
    }

    // A template's main part becomes a document's.
    const QString mainPartName = u'/' + xml->mainPart;
    // Content types write part names with a leading slash, hence mainPartName. Overrides of any
    // other type are left alone.
    for (xmlNode *n = xmlDocGetRootElement(xml->contentTypes.get())->children; n; n = n->next) {
        if (isElement(n, "Override", kContentTypesNs) && attr(n, "PartName") == mainPartName
            && attr(n, "ContentType") == QLatin1String(kTemplateType))
            xmlSetProp(n, x("ContentType"), x(kDocumentType));
    }

    const QString relsPart = relationshipsPart(xml->mainPart);
    // A document may have no relationships part at all and then starts with an empty one; only a
    // part that is there but malformed is refused.
    xml->relationships = parseXml(parts.value(relsPart,
                                              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>"));
    if (!xml->relationships) {
        *error = u"文档关系部分无法读取"_s;
        return false;
    }
    // A relationship with a TargetMode is passed over, since an External one names nothing inside
    // the package.
    for (xmlNode *n = xmlDocGetRootElement(xml->relationships.get())->children; n; n = n->next) {
        if (isElement(n, "Relationship", kPackageRelNs) && attr(n, "Type") == QLatin1String(kStylesRel)
            && attr(n, "TargetMode").isEmpty())
            xml->stylesPart = resolveTarget(xml->mainPart, attr(n, "Target"));
    }
    xml->styles = xml->stylesPart.isEmpty() ? nullptr : parseXml(parts.value(xml->stylesPart));
    if (xmlNode *stylesRoot = xml->styles ? xmlDocGetRootElement(xml->styles.get()) : nullptr) {
        QStringList ids;
        // The style is found by its name, because ids vary between documents: localised templates
        // may call heading 1 simply "1". All ids are gathered as well, for choosing a free one
        // below.
        for (xmlNode *style = stylesRoot->children; style; style = style->next) {
            if (!isElement(style, "style", kWordNs))
                continue;
            ids.append(attr(style, "styleId", kWordNs));
            xmlNode *name = child(style, "name", kWordNs);
            if (name && attr(name, "val", kWordNs).compare(u"heading 1"_s, Qt::CaseInsensitive) == 0
                && attr(style, "type", kWordNs) == u"paragraph")
                xml->headingStyle = ids.last();
        }
        if (xml->headingStyle.isEmpty()) {
            // With Heading1 already taken by another style the new id is Heading1x, then
            // Heading1xx.
            QString id = u"Heading1"_s;
            while (ids.contains(id))
                id += u'x';
            // The parsed style dies with its own document at the end of this block, so a deep copy
            // made for the styles tree is attached, and its namespaces are then tied to
            // declarations in that tree.
            const XmlDocPtr style = parseXml(QString::fromLatin1(kHeadingStyle).arg(id).toUtf8());
            xmlNode *copy = xmlDocCopyNode(xmlDocGetRootElement(style.get()), xml->styles.get(), 1);
            xmlAddChild(stylesRoot, copy);
            xmlReconciliateNs(xml->styles.get(), copy);
            xml->headingStyle = id;
        }
    }

    // Drawing ids are unique within a document; new ones start above those there.
    static const QRegularExpression drawingIds(u"docPr[^>]*\\sid=\"(\\d+)\""_s);
    // Searching the text finds drawings at any depth and under any prefix. With ids 3 and 7
    // present, the next one is at least 8.
    const QString documentText = QString::fromUtf8(parts.value(xml->mainPart));
    for (auto it = drawingIds.globalMatch(documentText); it.hasNext();)
        m_nextDrawingId = std::max(m_nextDrawingId, it.next().captured(1).toInt() + 1);

    m_parts = std::move(parts);
    m_xml = std::move(xml);
    return true;
}

// Parses the fragment as if it stood inside the body, where the root's prefixes are in scope, then
// moves the resulting nodes into place one by one. A fragment that does not parse ends the
// program, so callers must escape their text.
void WordPackage::appendFragment(const QByteArray &fragment)
{
    xmlNode *nodes = nullptr;
    if (xmlParseInNodeContext(m_xml->body, fragment.constData(), int(fragment.size()), XML_PARSE_NONET, &nodes)
        != XML_ERR_OK) {
        xmlFreeNodeList(nodes);
        qFatal("a paragraph of the document does not parse: %s", fragment.constData());
    }
    while (nodes) {
        // Unlinking clears the node's next pointer, so it is read first.
        xmlNode *next = nodes->next;
        xmlUnlinkNode(nodes);
        // Word expects sectPr to stay last in the body. Inserting each node just before it also
        // keeps the nodes in their order.
        if (m_xml->sectionProperties)
            xmlAddPrevSibling(m_xml->sectionProperties, nodes);
        else
            xmlAddChild(m_xml->body, nodes);
        nodes = next;
    }
}

// Uses the document's own heading style where there is one; otherwise the paragraph is made bold
// at 16 pt (32 half-points) and kept with the next one, but has no outline level.
void WordPackage::addHeading(const QString &text)
{
    if (m_xml->headingStyle.isEmpty())
        appendFragment("<w:p><w:pPr><w:keepNext/></w:pPr>" + run(text, "<w:b/><w:sz w:val=\"32\"/>") + "</w:p>");
    else
        appendFragment("<w:p><w:pPr><w:pStyle w:val=\"" + escaped(m_xml->headingStyle) + "\"/></w:pPr>" + run(text)
                       + "</w:p>");
}

void WordPackage::addNote(const QString &text)
{
    appendFragment("<w:p>" + run(text, "<w:color w:val=\"666666\"/><w:sz w:val=\"18\"/>") + "</w:p>");
}

// Two runs, so that only the label is bold.
void WordPackage::addSummary(const QString &text)
{
    appendFragment("<w:p><w:pPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F2F2F2\"/></w:pPr>"
                   + run(u"摘要："_s, "<w:b/>") + run(text) + "</w:p>");
}

void WordPackage::addParagraph(const QString &text)
{
    // firstLineChars counts hundredths of a character: 200 is two characters. firstLine gives the
    // same in twips at 12 pt: 2 * 240 = 480.
    appendFragment("<w:p><w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/></w:pPr>" + run(text) + "</w:p>");
}

// Adds a relationship of the main part and returns its id. The target is relative to the main
// part's folder.
QString WordPackage::addRelationship(const QString &type, const QString &target)
{
    xmlNode *root = xmlDocGetRootElement(m_xml->relationships.get());
    QStringList ids;
    for (xmlNode *n = root->children; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE)
            ids.append(attr(n, "Id"));
    }
    // Counting gives a likely free number, and the loop steps past those in use: with rId1, rId2
    // and rId4 it starts at 4 and settles on rId5.
    int number = ids.size() + 1;
    while (ids.contains(u"rId"_s + QString::number(number)))
        ++number;
    const QString id = u"rId"_s + QString::number(number);
    // Passing the root's namespace keeps the new element in the relationships namespace, which
    // readers match on.
    xmlNode *relationship = xmlNewChild(root, root->ns, x("Relationship"), nullptr);
    xmlSetProp(relationship, x("Id"), x(id.toUtf8().constData()));
    xmlSetProp(relationship, x("Type"), x(type.toUtf8().constData()));
    xmlSetProp(relationship, x("Target"), x(target.toUtf8().constData()));
    return id;
}

// A picture needs four entries that agree: the bytes as a part, a content type for its extension,
// a relationship to the part, and a drawing that names the relationship's id. info should satisfy
// isValid(), as its extension names the part and its size sets the extent.
void WordPackage::addPicture(const QByteArray &bytes, const PictureInfo &info)
{
    const QString folder = partFolder(m_xml->mainPart);
    // Pictures from an earlier run may already hold these names: with tarvic1.png and tarvic2.png
    // in the document, the first new PNG becomes tarvic3.png.
    int number = m_pictures + 1;
    QString name;
    do {
        name = u"media/tarvic"_s + QString::number(number++) + u'.' + info.extension;
    } while (m_parts.contains(folder + name));
    m_parts.insert(folder + name, bytes);

    xmlNode *types = xmlDocGetRootElement(m_xml->contentTypes.get());
    bool known = false;
    for (xmlNode *n = types->children; n; n = n->next) {
        if (isElement(n, "Default", kContentTypesNs)
            && attr(n, "Extension").compare(info.extension, Qt::CaseInsensitive) == 0)
            known = true;
    }
    // An extension may have only one Default entry, so a second picture of the same kind adds
    // none.
    if (!known) {
        xmlNode *entry = xmlNewChild(types, types->ns, x("Default"), nullptr);
        xmlSetProp(entry, x("Extension"), x(info.extension.toUtf8().constData()));
        xmlSetProp(entry, x("ContentType"), x(info.contentType.toUtf8().constData()));
    }
    const QString id = addRelationship(QString::fromLatin1(kImageRel), name);

    qint64 cx = qint64(info.width) * kEmuPerPixel;
    qint64 cy = qint64(info.height) * kEmuPerPixel;
    // Wide pictures shrink to the text width and small ones are not enlarged. 1000 x 500 pixels is
    // 9525000 x 4762500 EMU; at a width of 5274310 the height becomes 2637155. cy is computed
    // first because it needs the old cx.
    if (cx > m_xml->textWidthEmu) {
        cy = cy * m_xml->textWidthEmu / cx;
        cx = m_xml->textWidthEmu;
    }
    const QByteArray extent = "cx=\"" + QByteArray::number(cx) + "\" cy=\"" + QByteArray::number(cy) + "\"";
    const QByteArray drawingId = QByteArray::number(m_nextDrawingId++);
    // The prefixes a and pic are declared within the fragment, since loading ensures only w, r and
    // wp. The same extent goes on the inline frame and on the picture, and name.mid(6) drops
    // "media/".
    appendFragment(
        "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:drawing>"
        "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent " + extent + "/>"
        "<wp:docPr id=\"" + drawingId + "\" name=\"Picture " + drawingId + "\"/>"
        "<wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
        "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
        "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"" + escaped(name.mid(6)) + "\"/><pic:cNvPicPr/></pic:nvPicPr>"
        "<pic:blipFill><a:blip r:embed=\"" + id.toUtf8() + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
        "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext " + extent + "/></a:xfrm>"
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
        "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>");
    ++m_pictures;
}

// Covers only paragraphs directly in the body, so text inside tables is left out. An empty
// paragraph gives an empty string, which keeps positions in step with the document.
QStringList WordPackage::paragraphTexts() const
{
    QStringList texts;
    for (xmlNode *n = m_xml->body->children; n; n = n->next) {
        if (!isElement(n, "p", kWordNs))
            continue;
        xmlChar *content = xmlNodeGetContent(n);
        texts.append(QString::fromUtf8(reinterpret_cast<const char *>(content)));
        xmlFree(content);
    }
    return texts;
}

bool WordPackage::save(const QString &path, QString *error)
{
    // The trees are laid over a copy of the map, so the package can be extended and saved again.
    // Parts that were not parsed, and a styles part that could not be, go out with their original
    // bytes.
    PackageParts parts = m_parts;
    parts.insert(m_xml->mainPart, serialise(m_xml->document.get()));
    parts.insert(u"[Content_Types].xml"_s, serialise(m_xml->contentTypes.get()));
    parts.insert(relationshipsPart(m_xml->mainPart), serialise(m_xml->relationships.get()));
    if (m_xml->styles)
        parts.insert(m_xml->stylesPart, serialise(m_xml->styles.get()));

    // The new package is complete on disk before it takes the name, and the document keeps its
    // mode and owner: a shared document must stay as shared as it was.
    return writeZipParts(path, parts, error);
}

void removeLeftoverParts(const QString &document)
{
    const QFileInfo info(document);
    // <name>.XXXXXX.part of a run ended midway, and the container library's own temporary file
    // (<name>.XXXXXX.part.XXXXXX) of the programs before.
    const QRegularExpression leftover(u"^"_s + QRegularExpression::escape(info.fileName())
                                      + uR"(\.[A-Za-z0-9]{6}\.part(\.[A-Za-z0-9]{6})?$)"_s);
    const QDir folder = info.absoluteDir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!leftover.match(name).hasMatch())
            continue;
        if (QFile::remove(folder.filePath(name)))
            qCInfo(lcDocmaker) << "removed the leftover of an earlier run:" << folder.filePath(name);
        else
            qCWarning(lcDocmaker) << "cannot remove the leftover of an earlier run:" << folder.filePath(name);
    }
}

} // namespace tarvic::docmaker
