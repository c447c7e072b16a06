#pragma once

// A program folder with the exchange folder and a copy of the stand-in text extractor.

#include <QDir>
#include <QFile>
#include <QString>

namespace tarvic::testing {

// programDir must end with a slash, since names are appended directly. QFile::copy() does not
// overwrite, so install once per folder.
inline void installExtractorStandIn(const QString &programDir)
{
    QDir().mkpath(programDir + QStringLiteral("temp"));
    const QString target = programDir + QStringLiteral("yjzz1");
    if (!QFile::copy(QStringLiteral(TARVIC_EXTRACTOR_STANDIN), target)
        || !QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qFatal("cannot install the stand-in extractor");
}

// Gives empty bytes for a missing file too.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace tarvic::testing
