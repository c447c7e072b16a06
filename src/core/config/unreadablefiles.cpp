/*
 * Finds configuration files that exist but do not parse, and renames them out of the way before a
 * new file takes their place. Each check is a full parse through XmlDocument::load whose document
 * is dropped, so only the error record decides.
 */
#include "unreadablefiles.h"

#include "configdir.h"
#include "configlog.h"
#include "oledate.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

XmlReadError readErrorOf(const QString &path)
{
    // load leaves this record untouched for a missing file, so missing and readable files look
    // alike to callers.
    XmlReadError error;
    XmlDocument::load(path, &error);
    return error;
}

QList<XmlReadError> findUnreadableConfigFiles(const ConfigDir &configDir)
{
    const QString files[] = {
        configDir.globalFile(),    configDir.autoRunFile(),  configDir.backupSettingsFile(),
        configDir.taskFile(),      configDir.keywordFile(),  configDir.editorFile(),
        configDir.replaceFile(),   configDir.templateFile(), configDir.configFile(u"zhuijia.xml"),
        configDir.skinFile(),      configDir.miniSkinFile(), configDir.sendMailFile(),
        configDir.siteRulesFile(),
    };
    QList<XmlReadError> unreadable;
    for (const QString &file : files) {
        if (XmlReadError error = readErrorOf(file); error.isError())
            unreadable.append(error);
    }
    return unreadable;
}

QString setAsideUnreadableFile(const QString &path, const QDateTime &now)
{
    const QString stem = path + u".unreadable-"_s + oledate::formatCompact(now);
    // If task.xml.unreadable-240501102030 is taken, the loop tries the same name ending in -1,
    // then -2.
    QString target = stem;
    // An earlier file set aside in the same second is kept too.
    for (int n = 1; QFile::exists(target); ++n)
        target = stem + u'-' + QString::number(n);
    if (!QFile::rename(path, target)) {
        qCWarning(lcConfig) << "cannot set the unreadable file" << path << "aside as" << target;
        return {};
    }
    qCWarning(lcConfig) << "the unreadable file" << path << "was set aside as" << target;
    return target;
}

bool setAsideIfUnreadable(const QString &path, const QDateTime &now)
{
    // The rename runs only after a read error; an empty path from it means the file still stands
    // in the way.
    return !readErrorOf(path).isError() || !setAsideUnreadableFile(path, now).isEmpty();
}

} // namespace tarvic
