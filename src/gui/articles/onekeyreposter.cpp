/*
 * Writes the command file for one address, then starts the repost program, telling the operator
 * when either step fails. The order matters: the file has to be in place before the program runs.
 */
#include "onekeyreposter.h"

#include "core/companions/articleexchange.h"
#include "core/exchange/documentcommands.h"
#include "gui/common/guilog.h"
#include "core/platform/processcontrol.h"
#include "gui/mainwindow/userprompts.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// The process control and the prompts are held by reference, so both must outlive this object.
OneKeyReposter::OneKeyReposter(QString programDir, ProcessControl &processes, UserPrompts &prompts)
    : m_programDir(std::move(programDir)), m_processes(processes), m_prompts(prompts)
{
}

void OneKeyReposter::repost(const QString &url, QWidget *parent)
{
    if (url.isEmpty())
        return;
    const ArticleExchangeFiles files(m_programDir);
    QString error;
    // A failed write returns here, so the program is not started without its command.
    if (!writeCommandFile(files.repostFile(), repostCommand(url), &error)) {
        qCWarning(lcGui) << "repost command not written:" << files.repostFile() << error;
        m_prompts.information(parent, u"一键转载失败：无法写入命令文件 temp/one.dat（%1）"_s.arg(error));
        return;
    }
    if (!m_processes.startProgram(kRepostProgram.toString())) {
        qCWarning(lcGui) << "the repost program could not be started";
        m_prompts.information(parent, u"一键转载失败：找不到或无法启动转载程序 %1"_s.arg(kRepostProgram));
    }
}

} // namespace tarvic
