#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace tarvic::docmaker {

// The parts of an Office Open XML package by their names inside the container.
using PackageParts = QMap<QString, QByteArray>;

// True when the file starts as a zip container does.
bool looksLikeZip(const QString &path);
// True when the file starts as a binary (OLE compound) Word file does.
bool looksLikeBinaryWord(const QString &path);

// Reads every part; false with the reason (in *error, when given) when the file is no readable zip container.
bool readZipParts(const QString &path, PackageParts *parts, QString *error);
// A new container holding the parts (pictures stored, the rest compressed); the content types
// part comes first, as readers expect. False with the reason on failure.
bool zipContainerBytes(const PackageParts &parts, QByteArray *bytes, QString *error);
// Writes that container over path, which is replaced only by a whole file (see
// writeFileAtomically); an existing file keeps its mode and owner.
bool writeZipParts(const QString &path, const PackageParts &parts, QString *error);

} // namespace tarvic::docmaker
