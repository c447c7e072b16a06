#pragma once

#include <QString>

namespace tarvic {

// What a file chosen for the document programs holds, told by its first bytes: out, jiagong and
// zhuijia read Office Open XML packages (.docx, .dotx, zip containers) only, not the binary Word
// files of older versions (.doc, .dot, OLE compound files), whatever the file's name says.
enum class WordFileKind {
    Missing, // no such file
    Unreadable,
    OfficeOpenXml,
    BinaryWord,
    Other,
};

WordFileKind wordFileKind(const QString &path);

// Why the append program cannot append to this document, in the operator's words; empty when it can.
QString appendSourceRefusal(const QString &path);

// Why a template file cannot serve the document programs, in the operator's words; empty when it
// can, and also when there is no such file or it cannot be read (what happens then is as before:
// the copy of a new template fails, out and jiagong note the template as unreadable).
QString templateSourceRefusal(const QString &path);

} // namespace tarvic
