/*
 * Seals a password with libsodium's secretbox under a key kept in a file, and opens it again.
 * Sealing obtains its key through loadOrCreateKey, which may write a new key file, while opening
 * goes through loadKey, which only reads. The stored text is the marker followed by Base64 of the
 * nonce, the authentication tag and the encrypted bytes. Both directions return an empty string on
 * failure, and opening can also give the reason.
 */
#include "passwordprotector.h"

#include "atomicfile.h"
#include "configlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

PasswordProtector::PasswordProtector(QString keyFile) : m_keyFile(std::move(keyFile)) {}

PasswordProtector PasswordProtector::forCurrentUser()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return PasswordProtector(folder + u"/tarvic-station/password.key");
}

// Only the read and write bits of group and others are tested: mode 0640 leaves ReadGroup in the
// mask and counts as exposed, 0600 leaves nothing. A missing file is not exposed, so loadKey
// reports it separately.
bool PasswordProtector::keyFileIsExposed() const
{
    const QFileInfo info(m_keyFile);
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    return info.exists() && (info.permissions() & others) != 0;
}

QByteArray PasswordProtector::loadKey(QString *reason) const
{
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return QByteArray();
    };
    // sodium_init returns 1 when the library is already set up, so calling it before each use is
    // fine and only a negative result is a failure.
    if (sodium_init() < 0)
        return refuse(u"the encryption library cannot be initialised"_s);
    if (keyFileIsExposed()) {
        qCWarning(lcConfig) << "the key file" << m_keyFile << "may be read by other users and is not used; "
                            << "make it private with: chmod 600" << m_keyFile;
        return refuse(u"the password key file %1 may be read by other users and is not used; make it private with: chmod 600 %1"_s.arg(m_keyFile));
    }
    if (!QFileInfo::exists(m_keyFile))
        return refuse(u"the password key file %1 is missing (the password was sealed with a key that is not there; type the password again in the database settings)"_s.arg(m_keyFile));
    QFile existing(m_keyFile);
    if (!existing.open(QIODevice::ReadOnly))
        return refuse(u"the password key file %1 cannot be read: %2"_s.arg(m_keyFile, existing.errorString()));
    const QByteArray key = existing.readAll();
    // The secretbox functions read exactly this many bytes through a raw pointer, so a shorter key
    // would be read past its end.
    if (key.size() != crypto_secretbox_KEYBYTES)
        return refuse(u"the password key file %1 is damaged (%2 bytes instead of %3)"_s.arg(m_keyFile).arg(key.size()).arg(crypto_secretbox_KEYBYTES));
    return key;
}

QByteArray PasswordProtector::loadOrCreateKey() const
{
    // An existing file is never replaced, even when loadKey refuses it: a new key could not open
    // passwords sealed with the old one.
    if (QFile::exists(m_keyFile))
        return loadKey();
    if (sodium_init() < 0)
        return {};
    QDir().mkpath(QFileInfo(m_keyFile).absolutePath());
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // A key that is not on disk whole must not seal anything: the password would be lost with it.
    QString error;
    // Owner-only permissions are needed here, otherwise keyFileIsExposed would refuse the key at
    // the next load.
    if (!writeFileAtomically(m_keyFile, key, &error, {QFileDevice::ReadOwner | QFileDevice::WriteOwner})) {
        qCWarning(lcConfig).noquote() << "no password key:" << error;
        return {};
    }
    return key;
}

QString PasswordProtector::protect(const QString &plain) const
{
    if (plain.isEmpty())
        return {};
    const QByteArray key = loadOrCreateKey();
    if (key.isEmpty())
        return {};
    const QByteArray message = plain.toUtf8();
    // One buffer holds nonce, tag and ciphertext in that order. With a 24-byte nonce and a 16-byte
    // tag, an 8-byte password takes 48 bytes, which become 64 Base64 characters.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // Each sealing draws a fresh nonce, because secretbox must not reuse one under the same key.
    // The same password therefore gives a different stored text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                          nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return kMarker + QString::fromLatin1(sealed.toBase64());
}

QString PasswordProtector::unprotect(const QString &stored, QString *reason) const
{
    if (reason)
        reason->clear();
    if (!isProtected(stored))
        return stored;
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return QString();
    };
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(kMarker.size()).toLatin1());
    // Guarantees that the message length computed below is not negative; exactly 40 bytes would
    // leave room for an empty message.
    if (sealed.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return refuse(u"the sealed password is damaged"_s);
    // Without a key nothing sealed can be opened; reading never makes one.
    const QByteArray key = loadKey(reason);
    if (key.isEmpty())
        return {};
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    const qsizetype cipherLength = sealed.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray message(cipherLength - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // The tag is verified as part of opening, so a wrong key or a single altered byte ends here
    // and the message buffer is not returned.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, quint64(cipherLength), nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return refuse(u"the password key in %1 does not open the sealed password (it was sealed with another key, or it is damaged)"_s.arg(m_keyFile));
    return QString::fromUtf8(message);
}

} // namespace tarvic
