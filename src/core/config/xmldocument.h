#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <utility>

struct _xmlDoc;
struct _xmlNode;

namespace tarvic {

// Why a file that exists could not be read. An unreadable file is never taken for an empty one:
// a writer that did so would replace the operator's file with nothing.
struct XmlReadError {
    QString file; // empty when the text did not come from a file
    int line = 0; // 0 when no line is to blame
    QString reason;

    bool isError() const { return !reason.isEmpty(); }
    // "file:line: reason", the parts that are known.
    QString describe() const;
};

// The text without the characters XML 1.0 cannot carry (control characters but tab, line feed
// and carriage return, U+FFFE, U+FFFF and unpaired surrogates); no reader accepts them, not even
// written as character references.
QString withoutNonXmlCharacters(QStringView text);

// A light handle on one node of an XmlDocument. It does not own the node and is valid as long
// as the document and the node live. Every operation on a null handle is harmless: reads give
// empty results and writes do nothing, which is how the settings files treat missing elements.
class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(_xmlNode *node) : m_node(node) {}

    bool isNull() const { return m_node == nullptr; }
    bool isElement() const;
    bool isComment() const;

    QString name() const; // element name; empty for other kinds of node
    QString text() const; // text content of the node and its descendants

    bool hasAttribute(QStringView name) const;
    QString attribute(QStringView name) const;
    void setAttribute(QStringView name, QStringView value);
    void removeAttribute(QStringView name);
    QList<std::pair<QString, QString>> attributes() const;

    XmlNode parent() const;
    // Children and siblings in document order; white-space-only text between elements is skipped.
    XmlNode firstChild() const;
    XmlNode nextSibling() const;
    // Element children and siblings, optionally only those of one name.
    XmlNode firstChildElement(QStringView name = {}) const;
    XmlNode nextSiblingElement(QStringView name = {}) const;

    XmlNode appendChildElement(QStringView name);
    XmlNode prependChildElement(QStringView name);
    // Renames an element; other kinds of node are left alone.
    void setName(QStringView name);
    // Moves `node` (of the same document) with everything it contains to be this element's
    // first child. False when either handle is null or `node` is this element or one of its
    // ancestors.
    bool moveToFirstChild(XmlNode node);
    // Unlinks the node with everything it contains and frees it; the handle becomes null.
    void remove();

    _xmlNode *raw() const { return m_node; }
    friend bool operator==(const XmlNode &a, const XmlNode &b) { return a.m_node == b.m_node; }

private:
    _xmlNode *m_node = nullptr;
};

// An XML document of the station's configuration files, on libxml2.
// Files declared "GB2312" (or GBK, GB18030) are read as GB18030, which is what the Chinese
// platforms do; they are written back in strict GB2312 with character references for every
// other character, so that any reader gets every character back.
class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(XmlDocument &&) noexcept;
    XmlDocument &operator=(XmlDocument &&) noexcept;

    // A new document holding only its document element.
    static XmlDocument create(QStringView rootName);
    // Parses a file; isNull() when it is missing or cannot be read. For a file that exists but
    // cannot be read (not well-formed, empty, a document type with entity declarations), `error`
    // gets the reason; for a missing file it stays empty.
    static XmlDocument load(const QString &path, XmlReadError *error = nullptr);
    static XmlDocument parse(QByteArrayView bytes, XmlReadError *error = nullptr);

    bool isNull() const { return !m_doc; }
    // The line of the first byte of a Chinese-declared file that is no GBK/GB18030 character
    // (it reads as U+FFFD); 0 when every byte was read exactly. A value holding such a byte is
    // not what the file says, and must not be written back as if it were.
    int undecodableLine() const { return m_undecodableLine; }
    XmlNode documentElement() const;

    // The whole document as it is written to disk.
    QByteArray toBytes() const;
    // Writes to a temporary file beside the target and renames it over the target only when it is
    // whole, so that neither a crash nor a full disk leaves half a file. False (logged with the
    // system's reason) when the document is null or the write failed.
    [[nodiscard]] bool save(const QString &path) const;

private:
    struct Deleter {
        void operator()(_xmlDoc *doc) const;
    };
    std::unique_ptr<_xmlDoc, Deleter> m_doc;
    int m_undecodableLine = 0;
};

// Makes sure libxml2 is initialised; call once on the main thread before any worker starts.
void initialiseXmlLibrary();

} // namespace tarvic
