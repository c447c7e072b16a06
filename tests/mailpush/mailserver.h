/*
 * Runs a Python SMTP server as a child process and turns the mails it saves into values a test can
 * compare. MailServer starts the process when constructed, learns the port from the first line it
 * prints, and kills it when destroyed. The server writes .eml files into a temporary folder;
 * mails() reads them in order of number and passes each through parseMail, which uses decodeHeader
 * for the header values. The folder and port outlast stop(), so a test can stop the server and
 * start it again.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A real mail server for the tests: tests/mailpush/smtpserver.py on Debian's python3-aiosmtpd,
// listening on 127.0.0.1. Each accepted mail is read back from its folder.
namespace tarvic::testing {

using namespace Qt::Literals::StringLiterals;

// text and html stay empty when the mail has no part of that type. A header that occurs twice
// keeps its last value.
struct ReceivedMail {
    QStringList envelope; // RCPT TO addresses
    QHash<QString, QString> headers; // lower-case names, encoded words decoded
    QString text;
    QString html;
};

inline QString decodeHeader(const QString &value)
{
    static const QRegularExpression word(u"=\\?UTF-8\\?B\\?([^?]*)\\?="_s, QRegularExpression::CaseInsensitiveOption);
    QString result = value;
    result.replace(u"?=\r\n =?"_s, u"?==?"_s);
    QByteArray bytes;
    QString out;
    qsizetype position = 0;
    for (auto it = word.globalMatch(result); it.hasNext();) {
        const auto match = it.next();
        out += result.mid(position, match.capturedStart() - position).trimmed();
        bytes = QByteArray::fromBase64(match.captured(1).toLatin1());
        out += QString::fromUtf8(bytes);
        position = match.capturedEnd();
    }
    return out + result.mid(position);
}

inline ReceivedMail parseMail(const QByteArray &file)
{
    ReceivedMail mail;
    const qsizetype firstLine = file.indexOf("\r\n");
    // The first line is not part of the mail: after five leading characters it holds the
    // recipients, separated by commas.
    mail.envelope = QString::fromUtf8(file.mid(5, firstLine - 5)).split(u',');
    const QByteArray message = file.mid(firstLine + 2);
    const qsizetype headerEnd = message.indexOf("\r\n\r\n");
    QString name;
    for (const QByteArray &line : message.left(headerEnd).split('\n')) {
        const QString text = QString::fromUtf8(line).remove(u'\r');
        // A line starting with a space or tab continues the header before it. The line break is
        // put back because decodeHeader looks for it between encoded words.
        if (text.startsWith(u' ') || text.startsWith(u'\t')) {
            mail.headers[name] += u"\r\n"_s + text;
            continue;
        }
        name = text.section(u':', 0, 0).toLower();
        // Takes everything after the first colon, so a value with colons of its own, such as a
        // time, stays whole.
        mail.headers[name] = text.section(u':', 1).trimmed();
    }
    // Decoding waits until all lines are joined, as an encoded value may go on over several of
    // them.
    for (auto it = mail.headers.begin(); it != mail.headers.end(); ++it)
        it.value() = decodeHeader(it.value());
    const QString type = mail.headers.value(u"content-type"_s);
    const QString boundary = type.section(u"boundary=\""_s, 1).section(u'"', 0, 0);
    const QByteArray body = message.mid(headerEnd + 4);
    QList<QByteArray> pieces;
    if (!boundary.isEmpty()) {
        const QByteArray marker = "--" + boundary.toLatin1();
        qsizetype at = body.indexOf(marker);
        // Each piece lies between two markers. Two parts have three markers, the last one closing
        // the mail, and the search ends there because no further marker follows.
        while (at >= 0) {
            const qsizetype next = body.indexOf(marker, at + marker.size());
            if (next < 0)
                break;
            pieces.append(body.mid(at + marker.size(), next - at - marker.size()));
            at = next;
        }
    } else {
        // A mail without a boundary is one piece, headers included, because the loop below finds
        // the type in the piece's own head.
        pieces.append(message);
    }
    for (const QByteArray &piece : pieces) {
        const qsizetype end = piece.indexOf("\r\n\r\n");
        const QByteArray head = piece.left(end).toLower();
        // Expects each part in base64; fromBase64 skips the line breaks inside it.
        const QString decoded = QString::fromUtf8(QByteArray::fromBase64(piece.mid(end + 4)));
        if (head.contains("text/html"))
            mail.html = decoded;
        else if (head.contains("text/plain"))
            mail.text = decoded;
    }
    return mail;
}

// Stands outside MailServer because the default values of a nested struct's members cannot yet be
// used in a default argument of the enclosing class.
struct MailServerOptions {
    QString security = u"none"_s;
    QString certificate;
    QString key;
    QString user;
    QString password;
    QStringList refuse;
    int port = 0;
};

class MailServer {
public:
    using Options = MailServerOptions;

    explicit MailServer(const Options &options = {}) : m_options(options) { start(); }
    ~MailServer() { stop(); }

    // A later start asks for the port of the first one: if the server said 40123, it is started
    // again on 40123 and clients keep their settings. A failed start ends the whole test program
    // through qFatal.
    void start()
    {
        QStringList arguments = {QStringLiteral(TARVIC_SOURCE_DIR "/tests/mailpush/smtpserver.py"),
                                 u"--out"_s, m_dir.path(), u"--security"_s, m_options.security,
                                 u"--port"_s, QString::number(m_port ? m_port : m_options.port)};
        if (!m_options.certificate.isEmpty())
            arguments << u"--cert"_s << m_options.certificate << u"--key"_s << m_options.key;
        if (!m_options.user.isEmpty())
            arguments << u"--user"_s << m_options.user << u"--password"_s << m_options.password;
        for (const QString &address : m_options.refuse)
            arguments << u"--refuse"_s << address;
        // Error output goes straight to the test's own, so only standard output is searched for
        // the port line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(u"/usr/bin/python3"_s, arguments);
        if (!m_process.waitForStarted(5000))
            qFatal("the test mail server did not start (python3-aiosmtpd installed?)");
        QByteArray line;
        // The line may arrive in pieces, so reading goes on until a newline, or until 10 seconds
        // pass without data or the process ends.
        while (!line.contains('\n') && m_process.waitForReadyRead(10000))
            line += m_process.readAll();
        if (!line.startsWith("PORT "))
            qFatal("the test mail server did not say its port: %s", line.constData());
        m_port = line.mid(5).trimmed().toInt();
    }
    void stop()
    {
        // Lets the destructor run after an explicit stop().
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    int port() const { return m_port; }

    QList<ReceivedMail> mails() const
    {
        QList<ReceivedMail> result;
        QStringList names = QDir(m_dir.path()).entryList({u"*.eml"_s}, QDir::Files);
        // Sorts by number: as text, 10.eml would come before 2.eml.
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return a.section(u'.', 0, 0).toInt() < b.section(u'.', 0, 0).toInt();
        });
        for (const QString &name : names) {
            QFile file(m_dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                result.append(parseMail(file.readAll()));
        }
        return result;
    }
    void clear() const
    {
        for (const QString &name : QDir(m_dir.path()).entryList({u"*.eml"_s}, QDir::Files))
            QFile::remove(m_dir.filePath(name));
    }

private:
    Options m_options;
    // The destructor stops the server before the members are destroyed, so the folder is removed
    // only after the process that writes to it was killed.
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// A self-signed certificate for 127.0.0.1 and localhost, made with openssl.
inline bool makeCertificate(const QString &folder, QString &certificate, QString &key)
{
    certificate = folder + u"/cert.pem"_s;
    key = folder + u"/key.pem"_s;
    QProcess openssl;
    // The key gets no passphrase, so the server can load it unattended. The alternative names
    // cover clients that connect by address as well as by name.
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"2"_s,
                                 u"-subj"_s, u"/CN=localhost"_s, u"-addext"_s,
                                 u"subjectAltName=IP:127.0.0.1,DNS:localhost"_s, u"-keyout"_s, key, u"-out"_s,
                                 certificate});
    // False also when openssl cannot be started or takes over a minute; both paths are set even
    // then, so check the result before using them.
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

} // namespace tarvic::testing
