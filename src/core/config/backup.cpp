#include "backup.h"

#include "atomicfile.h"
#include "configdir.h"
#include "configlog.h"
#include "leadingnumber.h"
#include "oledate.h"
#include "settingsfile.h"
#include "unreadablefiles.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

QDateTime toWholeSecond(const QDateTime &time)
{
    const QTime clock = time.time();
    return QDateTime(time.date(), QTime(clock.hour(), clock.minute(), clock.second()), time.timeZone());
}

// Copies source over target, replacing a file of that name, through a temporary file that is
// checked and renamed: a copy cut short by a crash or a full disk would look like a good backup.
bool copyReplacing(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcConfig) << "backup: cannot read" << source << in.errorString();
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        qCWarning(lcConfig) << "backup: cannot read" << source << in.errorString();
        return false;
    }
    QString error;
    if (!writeFileAtomically(target, bytes, &error)) {
        qCWarning(lcConfig).noquote() << "backup:" << error;
        return false;
    }
    return true;
}

// A backup of a file that cannot be read would be worthless and would sit among the good ones.
bool isReadableTaskFile(const QString &taskFile)
{
    const XmlReadError error = readErrorOf(taskFile);
    if (error.isError())
        qCWarning(lcConfig) << "backup: no copy of the unreadable task file:" << error.describe();
    return !error.isError();
}

} // namespace

BackupSettings readBackupSettings(const QString &backupSettingsFile)
{
    SettingsFile file(backupSettingsFile);
    const XmlNode save = file.next(u"save");
    return {save.attribute(u"cycle"), save.attribute(u"path")};
}

bool writeBackupSettings(const QString &backupSettingsFile, const BackupSettings &settings)
{
    SettingsFile file(backupSettingsFile);
    XmlNode save = file.next(u"save");
    if (save.isNull())
        return false;
    save.setAttribute(u"cycle", settings.cycle);
    save.setAttribute(u"path", settings.path);
    return file.save();
}

QString backupTargetPath(const ConfigDir &configDir, const QString &storedPath, const QDateTime &now)
{
    QString folder = storedPath;
    if (QDir::isRelativePath(folder))
        folder = configDir.programDir() + folder;
    return QDir::cleanPath(folder + u'/' + oledate::formatCompact(now) + u".xml");
}

BackupOutcome backupTaskFileIfDue(const ConfigDir &configDir, const QDateTime &now)
{
    // Without its settings the backup would copy at every tick into a folder nobody chose.
    SettingsFile file(configDir.backupSettingsFile());
    XmlNode save = file.next(u"save");
    if (save.isNull())
        return BackupOutcome::Skipped;

    const QDateTime current = toWholeSecond(now);
    const double last = oledate::parse(save.attribute(u"lasttime"));
    const int cycle = leadingNumber(save.attribute(u"cycle"));
    if (oledate::wholeHoursBetween(last, oledate::fromDateTime(current)) < cycle)
        return BackupOutcome::NotDue;

    const bool copied = isReadableTaskFile(configDir.taskFile()) && copyReplacing(configDir.taskFile(), backupTargetPath(configDir, save.attribute(u"path"), current));
    save.setAttribute(u"lasttime", oledate::format(current));
    // Not moved on, the backup is tried again at the next tick.
    if (!file.save())
        qCWarning(lcConfig) << "the time of the last backup was not recorded";
    return copied ? BackupOutcome::Copied : BackupOutcome::CopyFailed;
}

} // namespace tarvic
