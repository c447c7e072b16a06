#pragma once

#include "pictureinfo.h"
#include "zipparts.h"

#include <QString>

#include <memory>

struct _xmlDoc;
struct _xmlNode;

namespace tarvic::docmaker {

// A word-processing document (Office Open XML) being extended at its end: the parts of the
// package it was made from (a template or an existing document, whatever the file is called)
// stay as they were, the new paragraphs go before the body's closing section properties.
class WordPackage {
public:
    WordPackage();
    ~WordPackage();
    WordPackage(WordPackage &&) noexcept;
    WordPackage &operator=(WordPackage &&) noexcept;

    // A plain A4 document with the station's own styles.
    static WordPackage blank();
    // Reads a .docx or .dotx (a template becomes a document). False with the reason when the
    // file is no Office Open XML word-processing package.
    bool load(const QString &path, QString *error);

    void addHeading(const QString &text);
    // A line of small grey text (source, times).
    void addNote(const QString &text);
    void addSummary(const QString &text);
    void addParagraph(const QString &text);
    // Embeds the picture scaled to the width between the page margins (never enlarged).
    void addPicture(const QByteArray &bytes, const PictureInfo &info);

    // The text of every paragraph of the body, in order (for checks and logs).
    QStringList paragraphTexts() const;
    int pictureCount() const { return m_pictures; }

    // Writes the package to a file beside `path` and renames it over `path` only when it is
    // complete, so an existing file is either kept whole (a full disk included) or replaced
    // whole, with its mode and owner.
    bool save(const QString &path, QString *error);

private:
    struct Xml;
    bool loadParts(PackageParts parts, QString *error);
    void appendFragment(const QByteArray &xml);
    QString addRelationship(const QString &type, const QString &target);

    PackageParts m_parts;
    std::unique_ptr<Xml> m_xml;
    int m_pictures = 0;
    int m_nextDrawingId = 1;
};

// Removes what earlier runs that were ended midway left beside the document (its temporary
// files named <name>.XXXXXX.part, and <name>.XXXXXX.part.XXXXXX of older programs).
void removeLeftoverParts(const QString &document);

} // namespace tarvic::docmaker
