#pragma once

#include "core/config/xmldocument.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvic {

// One person of the address book (config/maillist.xml).
struct MailUser {
    QString name;
    QString mail;
    bool enabled = true;
    // Category paths from the root of the monitor tree, names joined with "/"; none = every row.
    QStringList classes;

    friend bool operator==(const MailUser &, const MailUser &) = default;
};
using MailUsers = QList<MailUser>;

// Why an address is not one a mail server takes; empty when it is. The common subset of an
// RFC 5322 mail address: a dot-atom local part (or a quoted one), "@", a domain of dot-separated
// labels or an address literal in brackets.
QString mailAddressProblem(const QString &address);
inline bool isValidMailAddress(const QString &address) { return mailAddressProblem(address).isEmpty(); }

// The classes attribute: "类一|类二/子类" (empty parts dropped, spaces around names trimmed).
QStringList parseMailClasses(const QString &text);
QString joinMailClasses(const QStringList &classes);

// True when a row of the monitor page whose topclass is `topclass` (category names and the
// page's name joined by "{+}") belongs to one of the classes; with no classes, every row does.
bool rowInMailClasses(const QString &topclass, const QStringList &classes);

// The address book file. A file that exists and cannot be read fills *error and gives nothing.
MailUsers readMailList(const QString &path, XmlReadError *error = nullptr);
// Replaces the file (the station's GB2312 writer, atomically). False when it could not be written.
[[nodiscard]] bool writeMailList(const QString &path, const MailUsers &users);

// CSV (UTF-8, RFC 4180 quoting) with the header "name,mail,enabled,classes".
QByteArray mailUsersToCsv(const MailUsers &users);
struct CsvImport {
    MailUsers users;
    QStringList problems; // "第 N 行：…", one per refused line
};
// Reads the export's layout; a header line is recognised and skipped. A line whose address is
// not valid is refused and named; "enabled" is 1/0, true/false, 是/否 (empty = enabled).
CsvImport mailUsersFromCsv(const QByteArray &bytes);

} // namespace tarvic
