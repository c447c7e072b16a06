#pragma once

#include "core/config/configdir.h"

#include <QDateTime>

#include <functional>

namespace tarvic {

class FileChooser;
class ProcessControl;
class UserPrompts;

// What the document dialogs reach the outside world through; tests replace each piece.
struct DocumentDialogServices {
    ConfigDir configDir;
    UserPrompts *prompts = nullptr;
    ProcessControl *processes = nullptr;
    // Null: every file and folder chooser counts as cancelled.
    FileChooser *files = nullptr;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    QString appendSettingsFile() const { return configDir.configFile(u"zhuijia.xml"); }
    // Where new documents go unless the operator chooses another folder; the installation
    // creates it.
    QString defaultDocumentFolder() const { return configDir.programDir() + u"documents"; }
};

} // namespace tarvic
