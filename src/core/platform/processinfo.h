#pragma once

#include <QString>

namespace tarvic {

// What the operating system tells about a running process. Only Linux (through /proc) answers;
// elsewhere every question answers "unknown" (empty, false), so nothing unverified is ever ended.
namespace processinfo {

// The process exists and has not yet ended (a zombie that waits for its parent counts as ended).
bool isRunning(qint64 pid);

// The program file the process runs: the kernel's link when it can be read, otherwise the first
// word of its command line made absolute against its working directory. Empty when unknown.
QString executablePath(qint64 pid);

// The current working directory of the process; empty when unknown.
QString workingDirectory(qint64 pid);

// True when the process runs the program programName (a bare file name, no ".exe" here) that
// belongs to programDir: the program file lies in programDir, or the process was started with
// programDir as its working directory (a program found on PATH that works on this folder).
bool runsProgramOf(qint64 pid, const QString &programDir, const QString &programName);

} // namespace processinfo
} // namespace tarvic
