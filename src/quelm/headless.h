#pragma once

#include <QStringList>

#include <cstdio>

namespace tarvic::quelm {

enum ExitCode { Done = 0, BadQuery = 1, DatabaseUnavailable = 2, NotWritten = 3, AlertsNotMarked = 4 };

extern const char usage[];

// Whether the arguments ask for the export without a window (--export or --help).
bool isHeadless(const QStringList &arguments);

// Quelm --query TEXT [--class PATH] [--site HOST] [--from DATE] [--to DATE] [--unread] [--alerts]
//       --export FILE: the whole result into the file; the last line of `out` is "rows: N".
int runHeadless(const QStringList &arguments, std::FILE *out, std::FILE *err);

} // namespace tarvic::quelm
