// AutoUpdate: the update program the station starts for 在线升级 (see README).

#include "updatecheck.h"
#include "updatewindow.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

const char usage[] =
    "usage: AutoUpdate            show the version and what the package manager offers; upgrade\n"
    "                             through the system's authorisation prompt (pkexec) on request\n"
    "       AutoUpdate --check    print the same and exit\n"
    "       AutoUpdate --help\n"
    "exit codes: 0 nothing to do (up to date, or a development build), 1 bad command line,\n"
    "            2 the package manager could not be asked or has no such package installed,\n"
    "            3 a newer version is available\n";

// Gives this program's own file with its links resolved, so a link elsewhere that leads to the
// packaged program still matches the package folder in check(). Qt knows the path only once an
// application object exists, which is why both callers construct theirs first. A file that no
// longer exists gives an empty string.
QString programPath()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    // The whole list is compared, so an option counts only when it stands alone: "--check --help"
    // matches neither test and ends in the usage text with exit code 1. Help is answered before
    // any application object exists and needs no display.
    if (args == QStringList{u"--help"_s}) {
        std::fputs(usage, stdout);
        return 0;
    }
    // A QCoreApplication is enough here, so --check also works in a terminal or script without a
    // display; only the window below needs QApplication.
    if (args == QStringList{u"--check"_s}) {
        QCoreApplication app(argc, argv);
        update::SystemPackageManager packages;
        const update::Decision decision = update::check(QString::fromLatin1(TARVIC_VERSION), programPath(),
                                                        QStringLiteral(TARVIC_SOURCE_DIR), packages);
        std::printf("version: %s\n%s\n", TARVIC_VERSION, decision.message.toUtf8().constData());
        switch (decision.state) {
        case update::State::DevelopmentBuild:
        case update::State::UpToDate:
            return 0;
        case update::State::UpdateAvailable:
            std::printf("%s\n", update::manualUpgradeCommand().toUtf8().constData());
            return 3;
        case update::State::NotInstalled:
        case update::State::Unknown:
            return 2;
        }
        // Every enumerator returns inside the switch; this covers a value outside the enumeration.
        return 2;
    }
    if (!args.isEmpty()) {
        std::fputs(usage, stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"AutoUpdate"_s);
    update::UpdateWindow window(QString::fromLatin1(TARVIC_VERSION), programPath(), QStringLiteral(TARVIC_SOURCE_DIR),
                                std::make_shared<update::SystemPackageManager>());
    window.show();
    window.startCheck();
    const int code = app.exec();
    // Closed while the package manager was still being asked: its thread must not outlive the
    // window it reports to.
    if (window.isChecking())
        std::_Exit(code);
    return code;
}
