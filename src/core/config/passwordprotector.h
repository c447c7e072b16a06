#pragma once

#include <QByteArray>
#include <QString>

namespace tarvic {

// Keeps the stored database password unreadable to other users: the password is sealed with
// a key of the current user (libsodium secretbox), kept in a file of the user's configuration
// folder that only the user can read. The stored form starts with a marker so that readers can
// tell it from a plain value, which is still accepted as it is.
class PasswordProtector {
public:
    static constexpr QStringView kMarker = u"sbx1:";

    // keyFile: where the user's key lives; created on first use with mode 0600.
    explicit PasswordProtector(QString keyFile);
    // The key file in the current user's configuration folder.
    static PasswordProtector forCurrentUser();

    // The protected form; an empty password stays empty. Empty as well when no key could be
    // had (the caller then cannot store the password safely and must not store it in clear).
    QString protect(const QString &plain) const;
    // The plain password: a plain stored value unchanged, a protected one opened. A protected
    // value that cannot be opened (the key file missing or refused, another user's key, damaged
    // text) gives an empty password, and *reason (when given) says why, naming the key file;
    // it is cleared when nothing went wrong.
    QString unprotect(const QString &stored, QString *reason = nullptr) const;
    static bool isProtected(const QString &stored) { return stored.startsWith(kMarker); }

    const QString &keyFile() const { return m_keyFile; }
    // The key file exists and group or others may read or write it. Such a key is refused (it
    // seals nothing and opens nothing) until its mode is 0600 again.
    bool keyFileIsExposed() const;

private:
    QByteArray loadKey(QString *reason = nullptr) const;
    QByteArray loadOrCreateKey() const;

    QString m_keyFile;
};

} // namespace tarvic
