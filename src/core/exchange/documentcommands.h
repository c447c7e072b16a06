#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvic {

// The three document programs and the one-line command file each reads from the exchange folder.
namespace documentprograms {
Q_NAMESPACE
enum class DocumentProgram { Export, Process, Append };
Q_ENUM_NS(DocumentProgram)
} // namespace documentprograms
using documentprograms::DocumentProgram;

// "out", "jiagong" or "zhuijia": the name the program is started by.
QString documentProgramName(DocumentProgram program);
// "out.dat", "jiagong.dat" or "zhuijia.dat".
QString documentCommandFileName(DocumentProgram program);

// The exchange folder of a program directory ("temp/" below it), which the installation creates.
QString documentExchangeFolder(const QString &programDir);
QString documentCommandFilePath(const QString &programDir, DocumentProgram program);

// What export and processing hand over: one or several addresses joined by "[.]", the template
// file (empty for none), the two switches, and where the new document goes.
struct ExportCommand {
    QString urls;
    QString templatePath;
    bool pictures = false;
    bool summary = false;
    QString fileNumber;
    QString savePath;
    friend bool operator==(const ExportCommand &, const ExportCommand &) = default;
};

// What append hands over: the addresses, the document they are appended to and the switches.
struct AppendCommand {
    QString urls;
    QString sourceDocument;
    bool pictures = false;
    bool summary = false;
    friend bool operator==(const AppendCommand &, const AppendCommand &) = default;
};

// The command as the programs read it: the markers and values run together, in the Chinese code
// page, without line break, byte-order mark or terminator.
QByteArray exportCommandBytes(const ExportCommand &command);
QByteArray appendCommandBytes(const AppendCommand &command);

// The reverse, for the programs. Empty when a marker is missing or out of order, or a switch is
// neither "true" nor "false".
std::optional<ExportCommand> parseExportCommand(QByteArrayView bytes);
std::optional<AppendCommand> parseAppendCommand(QByteArrayView bytes);

// Writes the whole command file: a program that opens it meanwhile reads the previous command
// or this one, never a part. False with the reason in *error when it cannot be written (the
// exchange folder is not created here: it belongs to the installation).
bool writeCommandFile(const QString &path, const QByteArray &bytes, QString *error);

} // namespace tarvic
