#include "watchdogapp.h"

#include "pidfile.h"
#include "pidfileprocesscontrol.h"
#include "questionbox.h"
#include "standardlook.h"
#include "watchdogdlg.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

WatchdogApp::WatchdogApp() : m_programFolder(QCoreApplication::applicationDirPath() + u'/')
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
