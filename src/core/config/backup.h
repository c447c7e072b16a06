#pragma once

#include <QDateTime>
#include <QString>

// The timed backup of the task file, set up in dingshi_save.xml (`config` > `save`).
namespace tarvic {

class ConfigDir;

// What the backup dialog edits, as typed: hours between two copies and the folder.
struct BackupSettings {
    QString cycle;
    QString path;
};

BackupSettings readBackupSettings(const QString &backupSettingsFile);
// Stores cycle and path unchecked; `lasttime` is left alone. False when the file or its `save`
// element is missing (nothing would be stored) or the file could not be written.
[[nodiscard]] bool writeBackupSettings(const QString &backupSettingsFile, const BackupSettings &settings);

enum class BackupOutcome {
    Skipped, // dingshi_save.xml or its `save` element is missing
    NotDue,
    Copied,
    CopyFailed, // due, but the copy could not be made or the task file cannot be read; lasttime
                // moved on all the same
};

// Run by the status tick. When the whole hours since `lasttime` reach `cycle`, copies the task
// file to <path>/<yyMMddHHmmss>.xml (replacing a copy of that name) and moves `lasttime` to
// `now`, whether or not the copy worked, so a failing folder is tried again only next interval.
// A relative path is taken from the program directory.
BackupOutcome backupTaskFileIfDue(const ConfigDir &configDir, const QDateTime &now);

// The copy a backup at `now` makes, for a settings path as stored.
QString backupTargetPath(const ConfigDir &configDir, const QString &storedPath, const QDateTime &now);

} // namespace tarvic
