/*
 * Asks ProcessControl to start a program by name and, only if that fails, looks for it to tell a
 * missing program from one that would not start.
 */
#include "companionlauncher.h"

#include "gui/common/guilog.h"
#include "core/platform/processcontrol.h"
#include "userprompts.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

CompanionLauncher::CompanionLauncher(ProcessControl &processes, UserPrompts &prompts, QWidget *window)
    : m_processes(processes), m_prompts(prompts), m_window(window)
{
}

// Nothing is returned, so the caller does not learn of a failure. Failure::Log leaves out only the
// message box; both kinds of failure are logged either way.
void CompanionLauncher::start(const QString &name, Failure failure)
{
    if (m_processes.startProgram(name))
        return;
    const QString program = m_processes.findProgram(name);
    QString text;
    if (program.isEmpty()) {
        QStringList folders;
        for (const QString &folder : m_processes.searchFolders(name))
            folders.append(QDir::toNativeSeparators(folder));
        qCWarning(lcGui) << "companion program" << name << "not found; looked in" << folders;
        // The multi-argument arg() fills both places in one pass, so a percent sign in a folder
        // name is left alone.
        text = u"找不到程序 %1，已在以下位置查找：\n%2"_s.arg(name, folders.join(u'\n'));
    } else {
        qCWarning(lcGui) << "companion program" << name << "found as" << program << "but not started";
        text = u"程序 %1 无法启动：%2"_s.arg(name, QDir::toNativeSeparators(program));
    }
    if (failure == Failure::Tell)
        m_prompts.information(m_window, text);
}

} // namespace tarvic
