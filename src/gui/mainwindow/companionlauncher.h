#pragma once

#include <QString>

class QWidget;

namespace tarvic {

class ProcessControl;
class UserPrompts;

// Starts the companion programs (Quelm, mini, the mail programs, the update) by name. One that is
// not found or does not start is logged and, when the operator asked for it, named in a message
// with where it was looked for.
class CompanionLauncher {
public:
    enum class Failure { Tell, Log };

    CompanionLauncher(ProcessControl &processes, UserPrompts &prompts, QWidget *window);

    void start(const QString &name, Failure failure = Failure::Tell);

private:
    ProcessControl &m_processes;
    UserPrompts &m_prompts;
    QWidget *m_window;
};

} // namespace tarvic
