#pragma once

#include "gbk.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Small helpers for tests that write configuration files into a temporary folder.
namespace tarvic::testing {

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}

// A GB2312-declared configuration file whose body is given as Unicode text.
inline void writeConfigXml(const QString &path, const QString &body)
{
    writeBytes(path, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n" + gbk::encode(body));
}

} // namespace tarvic::testing
