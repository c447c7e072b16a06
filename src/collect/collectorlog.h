#pragma once

#include <QString>

#include <cstdio>
#include <mutex>

namespace tarvic {

// The collector's lines for an administrator, on stderr. Under systemd (stderr connected to the
// journal) every line starts with its syslog priority as "<N>", which journald takes as the
// entry's level; elsewhere warnings and errors say so in words. Quiet drops the informational
// lines (each page, the progress) and keeps notices (start, end, each pass's summary), warnings
// and errors. Calls come from many threads.
class CollectorLog {
public:
    enum class Level { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

    CollectorLog(std::FILE *out, bool quiet, bool journal);

    // True when stderr is the journal stream systemd set up for this process.
    static bool stderrIsJournal();

    bool isQuiet() const { return m_quiet; }
    bool shows(Level level) const { return !m_quiet || level <= Level::Notice; }
    // The text of a line as written, without its line break.
    QString format(Level level, const QString &text) const;
    void write(Level level, const QString &text);

    // Routes the libraries' logging categories (a failed database open, a settings write that
    // failed, ...) through this log with their levels. The log must outlive the handler: call
    // uninstall before destroying it.
    void installMessageHandler();
    static void uninstallMessageHandler();

private:
    std::FILE *m_out;
    bool m_quiet;
    bool m_journal;
    std::mutex m_mutex;
};

} // namespace tarvic
