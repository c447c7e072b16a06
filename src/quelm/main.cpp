// Quelm: the station's advanced search over the collected titles, with export to CSV and .xlsx.
// Runs in the program directory (its working directory, as the station starts it) on the
// database that config/global.xml names; with --export it runs without a window.

#include "gui/results/browseropener.h"
#include "core/config/configdir.h"
#include "gui/common/filechooser.h"
#include "headless.h"
#include "core/config/passwordprotector.h"
#include "core/platform/pidfile.h"
#include "core/platform/pidfileprocesscontrol.h"
#include "quelmwindow.h"
#include "gui/documents/stationdocumentdialogs.h"
#include "gui/mainwindow/userprompts.h"
#include "searchbackend.h"
#include "core/config/xmldocument.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!arguments.isEmpty()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"Quelm"_s);
        if (!quelm::isHeadless(arguments)) {
            std::fputs(quelm::usage, stderr);
            return quelm::BadQuery;
        }
        initialiseXmlLibrary();
        return quelm::runHeadless(arguments, stdout, stderr);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quelm"_s);
    initialiseXmlLibrary();
    const ConfigDir configDir = ConfigDir::fromWorkingDirectory();
    auto pidFile = std::make_unique<PidFile>(configDir.programDir(), u"Quelm.exe"_s);
    SearchBackend backend(configDir, PasswordProtector::forCurrentUser());
    DesktopBrowserOpener browser;
    WidgetFileChooser files;
    QuelmWindow window(backend, browser, files);
    // 导出为文档 hands the rows to the document program as the station's result lists do.
    WidgetUserPrompts prompts(u"内容检索"_s);
    PidFileProcessControl processes(configDir.programDir());
    StationDocumentDialogs documents({configDir, &prompts, &processes, &files});
    window.setDocumentDialogs(&documents);
    window.show();
    return app.exec();
}
