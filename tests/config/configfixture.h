#pragma once

#include "core/config/gbk.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

// Small helpers for tests that write configuration files into a temporary folder.
namespace tarvic::testing {

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}

// A GB2312-declared configuration file whose body is given as Unicode text.
inline void writeConfigXml(const QString &path, const QString &body)
{
    writeBytes(path, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n" + gbk::encode(body));
}

// While it lives, a write that would make a file of this process larger than `bytes` fails with
// EFBIG instead of raising SIGXFSZ: a disk that fills up, for an ordinary user and without a
// device of its own. Pipes and terminals are not limited, so the test's own output still goes out.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &m_limit) != 0)
            qFatal("getrlimit failed");
        rlimit lowered = m_limit;
        lowered.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0)
            qFatal("setrlimit failed");
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_limit{};
    void (*m_handler)(int) = nullptr;
};

} // namespace tarvic::testing
