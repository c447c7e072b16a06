/*
 * Builds the command text for the document programs, parses it back, and derives the file name and
 * path each command has. Building joins markers and values, while parsing cuts them apart in
 * splitAtMarkers, so the marker order in each builder and its parser must stay the same. The
 * builders only return bytes; writeCommandFile puts them on disk.
 */
#include "documentcommands.h"

#include "core/config/atomicfile.h"
#include "core/config/gbk.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

QString flag(bool on)
{
    return on ? u"true"_s : u"false"_s;
}

// Anything but these two exact spellings gives nullopt, which lets the parsers refuse the whole
// command instead of assuming a default.
std::optional<bool> readFlag(QStringView text)
{
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

// Splits the text at the markers, which must all be there in this order; the value after each
// marker runs to the next one. The text before the first marker must be empty.
template <std::size_t N>
std::optional<std::array<QString, N>> splitAtMarkers(const QString &text,
                                                     const std::array<QStringView, N> &markers)
{
    std::array<QString, N> values;
    if (!text.startsWith(markers[0]))
        return std::nullopt;
    // With the markers {url}, {template} and {end}, the text "{url}a{template}b{end}" starts with
    // from at 5. The next marker is found at 6, so the first value is "a" and from moves to 16;
    // the second value is "b" and the last is empty.
    qsizetype from = markers[0].size();
    for (std::size_t i = 0; i < N; ++i) {
        // No marker follows the last one, so its value is the rest of the text, possibly empty.
        if (i + 1 == N) {
            values[i] = text.mid(from);
            break;
        }
        // The first occurrence ends the value and there is no escaping, so a value must not
        // contain the text of the marker that follows it.
        const qsizetype next = text.indexOf(markers[i + 1], from);
        if (next < 0)
            return std::nullopt;
        values[i] = text.mid(from, next - from);
        from = next + markers[i + 1].size();
    }
    return values;
}

} // namespace

QString documentProgramName(DocumentProgram program)
{
    switch (program) {
    case DocumentProgram::Export:
        return u"out"_s;
    case DocumentProgram::Process:
        return u"jiagong"_s;
    case DocumentProgram::Append:
        return u"zhuijia"_s;
    }
    return {};
}

QString documentCommandFileName(DocumentProgram program)
{
    return documentProgramName(program) + u".dat";
}

QString documentExchangeFolder(const QString &programDir)
{
    QString folder = programDir;
    // "C:/t" and "C:/t/" both lead to "C:/t/temp/".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + u"temp/";
}

QString documentCommandFilePath(const QString &programDir, DocumentProgram program)
{
    return documentExchangeFolder(programDir) + documentCommandFileName(program);
}

QByteArray exportCommandBytes(const ExportCommand &command)
{
    const QString text = u"{url}" + command.urls + u"{template}" + command.templatePath + u"{pic}"
        + flag(command.pictures) + u"{summary}" + flag(command.summary) + u"{fileno}"
        + command.fileNumber + u"{filepath}" + command.savePath + u"{end}";
    return gbk::encode(text);
}

QByteArray appendCommandBytes(const AppendCommand &command)
{
    // Laid out like the export command, each value after its marker; the source document to
    // extend takes the template's place.
    const QString text = u"{url}" + command.urls + u"{template}" + command.sourceDocument
        + u"{pic}" + flag(command.pictures) + u"{summary}" + flag(command.summary) + u"{end}";
    return gbk::encode(text);
}

std::optional<ExportCommand> parseExportCommand(QByteArrayView bytes)
{
    static constexpr std::array<QStringView, 7> markers{
        u"{url}", u"{template}", u"{pic}", u"{summary}", u"{fileno}", u"{filepath}", u"{end}"};
    // Decoding comes before the search because the second byte of a GBK character can equal the
    // code of a brace; in decoded text a brace is a real one.
    const auto values = splitAtMarkers(gbk::decode(bytes), markers);
    // Index 6 is what follows {end}. Anything there, even a line break, refuses the command.
    if (!values || !(*values)[6].isEmpty())
        return std::nullopt;
    const auto pictures = readFlag((*values)[2]);
    const auto summary = readFlag((*values)[3]);
    if (!pictures || !summary)
        return std::nullopt;
    return ExportCommand{(*values)[0], (*values)[1], *pictures, *summary, (*values)[4], (*values)[5]};
}

std::optional<AppendCommand> parseAppendCommand(QByteArrayView bytes)
{
    static constexpr std::array<QStringView, 5> markers{u"{url}", u"{template}", u"{pic}",
                                                         u"{summary}", u"{end}"};
    const auto values = splitAtMarkers(gbk::decode(bytes), markers);
    if (!values || !(*values)[4].isEmpty())
        return std::nullopt;
    const auto pictures = readFlag((*values)[2]);
    // An export command also contains these five markers, but its {summary} value would then run
    // on through {fileno} and {filepath}. That is no valid switch, so the command is refused here.
    const auto summary = readFlag((*values)[3]);
    if (!pictures || !summary)
        return std::nullopt;
    return AppendCommand{(*values)[0], (*values)[1], *pictures, *summary};
}

bool writeCommandFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return writeFileAtomically(path, bytes, error);
}

} // namespace tarvic
