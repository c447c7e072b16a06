/*
 * Converts between mailpush.xml and MailPushSettings. Reading is lenient: a missing or unusable
 * number falls back to its default, and an unknown security word means no encryption. Writing is
 * strict: it changes only elements the file already has and gives up with a reason when one is
 * missing, the password cannot be sealed or the save fails. The password is plain in the struct
 * and sealed in the file.
 */
#include "mailpushsettings.h"

#include "maillog.h"
#include "core/config/settingsfile.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// These words are part of the file format: readMailPushSettings compares against them and the
// settings dialog keeps them as combo box data, so a change has to be made in all three places.
QString securityName(MailPushSettings::Security security)
{
    switch (security) {
    case MailPushSettings::Security::StartTls:
        return u"starttls"_s;
    case MailPushSettings::Security::Tls:
        return u"tls"_s;
    case MailPushSettings::Security::None:
        break;
    }
    return u"none"_s;
}

namespace {

// toInt fails on empty text, trailing letters and values beyond int; these give the fallback, as
// does a number under the minimum. For interval (fallback 5, minimum 1), "15 " reads as 15, while
// "0" and "5m" read as 5.
int readNumber(const QString &text, int fallback, int minimum)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= minimum ? value : fallback;
}

} // namespace

MailPushSettings readMailPushSettings(const QString &path, const PasswordProtector &protector, QString *passwordProblem)
{
    MailPushSettings settings;
    SettingsFile file(path);
    const XmlNode smtp = file.next(u"smtp");
    settings.host = smtp.attribute(u"host").trimmed();
    settings.port = readNumber(smtp.attribute(u"port"), 25, 1);
    const QString security = smtp.attribute(u"security").trimmed().toLower();
    settings.security = security == u"starttls" ? MailPushSettings::Security::StartTls
        : security == u"tls"                    ? MailPushSettings::Security::Tls
                                                : MailPushSettings::Security::None;
    settings.user = smtp.attribute(u"user");
    QString problem;
    settings.password = protector.unprotect(smtp.attribute(u"password"), &problem);
    if (!problem.isEmpty())
        qCWarning(lcMail) << "mail password cannot be opened:" << problem;
    if (passwordProblem)
        *passwordProblem = problem;
    settings.from = smtp.attribute(u"from").trimmed();
    // The check goes off for the word false alone, in any case; a missing attribute or another
    // word such as "no" leaves it on.
    settings.verifyCertificate = smtp.attribute(u"verify").trimmed().toLower() != u"false";
    settings.caFile = smtp.attribute(u"cafile").trimmed();
    const XmlNode push = file.next(u"push");
    settings.intervalMinutes = readNumber(push.attribute(u"interval"), 5, 1);
    settings.threshold = readNumber(push.attribute(u"threshold"), 1, 1);
    // An absent subject keeps the default, while subject="" reads as an empty subject.
    if (push.hasAttribute(u"subject"))
        settings.subject = push.attribute(u"subject");
    return settings;
}

bool writeMailPushSettings(const QString &path, const MailPushSettings &settings, const PasswordProtector &protector,
                           QString *reason)
{
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        qCWarning(lcMail) << "mail settings not written:" << path << why;
        return false;
    };
    SettingsFile file(path);
    if (!file.isLoaded())
        return fail(file.readError().isError() ? file.readError().describe() : u"文件不存在"_s);
    // Sealing comes before the first setAttribute, so a key failure leaves the elements as they
    // were. An empty password is stored as an empty attribute, without sealing.
    QString sealed;
    if (!settings.password.isEmpty()) {
        sealed = protector.protect(settings.password);
        if (sealed.isEmpty())
            return fail(u"密码无法加密保存（密钥文件 %1 不可用）"_s.arg(protector.keyFile()));
    }
    XmlNode smtp = file.next(u"smtp");
    XmlNode push = file.next(u"push");
    if (smtp.isNull() || push.isNull())
        return fail(u"缺少 smtp 或 push 元素"_s);
    smtp.setAttribute(u"host", withoutNonXmlCharacters(settings.host.trimmed()));
    smtp.setAttribute(u"port", QString::number(settings.port));
    smtp.setAttribute(u"security", securityName(settings.security));
    smtp.setAttribute(u"user", withoutNonXmlCharacters(settings.user));
    smtp.setAttribute(u"password", sealed);
    smtp.setAttribute(u"from", withoutNonXmlCharacters(settings.from.trimmed()));
    // With the check on, the attribute is removed, since a verify="false" from an earlier save
    // would otherwise turn it off again at the next read.
    if (!settings.verifyCertificate)
        smtp.setAttribute(u"verify", u"false");
    else
        smtp.removeAttribute(u"verify");
    push.setAttribute(u"interval", QString::number(settings.intervalMinutes));
    push.setAttribute(u"threshold", QString::number(settings.threshold));
    push.setAttribute(u"subject", withoutNonXmlCharacters(settings.subject));
    if (!file.save())
        return fail(u"保存配置文件失败"_s);
    return true;
}

} // namespace tarvic
