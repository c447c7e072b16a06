#include "wordfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

WordFileKind wordFileKind(const QString &path)
{
    const QFileInfo info(QDir::fromNativeSeparators(path));
    if (path.isEmpty() || !info.exists() || info.isDir())
        return WordFileKind::Missing;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return WordFileKind::Unreadable;
    const QByteArray start = file.read(8);
    if (start.startsWith("PK\x03\x04"))
        return WordFileKind::OfficeOpenXml;
    if (start == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return WordFileKind::BinaryWord;
    return WordFileKind::Other;
}

QString appendSourceRefusal(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (wordFileKind(path)) {
    case WordFileKind::OfficeOpenXml:
        return {};
    case WordFileKind::Missing:
        return u"源文档不存在：%1\n只能追加到已有的 .docx 文档。"_s.arg(shown);
    case WordFileKind::Unreadable:
        return u"源文档无法读取：%1"_s.arg(shown);
    case WordFileKind::BinaryWord:
        return u"不能追加到 .doc 文档：%1\n只能追加到 .docx 文档，请先用 Word 将其另存为 .docx 格式。"_s.arg(shown);
    case WordFileKind::Other:
        break;
    }
    return u"源文档不是 .docx 文档：%1\n只能追加到 .docx 文档。"_s.arg(shown);
}

QString templateSourceRefusal(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (wordFileKind(path)) {
    case WordFileKind::BinaryWord:
        return u"不能使用二进制 .dot 模板：%1\n只能读取 .dotx 或 .docx 格式的模板，请先用 Word 将其另存为 .dotx 格式。"_s.arg(shown);
    case WordFileKind::Other:
        return u"模板文件不是 .dotx 或 .docx 格式：%1\n只能读取 .dotx 或 .docx 格式的模板。"_s.arg(shown);
    case WordFileKind::Missing:
    case WordFileKind::Unreadable:
    case WordFileKind::OfficeOpenXml:
        break;
    }
    return {};
}

} // namespace tarvic
