#pragma once

#include "gui/results/articlecommands.h"
#include "core/collection/collectionengine.h"
#include "core/station/station.h"
#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"

#include <QObject>
#include <QString>

namespace tarvic {

class ArticleService;
class BrowserOpener;
class FileChooser;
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
    ArticleService *articles = nullptr;
    EngineOptions engineOptions;
    QString productTitle;
    // The article text frame, the repost and the document dialogs, where the program has them.
    ArticleCommands articleCommands;
    // Null leaves the commands that ask for a file disabled.
    FileChooser *files = nullptr;
    // Keep the title search index filled beside the window (the program does; tests need not).
    bool buildTitleIndex = false;
};

namespace resultpages {
Q_NAMESPACE
// The page of the result panel brought forward last; None until one is.
enum class ResultPage { None, LivePreview, SearchResults, ArticleText };
Q_ENUM_NS(ResultPage)
} // namespace resultpages
using resultpages::ResultPage;

// State that several parts of the window share.
struct StationState {
    // Stored name of the tree item the last tree command acted on.
    QString currentTaskName;
    ResultPage activeResultPage = ResultPage::None;
};

} // namespace tarvic
