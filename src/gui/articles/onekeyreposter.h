#pragma once

#include "gui/results/articlecommands.h"

#include <QString>

namespace tarvic {

class ProcessControl;
class UserPrompts;

// Hands one article to the one-key repost program: the command file temp/one.dat, then the
// program "yjzz", started without waiting. A command file that cannot be written, or a program
// that does not start, is reported to the operator.
class OneKeyReposter final : public ArticleReposter {
public:
    OneKeyReposter(QString programDir, ProcessControl &processes, UserPrompts &prompts);
    void repost(const QString &url, QWidget *parent) override;

private:
    QString m_programDir;
    ProcessControl &m_processes;
    UserPrompts &m_prompts;
};

} // namespace tarvic
