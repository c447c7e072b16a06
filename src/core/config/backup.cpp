#include "backup.h"

#include "configlog.h"

#include "configdir.h"
#include "leadingnumber.h"
#include "oledate.h"
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <filesystem>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

QDateTime toWholeSecond(const QDateTime &time)
{
    const QTime clock = time.time();
    return QDateTime(time.date(), QTime(clock.hour(), clock.minute(), clock.second()), time.timeZone());
}

// Copies source over target, replacing a file of that name.
bool copyReplacing(const QString &source, const QString &target)
{
    std::error_code error;
    std::filesystem::copy_file(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(),
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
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

    const bool copied = copyReplacing(configDir.taskFile(), backupTargetPath(configDir, save.attribute(u"path"), current));
    save.setAttribute(u"lasttime", oledate::format(current));
    // Not moved on, the backup is tried again at the next tick.
    if (!file.save())
        qCWarning(lcConfig) << "the time of the last backup was not recorded";
    return copied ? BackupOutcome::Copied : BackupOutcome::CopyFailed;
}

} // namespace tarvic
