/*
 * Gives a file new contents by filling a temporary file beside it and renaming that into place.
 * The target is resolved and checked first; then the temporary file is created, given its owner
 * and mode, filled, measured, synced and closed, and the rename comes last. The system calls
 * report through errno, which the failure paths save before they clean up, and the reason goes out
 * through the optional error string.
 */
#include "atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

QString reasonFor(const QString &what, const QString &path, int errorCode)
{
    // One arg call fills all three places, so a path that itself contains "%3" is not taken for a
    // placeholder.
    return u"%1 %2: %3"_s.arg(what, path, qt_error_string(errorCode));
}

// A new name beside the target, opened exclusively with 0666 so that the kernel applies the
// umask as it does to any new file.
int createTemporary(const QString &target, QString *name)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString random;
        // sizeof letters counts the closing null, so bounded(62) picks an index from 0 to 61.
        for (int i = 0; i < 6; ++i)
            random += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        *name = target + u'.' + random + u".part"_s;
        const int fd = ::open(QFile::encodeName(*name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another attempt; a missing folder or a denied
        // permission would fail under the next name too.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

mode_t modeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH}};
    // ReadOwner, WriteOwner and ReadGroup together give 0640. ReadUser, WriteUser and ExeUser have
    // no row here and add nothing.
    for (const auto &[permission, bit] : bits) {
        if (permissions & permission)
            mode |= bit;
    }
    return mode;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked: of 10000 it may accept 4096, and the next round
        // offers the remaining 5904.
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Zero bytes written sets no errno, so one is supplied; going on could loop forever.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

bool writeFileAtomically(const QString &path, QByteArrayView bytes, QString *error, const AtomicWriteOptions &options)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Renaming over a symbolic link would replace the link itself, so the rename has to aim at the
    // file behind it.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // Through every link of a chain; a link to nothing yet makes its target.
        target = info.canonicalFilePath();
        if (target.isEmpty())
            target = info.symLinkTarget();
    }
    const QByteArray targetName = QFile::encodeName(target);

    struct stat existing {};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return fail(u"cannot replace %1: not a regular file"_s.arg(target));

    QString partName;
    const int fd = createTemporary(target, &partName);
    if (fd < 0) {
        const int code = errno;
        return fail(reasonFor(u"cannot create a file beside"_s, target, code));
    }
    const QByteArray part = QFile::encodeName(partName);
    // For failures while fd is open. errno must still be that of the failed call, and it is saved
    // first because close and unlink may overwrite it.
    const auto abandon = [&](const QString &what) {
        const int code = errno;
        ::close(fd);
        ::unlink(part.constData());
        return fail(reasonFor(what, target, code));
    };

    if (exists) {
        // The new file takes the old one's place for everyone who could use it. Only root may give
        // a file away, so the owner is kept where this user may keep it, the group where it is one
        // of the user's own.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            && ::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            (void)::fchown(fd, uid_t(-1), existing.st_gid);
        // Comes after fchown, which may clear the set-user-ID and set-group-ID bits. fchmod
        // ignores the umask, so the old mode is restored exactly.
        if (::fchmod(fd, existing.st_mode & 07777) != 0)
            return abandon(u"cannot keep the mode of"_s);
    } else if (options.newFileMode && ::fchmod(fd, modeOf(*options.newFileMode)) != 0) {
        return abandon(u"cannot set the mode of"_s);
    }

    if (!writeAll(fd, bytes))
        return abandon(u"cannot write"_s);
    struct stat written {};
    if (::fstat(fd, &written) != 0)
        return abandon(u"cannot check"_s);
    if (written.st_size != off_t(bytes.size())) {
        // A wrong size is no failed system call, so abandon needs an errno set by hand.
        errno = EIO;
        return abandon(u"incomplete write of"_s);
    }
    // The data must reach the disk before the rename, or a power cut could leave the new name on
    // an incomplete file.
    if (::fsync(fd) != 0)
        return abandon(u"cannot sync"_s);
    // abandon is not used from here on: it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(part.constData());
        return fail(reasonFor(u"cannot write"_s, target, code));
    }
    // rename swaps the name in one step only within one file system, which is why the temporary
    // file lies in the target's own folder.
    if (::rename(part.constData(), targetName.constData()) != 0) {
        const int code = errno;
        ::unlink(part.constData());
        return fail(reasonFor(u"cannot replace"_s, target, code));
    }
    // The new name itself must survive a power cut as well.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The replacement has already happened, so a folder that cannot be opened or synced does not
    // turn the result into a failure.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

} // namespace tarvic
