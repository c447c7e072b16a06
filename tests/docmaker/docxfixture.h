/*
 * Builds inputs for document tests and reads finished documents back. makePng assembles a picture
 * from pngChunk blocks, and letterTemplate returns package parts that the caller still has to
 * write to a zip file. In the other direction, readDocument unpacks a file into a ReadDocument and
 * walks its main part once, collecting text, styles and picture widths in document order. No state
 * is kept between calls.
 */
#pragma once

// Test pictures and a reader of produced documents that shares nothing with the writer but the
// container: paragraphs are read with Qt's own XML reader.

#include "docmaker/zipparts.h"

#include <QByteArray>
#include <QStringList>
#include <QXmlStreamReader>
#include <QtEndian>

namespace tarvic::testing {

using namespace Qt::Literals::StringLiterals;

// Lays out one chunk as length, type, data and checksum. The length counts only the data, while
// the checksum covers type and data, so the empty IEND chunk has length 0 and still a checksum
// over its four type bytes.
inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    auto crc32 = [](const QByteArray &bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            // crc & 1 is 0 or 1, so subtracting it from 0 gives a mask of all zeros or all ones:
            // the polynomial is applied only when the bit shifted out was set.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    QByteArray chunk(4, Qt::Uninitialized);
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, Qt::Uninitialized);
    qToBigEndian(crc32(type + data), crc.data());
    return chunk + crc;
}

// A real grey PNG of that size.
inline QByteArray makePng(int width, int height, quint8 grey = 0x80)
{
    // Bytes 10 to 12 keep the zero fill, which stands for the standard compression and filter
    // methods and no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 0; // greyscale
    QByteArray rows;
    // Each row needs a filter byte, 0 for unfiltered, before its one-byte pixels: a 30 by 20
    // picture gives 20 rows of 31 bytes, 620 in all.
    for (int y = 0; y < height; ++y)
        rows += '\0' + QByteArray(width, char(grey));
    // qCompress puts a four-byte length before the zlib stream, and IDAT must hold the stream
    // alone.
    const QByteArray zlib = qCompress(rows).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib)
        + pngChunk("IEND", {});
}

// A template as Word saves one: a template main part, a header, a localised heading style
// (Chinese Word calls it "1") and a style of its own; a US letter page with 1-inch margins.
inline docmaker::PackageParts letterTemplate()
{
    // The heading style has the id "1" and only its name says "heading 1", so a writer that
    // assumes an id such as Heading1 finds nothing here.
    return {
        {u"[Content_Types].xml"_s,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "<Override PartName=\"/word/header1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
         "</Types>"},
        {u"_rels/.rels"_s,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
         "</Relationships>"},
        {u"word/_rels/document.xml.rels"_s,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" Target=\"header1.xml\"/>"
         "</Relationships>"},
        {u"word/document.xml"_s,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
         " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>"
         "<w:p><w:pPr><w:pStyle w:val=\"TplStyle\"/></w:pPr><w:r><w:t>\xE6\xA8\xA1\xE6\x9D\xBF\xE6\x96\x87\xE5\xAD\x97</w:t></w:r></w:p>"
         "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
         "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body></w:document>"},
        {u"word/styles.xml"_s,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"TplStyle\"><w:name w:val=\"Tpl\"/></w:style></w:styles>"},
        {u"word/header1.xml"_s,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:p><w:r><w:t>HEADER</w:t></w:r></w:p></w:hdr>"},
    };
}

// ok is false when the package cannot be unpacked or its main part is not well-formed XML; what
// was read before an XML error stays in the lists. paragraphs and paragraphStyles share their
// index, empty paragraphs included, while pictureWidths counts pictures on its own.
struct ReadDocument {
    bool ok = false;
    docmaker::PackageParts parts;
    QStringList paragraphs; // the text of each w:p of the body
    QStringList paragraphStyles; // the w:pStyle of each, empty when none
    QList<qint64> pictureWidths; // wp:extent cx of each inline picture
};

inline ReadDocument readDocument(const QString &path, const QString &mainPart = u"word/document.xml"_s)
{
    ReadDocument doc;
    QString error;
    if (!docmaker::readZipParts(path, &doc.parts, &error))
        return doc;
    // A missing main part gives empty input, which the reader reports as a premature end, so ok
    // stays false.
    QXmlStreamReader xml(doc.parts.value(mainPart));
    QString text;
    QString style;
    bool inParagraph = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // name() is the local name, so elements match whatever their prefix; the attributes
            // below are looked up with their prefix.
            if (xml.name() == u"p") {
                inParagraph = true;
                text.clear();
                style.clear();
            } else if (xml.name() == u"t" && inParagraph) {
                // Appending joins the runs of a paragraph without a separator, so text split over
                // several w:t compares as one string.
                text += xml.readElementText();
            } else if (xml.name() == u"pStyle") {
                style = xml.attributes().value(u"w:val"_s).toString();
            } else if (xml.name() == u"extent") {
                doc.pictureWidths.append(xml.attributes().value(u"cx"_s).toLongLong());
            }
        } else if (xml.isEndElement() && xml.name() == u"p") {
            doc.paragraphs.append(text);
            doc.paragraphStyles.append(style);
            inParagraph = false;
        }
    }
    doc.ok = !xml.hasError();
    return doc;
}

} // namespace tarvic::testing
