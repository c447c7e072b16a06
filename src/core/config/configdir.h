#pragma once

#include <QString>
#include <QStringView>

namespace tarvic {

// The program directory and the paths of the configuration files below it.
// The desktop program and the collector take the working directory at start-up (not the folder
// of the program file), so a station started elsewhere reads the config folder found there; the
// watchdog takes the folder of its own program file.
class ConfigDir {
public:
    // The directory gets a trailing separator unless it already ends with one ("/" stays "/").
    explicit ConfigDir(const QString &programDir);
    static ConfigDir fromWorkingDirectory();

    const QString &programDir() const { return m_programDir; }
    QString configFolder() const { return m_programDir + u"config/"; }
    // programDir + "config/" + fileName
    QString configFile(QStringView fileName) const;

    QString taskFile() const { return configFile(u"task.xml"); }
    QString globalFile() const { return configFile(u"global.xml"); }
    QString backupSettingsFile() const { return configFile(u"dingshi_save.xml"); }
    QString templateFile() const { return configFile(u"moban.xml"); }
    QString autoRunFile() const { return configFile(u"auto.xml"); }
    QString keywordFile() const { return configFile(u"keyword.xml"); }
    QString editorFile() const { return configFile(u"editor.xml"); }
    QString replaceFile() const { return configFile(u"replace.xml"); }
    QString skinFile() const { return configFile(u"skin.xml"); }
    QString miniSkinFile() const { return configFile(u"skinmini.xml"); }
    QString sendMailFile() const { return configFile(u"SendMail.xml"); }
    QString siteRulesFile() const { return configFile(u"siterules.xml"); }

private:
    QString m_programDir;
};

} // namespace tarvic
