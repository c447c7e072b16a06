// UsermaiList: the address book of the mail push. Runs in the program directory (its working
// directory, as the station starts it; --dir DIR names another).

#include "addressbookwindow.h"
#include "core/config/configdir.h"
#include "gui/common/filechooser.h"
#include "core/platform/pidfile.h"
#include "gui/mainwindow/userprompts.h"
#include "core/config/xmldocument.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

int main(int argc, char *argv[])
{
    // The help is answered from the raw arguments before QApplication exists, so it also prints
    // where no display is available. It wins wherever it stands on the command line.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("usage: UsermaiList [--dir PATH]\n\n"
                       "Keeps the address book of the mail push, config/maillist.xml.\n\n"
                       "  --dir PATH   the program directory (default: the working directory)\n"
                       "  -h, --help   this text\n",
                       stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"UsermaiList"_s);
    initialiseXmlLibrary();

    QString programDir = QDir::currentPath();
    const QStringList arguments = app.arguments();
    // indexOf gives -1 without --dir, and index 0 is the program itself, hence the test for more
    // than 0. A --dir with nothing after it is ignored and the working directory stays.
    const qsizetype dir = arguments.indexOf(u"--dir"_s);
    if (dir > 0 && dir + 1 < arguments.size())
        programDir = arguments.at(dir + 1);
    const ConfigDir configDir(QDir(programDir).absolutePath());
    // Held until main returns, so the pid file object lives as long as the window does.
    auto pidFile = std::make_unique<PidFile>(configDir.programDir(), u"UsermaiList.exe"_s);

    // The window is given prompts and files, so both are declared before it and destroyed after
    // it.
    WidgetUserPrompts prompts(u"邮件通讯录管理"_s);
    WidgetFileChooser files;
    AddressBookWindow window(configDir, prompts, files);
    window.show();
    return app.exec();
}
