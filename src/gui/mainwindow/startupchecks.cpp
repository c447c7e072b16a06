/*
 * Runs the configuration checks of a start: first which XML files cannot be read, then whether the
 * database password in global.xml is sealed and can be opened. Each check gathers its findings as
 * lines of text, and only when there are some does it log them and show them in a single message
 * box. Neither check stops the start; the caller gets no result from them.
 */
#include "startupchecks.h"

#include "core/config/appsettings.h"
#include "core/config/configdir.h"
#include "gui/common/guilog.h"
#include "core/config/oledate.h"
#include "core/config/passwordprotector.h"
#include "gui/common/stationservices.h"
#include "core/config/unreadablefiles.h"
#include "userprompts.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

int reportUnreadableSettings(const ConfigDir &configDir, UserPrompts &prompts, QWidget *parent)
{
    const QList<XmlReadError> unreadable = findUnreadableConfigFiles(configDir);
    if (unreadable.isEmpty())
        return 0;
    QStringList lines;
    for (const XmlReadError &error : unreadable) {
        const QString where = QDir::toNativeSeparators(error.describe());
        // Other unreadable files are only named. The task file is also renamed, so it adds two
        // lines to the message but still counts once in the result.
        if (error.file != configDir.taskFile()) {
            lines << u"配置文件无法读取："_s + where;
            continue;
        }
        lines << u"监控文件无法读取："_s + where;
        const QString aside = setAsideUnreadableFile(error.file, oledate::now());
        lines << (aside.isEmpty() ? u"无法改名保存该文件，监控树的修改将不被保存。"_s
                                  : u"原文件已改名保存为 "_s + QFileInfo(aside).fileName());
    }
    qCWarning(lcGui) << "unreadable configuration files at start-up:" << lines;
    prompts.information(parent, lines.join(u'\n'));
    return int(unreadable.size());
}

void sealPasswordAtStartUp(const ConfigDir &configDir, const PasswordProtector &protector, UserPrompts &prompts,
                           QWidget *parent)
{
    QStringList lines;
    if (protector.keyFileIsExposed()) {
        const QString key = QDir::toNativeSeparators(protector.keyFile());
        lines << u"密码密钥文件 %1 可被其他用户读取，已停止使用。请执行：chmod 600 %1"_s.arg(key);
    }
    // Sealing comes first because the check below reads the same file and has to judge it as
    // sealing left it.
    switch (sealPlainPassword(configDir.globalFile(), protector)) {
    case PasswordSealing::Failed:
        lines << u"global.xml 中的数据库密码无法加密保存。"_s;
        break;
    case PasswordSealing::NotReadExactly:
        lines << u"global.xml 中的数据库密码含有无法识别的字节，未加密保存。请在数据库设置中重新输入密码。"_s;
        break;
    case PasswordSealing::NothingToSeal:
    case PasswordSealing::Sealed:
        break;
    }
    // The database would only say that no password was supplied.
    const QString problem = sealedPasswordProblem(configDir.globalFile(), protector);
    // An exposed key file already has its own line above, so the same cause is not reported twice.
    // Otherwise a missing key file gets its own text, since only entering the password again helps
    // then.
    if (!problem.isEmpty() && !protector.keyFileIsExposed()) {
        const QString key = QDir::toNativeSeparators(protector.keyFile());
        lines << (QFileInfo::exists(protector.keyFile())
                      ? u"global.xml 中加密保存的数据库密码无法解开："_s + problem
                      : u"密码密钥文件 %1 不存在，global.xml 中加密保存的数据库密码无法解开。请在数据库设置中重新输入密码。"_s.arg(key));
    }
    if (lines.isEmpty())
        return;
    qCWarning(lcGui) << "password protection at start-up:" << lines;
    prompts.information(parent, lines.join(u'\n'));
}

void runStartUpChecks(const StationServices &services, QWidget *parent)
{
    reportUnreadableSettings(services.configDir, *services.prompts, parent);
    sealPasswordAtStartUp(services.configDir, services.protector, *services.prompts, parent);
}

} // namespace tarvic
