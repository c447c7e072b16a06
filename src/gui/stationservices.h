#pragma once

#include "collectionengine.h"
#include "configdir.h"
#include "passwordprotector.h"

#include <QString>

namespace tarvic {

class ArticleDatabase;
class BrowserOpener;
class ProcessControl;
class UserPrompts;

// What the main window is handed instead of looking things up: the program directory and the
// outside world (boxes, programs, browser, database), which tests replace.
struct StationServices {
    ConfigDir configDir;
    PasswordProtector protector;
    UserPrompts *prompts = nullptr;
    ProcessControl *processes = nullptr;
    BrowserOpener *browser = nullptr;
    ArticleDatabase *database = nullptr;
    EngineOptions engineOptions;
    QString productTitle;
    // Keep the title search index filled beside the window (the program does; tests need not).
    bool buildTitleIndex = false;
};

// State that several parts of the window share (the original kept it process-wide).
struct StationState {
    // Stored name of the tree item the last tree command acted on.
    QString currentTaskName;
    // 1 live preview page, 2 search results page, 3 article text page brought forward.
    int activeResultPage = 0;
    bool databaseReady = false;
};

inline constexpr QStringView kWatchdogProgram = u"vorncontrol";

} // namespace tarvic
