#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace tarvic {

struct AtomicWriteOptions {
    // The mode of a file that does not exist yet; without it, what the umask leaves of 0666. A
    // file that exists keeps its own mode, owner and group.
    std::optional<QFileDevice::Permissions> newFileMode;
};

// Replaces the file at path with bytes, or leaves it as it was. The bytes go to a temporary
// file beside it (<name>.XXXXXX.part) through unbuffered writes, each of them checked, and the
// size on disk is compared before the file is synced and renamed over the target; a disk that
// fills up midway (ENOSPC, EFBIG) leaves the old file whole and no temporary file behind. A
// symbolic link is followed: the file it names is replaced. False with the system's reason in
// *error (when given) on failure.
[[nodiscard]] bool writeFileAtomically(const QString &path, QByteArrayView bytes, QString *error = nullptr,
                                       const AtomicWriteOptions &options = {});

} // namespace tarvic
