#include "watchdogapp.h"

#include "core/platform/pidfile.h"
#include "core/platform/pidfileprocesscontrol.h"
#include "questionbox.h"
#include "standardlook.h"
#include "watchdogdlg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

// The folder the console was started from. An installed station links the programs into each
// user's program directory; the folder of the link is that user's station, while
// applicationDirPath() would follow the link to the shared installation.
QString startedFromFolder()
{
    const QStringList arguments = QCoreApplication::arguments();
    const QString started = arguments.isEmpty() ? QString() : arguments.first();
    if (!started.contains(u'/'))
        return QCoreApplication::applicationDirPath();
    return QDir::cleanPath(QFileInfo(started).absolutePath());
}

} // namespace

WatchdogApp::WatchdogApp() : m_programFolder(startedFromFolder() + u'/')
{
    QCoreApplication::setApplicationName(u"vorncontrol"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVIC_VERSION));
}

int WatchdogApp::run()
{
    const PidFile pidFile(m_programFolder, u"vorncontrol.exe"_s);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        attachStandardLook(*app);

    PidFileProcessControl processes(m_programFolder);
    MessageQuestionBox questions;
    WatchdogDlg dialog(processes, questions, m_programFolder);
    dialog.exec();
    return 0;
}

} // namespace tarvic
