// TarvicYuqing: the station's desktop program. Runs in its program directory (the working
// directory at start-up), beside the config folder.

#include "core/store/articleservice.h"
#include "gui/results/browseropener.h"
#include "core/config/configdir.h"
#include "gui/mainwindow/desktopsession.h"
#include "gui/common/filechooser.h"
#include "core/config/passwordprotector.h"
#include "core/platform/pidfile.h"
#include "core/platform/pidfileprocesscontrol.h"
#include "core/crawl/prowebcode.h"
#include "gui/mainwindow/userprompts.h"
#include "core/config/xmldocument.h"

#include <QApplication>
#include <QFontDatabase>
#include <QProxyStyle>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// The product title of this deployment.
const QString kProductTitle = u"Tarvic 舆情监测站"_s;

// Tooltips show at once, as the station always had them.
class StationStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void chooseChineseFont(QApplication &app)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : {u"WenQuanYi Micro Hei"_s, u"Noto Sans CJK SC"_s, u"Microsoft YaHei"_s}) {
        if (installed.contains(family)) {
            QFont font(family);
            font.setPointSizeF(app.font().pointSizeF() > 0 ? app.font().pointSizeF() : 9.5);
            app.setFont(font);
            return;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"TarvicYuqing"_s);
    // Hidden to the tray is not closed: the program ends with its main window's end only.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new StationStyle);
    chooseChineseFont(app);

    // Before any worker thread.
    initialiseXmlLibrary();
    initialiseNetworkLibrary();

    const ConfigDir configDir = ConfigDir::fromWorkingDirectory();
    auto pidFile = std::make_unique<PidFile>(configDir.programDir(), u"TarvicYuqing.exe"_s);

    WidgetUserPrompts prompts(kProductTitle);
    PidFileProcessControl processes(configDir.programDir());
    DesktopBrowserOpener browser;
    const PasswordProtector protector = PasswordProtector::forCurrentUser();
    WidgetFileChooser files;

    StationServices services{configDir, protector, &prompts, &processes, &browser, nullptr, {}, kProductTitle, {}};
    services.files = &files;
    services.buildTitleIndex = true;
    int exitCode = 0;
    {
        DesktopSession session(services,
                               std::make_unique<ArticleService>(ArticleService::storeBackend(configDir, protector)));
        session.start();
        // The window's end stops every part in order before exec returns.
        exitCode = session.exec();
    }
    // Last: the program counts as running until everything above has ended.
    pidFile.reset();
    return exitCode;
}
