// SendMail: mails new keyword alerts as digests to the address book. Runs in the program
// directory (its working directory, as the station starts it; --dir DIR names another).
//   SendMail          the window (and tray icon), pushing every `interval` minutes
//   SendMail --once   one push, no window; exit 0 sent or nothing pending, 2 push off, the
//                     database unavailable or another push still running, 3 server unreachable
//                     or login refused, 4 some recipients refused. The last line is
//                     "mails: M, rows: R, recipients refused: X".

#include "core/config/configdir.h"
#include "mailpush.h"
#include "core/config/passwordprotector.h"
#include "core/platform/pidfile.h"
#include "sendmailwindow.h"
#include "gui/mainwindow/userprompts.h"
#include "core/config/xmldocument.h"

#include <QApplication>
#include <QDir>

#include <curl/curl.h>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

void print(const QString &line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
}

int pushOnce(const ConfigDir &configDir)
{
    const PushReport report = runMailPush(configDir, PasswordProtector::forCurrentUser());
    if (report.started)
        print(u"push started: rows stored from now on will be mailed"_s);
    for (const RecipientReport &recipient : report.recipients) {
        if (!recipient.sent)
            print(u"not sent to %1: %2"_s.arg(recipient.mail,
                                               recipient.reason.isEmpty() ? u"not tried, the server failed"_s
                                                                          : recipient.reason));
    }
    if (report.outcome == PushReport::Outcome::Off || report.outcome == PushReport::Outcome::DatabaseFailed
        || report.outcome == PushReport::Outcome::ServerFailed)
        print(report.reason);
    print(report.summaryLine());
    std::fflush(stdout);
    return report.exitCode();
}

} // namespace

int main(int argc, char *argv[])
{
    bool once = false;
    QString programDir;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument = argv[i];
        if (argument == "--once") {
            once = true;
        } else if (argument == "--dir" && i + 1 < argc) {
            programDir = QString::fromLocal8Bit(argv[++i]);
        } else if (argument == "--help" || argument == "-h") {
            std::fputs("usage: SendMail [--once] [--dir PATH]\n\n"
                       "Mails new keyword alerts as digests to the enabled addresses of config/maillist.xml,\n"
                       "through the mail server of config/mailpush.xml.\n\n"
                       "  --once       one push without a window, then exit\n"
                       "  --dir PATH   the program directory (default: the working directory)\n"
                       "  -h, --help   this text\n\n"
                       "exit codes (--once): 0 sent or nothing pending, 1 bad command line, 2 push off (no host),\n"
                       "database unavailable or another push still running, 3 server unreachable or login\n"
                       "refused, 4 recipients refused\n",
                       stdout);
            return 0;
        } else {
            std::fprintf(stderr, "SendMail: unknown argument %s (see --help)\n", argv[i]);
            return 1;
        }
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::unique_ptr<QCoreApplication> app = once ? std::make_unique<QCoreApplication>(argc, argv)
                                                 : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(u"SendMail"_s);
    initialiseXmlLibrary();
    const ConfigDir configDir(QDir(programDir.isEmpty() ? QDir::currentPath() : programDir).absolutePath());
    auto pidFile = std::make_unique<PidFile>(configDir.programDir(), u"SendMail.exe"_s);
    if (once)
        return pushOnce(configDir);

    WidgetUserPrompts prompts(u"邮件实时PUSH"_s);
    SendMailWindow window(configDir, PasswordProtector::forCurrentUser(), prompts);
    window.show();
    return app->exec();
}
