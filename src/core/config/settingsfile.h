#pragma once

#include "xmldocument.h"

#include <QString>

namespace tarvic {

// One configuration file opened for reading or for read-change-write.
//
// The station's settings sit in attributes of named elements under the document element, and
// elements are looked up forward in document order: each lookup starts after the element found
// last, so an element that stands before it is not found. A missing file, element or attribute
// reads as the empty text, and values set on a missing element are simply not stored: the
// program never creates the structure of these files, they are delivered with it.
class SettingsFile {
public:
    // Loads the file now. rootName is the expected document element ("config" for every file but
    // the mail helper's mirror); a file with another document element reads as empty.
    explicit SettingsFile(const QString &path, QStringView rootName = u"config");

    bool isLoaded() const { return !m_root.isNull(); }
    // Why a file that exists could not be read; such a file reads as empty but is never saved.
    const XmlReadError &readError() const { return m_readError; }
    const QString &path() const { return m_path; }
    XmlDocument &document() { return m_document; }
    XmlNode root() const { return m_root; }
    // See XmlDocument::undecodableLine.
    int undecodableLine() const { return m_document.undecodableLine(); }

    // The next element of that name among the document element's children, searching from the
    // element after the one found last. Null when there is none; later lookups then search from
    // the same place as before.
    XmlNode next(QStringView elementName);

    // Writes the document back to its path, atomically. False when the file was never loaded or
    // could not be written.
    [[nodiscard]] bool save() const;

private:
    QString m_path;
    XmlReadError m_readError;
    XmlDocument m_document;
    XmlNode m_root;
    XmlNode m_lastFound;
};

} // namespace tarvic
