// mini: the station's mini news page. Runs in the program directory (its working directory, as
// the station starts it), reads the database that config/global.xml names.

#include "gui/results/browseropener.h"
#include "core/config/configdir.h"
#include "core/alerts/keywordlistwatch.h"
#include "mininewswindow.h"
#include "newssource.h"
#include "core/config/passwordprotector.h"
#include "core/platform/pidfile.h"
#include "core/config/xmldocument.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"mini"_s);
    initialiseXmlLibrary();

    const ConfigDir configDir = ConfigDir::fromWorkingDirectory();
    auto pidFile = std::make_unique<PidFile>(configDir.programDir(), u"mini.exe"_s);

    ContentStoreNewsSource source(configDir, PasswordProtector::forCurrentUser());
    DesktopBrowserOpener browser;
    KeywordListWatch alertKeywords(configDir.keywordFile());
    MiniNewsWindow window(source, browser);
    window.setAlertMatcher([&alertKeywords] { return alertKeywords.current(); });
    window.show();
    window.placeInCorner();
    const int code = app.exec();
    // A read of the database still under way (a server that does not answer) is not awaited.
    pidFile.reset();
    std::fflush(nullptr);
    std::_Exit(code);
}
