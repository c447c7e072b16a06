/*
 * Keeps the mail address book: it reads and writes the XML file, exports and imports CSV, checks
 * addresses and decides which rows a person's classes cover. Both readers build the same MailUser
 * list and share readEnabled and parseMailClasses, but treat bad input differently: the CSV import
 * refuses the line and reports it, while the XML reader keeps the entry, does not check its
 * address and switches it off if the enabled value is unknown. The check functions return the
 * problem as text, and an empty string means there is none.
 */
#include "maillist.h"

#include "maillog.h"
#include "core/config/settingsfile.h"
#include "core/config/taskfile.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

constexpr QStringView kUserTag = u"user";

bool isAtext(QChar c)
{
    // This must come first, because isLetterOrNumber also accepts letters outside ASCII. The dot
    // is not in the set; localPartProblem handles it.
    if (c.unicode() >= 0x80)
        return false;
    return c.isLetterOrNumber() || QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(c);
}

QString localPartProblem(QStringView local)
{
    if (local.isEmpty())
        return u"@ 前面缺少用户名"_s;
    if (local.size() > 64)
        return u"@ 前面的用户名超过 64 个字符"_s;
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (local.size() >= 2 && local.front() == u'"' && local.back() == u'"') {
        for (QChar c : local.mid(1, local.size() - 2)) {
            // Spaces, dots and "@" are allowed between the quotes. Backslash escapes are not
            // supported, so a quote cannot appear inside.
            if (c.unicode() < 0x20 || c.unicode() >= 0x7f || c == u'"' || c == u'\\')
                return u"引号中的用户名含有不允许的字符"_s;
        }
        return {};
    }
    if (local.front() == u'.' || local.back() == u'.' || local.contains(u".."))
        return u"用户名不能以点开头或结尾，也不能有连续的点"_s;
    for (QChar c : local) {
        if (c != u'.' && !isAtext(c))
            return u"用户名含有不允许的字符“%1”"_s.arg(c);
    }
    return {};
}

QString domainProblem(QStringView domain)
{
    if (domain.isEmpty())
        return u"@ 后面缺少域名"_s;
    // An address literal is judged here alone; the label rules below do not apply to it.
    if (domain.front() == u'[' && domain.back() == u']') {
        QStringView literal = domain.mid(1, domain.size() - 2);
        // Each part may run from 0 to 255: the three choices cover 250-255, 200-249 and up to 199.
        static const QRegularExpression ipv4(
            u"^((25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.){3}(25[0-5]|2[0-4]\\d|1?\\d?\\d)$"_s);
        // Asks for the prefix, then hex digits, dots and colons with at least one colon among
        // them.
        static const QRegularExpression ipv6(u"^IPv6:[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*$"_s);
        const QString text = literal.toString();
        return ipv4.match(text).hasMatch() || ipv6.match(text).hasMatch() ? QString() : u"方括号中不是 IP 地址"_s;
    }
    if (domain.size() > 253)
        return u"域名超过 253 个字符"_s;
    for (QStringView label : domain.split(u'.')) {
        // Must come before the front() and back() calls below, which need a character. "a..b"
        // splits into "a", an empty label and "b".
        if (label.isEmpty())
            return u"域名中有空的部分（连续的点或以点开头结尾）"_s;
        if (label.size() > 63)
            return u"域名的一段超过 63 个字符"_s;
        if (label.front() == u'-' || label.back() == u'-')
            return u"域名的一段不能以“-”开头或结尾"_s;
        for (QChar c : label) {
            if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || c == u'-'))
                return u"域名含有不允许的字符“%1”"_s.arg(c);
        }
    }
    return {};
}

// Empty text means enabled. For an unknown word *ok is false, and the caller decides what becomes
// of the entry.
bool readEnabled(QStringView text, bool *ok)
{
    const QString value = text.trimmed().toString().toLower();
    *ok = true;
    if (value.isEmpty() || value == u"1" || value == u"true" || value == u"yes" || value == u"是")
        return true;
    if (value == u"0" || value == u"false" || value == u"no" || value == u"否")
        return false;
    *ok = false;
    return false;
}

QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    // Inner quotes are doubled, so a"b is written as "a""b"; csvRecords turns it back.
    return u'"' + QString(text).replace(u"\""_s, u"\"\""_s) + u'"';
}

// RFC 4180 records; a quoted field may hold commas, quotes and line breaks. Each record comes with
// the line it starts on.
QList<std::pair<int, QStringList>> csvRecords(const QString &text)
{
    QList<std::pair<int, QStringList>> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    // Tells a record holding just "" from a blank line: both leave one empty field, but only the
    // first has started something. It is reset per record, not per field.
    bool fieldStarted = false;
    int line = 1;
    int recordLine = 1;
    auto endRecord = [&] {
        fields.append(field);
        // Blank lines are dropped here, though they still count for the line numbers.
        if (!(fields.size() == 1 && fields.front().isEmpty() && !fieldStarted))
            records.append({recordLine, fields});
        fields.clear();
        field.clear();
        fieldStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                // Two quotes in a row stand for one; the second is skipped so that it does not
                // close the field.
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only at its start; in the middle of plain text it is an
        // ordinary character.
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
            // After a comma another field is due, even an empty one, so "a," gives two fields.
            fieldStarted = true;
        } else if (c == u'\r') {
            // Dropped outside quotes, so CRLF and LF files read alike.
            continue;
        } else if (c == u'\n') {
            endRecord();
            recordLine = ++line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // The last record may lack a line break. After a final break nothing is pending, and no empty
    // record is added.
    if (fieldStarted || !field.isEmpty() || !fields.isEmpty())
        endRecord();
    return records;
}

} // namespace

