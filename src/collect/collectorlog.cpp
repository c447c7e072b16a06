/*
 * Writes levelled lines to one stdio stream and can take over Qt's log messages as well. Qt calls
 * a plain function without an object, so installedLog leads routeMessage() to the log in use; it
 * maps the message type to a Level, adds the category and calls write(), which filters, formats
 * and prints.
 */
#include "collectorlog.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <atomic>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

std::atomic<CollectorLog *> installedLog{nullptr};

CollectorLog::Level levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return CollectorLog::Level::Debug;
    case QtInfoMsg:
        return CollectorLog::Level::Info;
    case QtWarningMsg:
        return CollectorLog::Level::Warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        break;
    }
    return CollectorLog::Level::Error;
}

void routeMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    CollectorLog *log = installedLog.load();
    // Qt names the category of plain qDebug() or qWarning() calls "default"; it says nothing and
    // is left out.
    const QString category = context.category && qstrcmp(context.category, "default") != 0
        ? u"["_s + QString::fromLatin1(context.category) + u"] "_s
        : QString();
    if (log)
        log->write(levelOf(type), category + message);
    else
        std::fprintf(stderr, "%s\n", (category + message).toLocal8Bit().constData());
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

CollectorLog::CollectorLog(std::FILE *out, bool quiet, bool journal)
    : m_out(out), m_quiet(quiet), m_journal(journal)
{
}

bool CollectorLog::stderrIsJournal()
{
    // systemd names the journal stream it connected as "device:inode"; a stderr redirected
    // elsewhere by a wrapper no longer matches it.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    // Covers an unset variable as well as one without a device number.
    if (colon <= 0)
        return false;
    struct stat info {};
    if (::fstat(2, &info) != 0)
        return false;
    return stream.left(colon).toULongLong() == info.st_dev && stream.mid(colon + 1).toULongLong() == info.st_ino;
}

QString CollectorLog::format(Level level, const QString &text) const
{
    // The enumerators' values are the syslog priorities, so a warning starts with "<4>".
    if (m_journal)
        return u"<%1>"_s.arg(int(level)) + text;
    switch (level) {
    case Level::Error:
        return u"error: "_s + text;
    case Level::Warning:
        return u"warning: "_s + text;
    default:
        return text;
    }
}

void CollectorLog::write(Level level, const QString &text)
{
    if (!shows(level))
        return;
    // Formatted before the lock is taken; the lock covers only the output, so lines from several
    // threads do not mix.
    const QByteArray line = format(level, text).toLocal8Bit() + '\n';
    std::lock_guard lock(m_mutex);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), m_out);
    std::fflush(m_out);
}

void CollectorLog::installMessageHandler()
{
    // The pointer is set before the handler goes in and cleared after it comes out, so
    // routeMessage() normally finds its log; on null it prints to stderr itself.
    installedLog.store(this);
    qInstallMessageHandler(routeMessage);
}

void CollectorLog::uninstallMessageHandler()
{
    qInstallMessageHandler(nullptr);
    installedLog.store(nullptr);
}

} // namespace tarvic
