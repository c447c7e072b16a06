/*
 * Reports a finished run twice: as a time-stamped line added to the program's log, and to the
 * operator on the terminal and, where possible, as a desktop notification. The two functions share
 * no state, and a missing session bus or notification service costs only the notification.
 */
#include "runreport.h"

#include "docmakerlog.h"
#include "core/exchange/documentcommands.h"

#include <QDateTime>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QFile>
#include <QTextStream>
#include <QVariantMap>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::docmaker {

bool appendRunLog(const QString &programDir, const QString &program, const QString &line)
{
    QFile log(documentExchangeFolder(programDir) + program + u".log");
    // Append creates the file when missing and keeps earlier lines; the folder itself is not
    // created here.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    const QString stamped = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u' ' + line + u'\n';
    return log.write(stamped.toUtf8()) > 0;
}

void tellOperator(const QString &program, const QString &message, bool success)
{
    std::fputs((message + u'\n').toLocal8Bit().constData(), success ? stdout : stderr);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface notifications(u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
                                 u"org.freedesktop.Notifications"_s, bus);
    if (!notifications.isValid()) {
        qCDebug(lcDocmaker) << "no notification service on the session bus";
        return;
    }
    const QString summary = success ? program + u"：完成"_s : program + u"：失败"_s;
    // The argument types must match Notify's D-Bus signature, so the replaces-id is an unsigned 0
    // (a new notification); -1 leaves the expiry time to the server.
    notifications.call(u"Notify"_s, program, 0u, success ? u"x-office-document"_s : u"dialog-error"_s, summary,
                       message, QStringList(), QVariantMap(), -1);
}

} // namespace tarvic::docmaker