QString mailAddressProblem(const QString &address)
{
    if (address.trimmed().isEmpty())
        return u"邮件地址为空"_s;
    if (address != address.trimmed())
        return u"邮件地址前后不能有空格"_s;
    if (address.size() > 254)
        return u"邮件地址超过 254 个字符"_s;
    // The last "@" separates the parts, because a quoted local part may hold one itself.
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < 0)
        return u"邮件地址缺少“@”"_s;
    const QString local = address.left(at);
    if (!(local.startsWith(u'"') && local.endsWith(u'"')) && local.contains(u'@'))
        return u"邮件地址只能有一个“@”"_s;
    if (QString problem = localPartProblem(local); !problem.isEmpty())
        return problem;
    return domainProblem(QStringView(address).mid(at + 1));
}

// " A | B / C ||/" gives "A" and "B/C".
QStringList parseMailClasses(const QString &text)
{
    QStringList classes;
    for (const QString &part : text.split(u'|')) {
        QStringList names;
        for (const QString &name : part.split(u'/')) {
            if (!name.trimmed().isEmpty())
                names.append(name.trimmed());
        }
        if (!names.isEmpty())
            classes.append(names.join(u'/'));
    }
    return classes;
}

QString joinMailClasses(const QStringList &classes)
{
    // Parsing the joined text again cleans up names from any source, so what is written reads back
    // as the same list.
    return parseMailClasses(classes.join(u'|')).join(u'|');
}

bool rowInMailClasses(const QString &topclass, const QStringList &classes)
{
    if (classes.isEmpty())
        return true;
    QStringList categories = topclass.split(kTopclassSeparator.toString());
    // split returns at least one part, so there is an entry to remove even for an empty topclass.
    categories.removeLast(); // the page's own name
    for (const QString &mailClass : classes) {
        const QStringList path = mailClass.split(u'/');
        // A class covers everything beneath it, compared by whole names: "A" covers "A/B" but not
        // "AB", and "A/B" does not cover "A". The size check must come first, as std::equal reads
        // as many categories as the path has names.
        if (path.size() <= categories.size() && std::equal(path.begin(), path.end(), categories.begin()))
            return true;
    }
    return false;
}

MailUsers readMailList(const QString &path, XmlReadError *error)
{
    SettingsFile file(path);
    if (error)
        *error = file.readError();
    MailUsers users;
    for (XmlNode entry = file.root().firstChildElement(kUserTag); !entry.isNull();
         entry = entry.nextSiblingElement(kUserTag)) {
        MailUser user;
        user.name = entry.attribute(u"name");
        user.mail = entry.attribute(u"mail").trimmed();
        bool ok = false;
        user.enabled = readEnabled(entry.attribute(u"enabled"), &ok);
        if (!ok)
            user.enabled = false;
        user.classes = parseMailClasses(entry.attribute(u"classes"));
        users.append(user);
    }
    return users;
}

bool writeMailList(const QString &path, const MailUsers &users)
{
    // The document is built from nothing, so the list passed in must be complete: entries missing
    // from it are not carried over.
    XmlDocument document = XmlDocument::create(u"config");
    XmlNode root = document.documentElement();
    for (const MailUser &user : users) {
        XmlNode entry = root.appendChildElement(kUserTag);
        // XML cannot hold most control characters, so they are removed from the texts before
        // saving.
        entry.setAttribute(u"name", withoutNonXmlCharacters(user.name));
        entry.setAttribute(u"mail", withoutNonXmlCharacters(user.mail));
        entry.setAttribute(u"enabled", user.enabled ? u"1" : u"0");
        entry.setAttribute(u"classes", withoutNonXmlCharacters(joinMailClasses(user.classes)));
    }
    if (!document.save(path)) {
        qCWarning(lcMail) << "address book not written:" << path;
        return false;
    }
    return true;
}

QByteArray mailUsersToCsv(const MailUsers &users)
{
    // The import reads columns by position, so a change of order here must be made in
    // mailUsersFromCsv too.
    QString text = u"name,mail,enabled,classes\r\n"_s;
    for (const MailUser &user : users) {
        text += csvField(user.name) + u',' + csvField(user.mail) + u',' + (user.enabled ? u'1' : u'0') + u','
            + csvField(joinMailClasses(user.classes)) + u"\r\n";
    }
    return text.toUtf8();
}

CsvImport mailUsersFromCsv(const QByteArray &bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    CsvImport result;
    const auto records = csvRecords(QString::fromUtf8(data));
    for (const auto &[line, fields] : records) {
        // Only the first record can be a header, and just its first two names are compared. A
        // later "name,mail" line is treated as data and refused for its address.
        if (line == records.front().first && fields.size() >= 2 && fields.at(0).trimmed().toLower() == u"name"
            && fields.at(1).trimmed().toLower() == u"mail")
            continue;
        MailUser user;
        // value() gives an empty string for a missing column, so a line with just a name and an
        // address imports as enabled and with no classes, which means every row.
        user.name = fields.value(0).trimmed();
        user.mail = fields.value(1).trimmed();
        if (const QString problem = mailAddressProblem(user.mail); !problem.isEmpty()) {
            result.problems.append(u"第 %1 行：%2（%3）"_s.arg(line).arg(problem, user.mail));
            // A refused line does not stop the import; the lines after it are still read.
            continue;
        }
        bool ok = false;
        user.enabled = readEnabled(fields.value(2), &ok);
        if (!ok) {
            result.problems.append(u"第 %1 行：“启用”只能是 1 或 0（%2）"_s.arg(line).arg(fields.value(2)));
            continue;
        }
        user.classes = parseMailClasses(fields.value(3));
        // Repeated addresses are not filtered out here.
        result.users.append(user);
    }
    return result;
}

} // namespace tarvic
