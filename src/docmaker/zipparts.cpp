/*
 * Moves an Office Open XML package between a zip container and a map from part name to bytes, with
 * libzip doing the packing. Reading copies the entries' bytes into the map, so nothing depends on
 * the archive afterwards. Writing builds the whole container in memory first and only then hands
 * it to writeFileAtomically, so a packing failure leaves the target file untouched. When libzip
 * fails, its text is copied into the caller's error string before the object that owns it is
 * released.
 */
#include "zipparts.h"

#include "core/config/atomicfile.h"

#include <QFile>

#include <zip.h>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::docmaker {

namespace {

// A file that cannot be opened gives an empty array and a shorter file gives fewer bytes, so the
// signature comparisons below simply come out false.
QByteArray fileStart(const QString &path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

// Serves zip_open, which on failure leaves only a code and no archive to ask. The text is copied
// into a QString before zip_error_fini, because it belongs to the error object.
QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Goes by the suffix alone, in either case: word/media/image1.PNG is stored, word/document.xml is
// deflated. These picture formats are compressed already, so deflating them again would cost time
// for next to no gain.
bool isStoredAsIs(const QString &name)
{
    static const QStringList packed{u".png"_s, u".jpeg"_s, u".jpg"_s, u".gif"_s};
    for (const QString &suffix : packed) {
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

bool looksLikeZip(const QString &path)
{
    return fileStart(path, 4) == QByteArrayLiteral("PK\x03\x04");
}

// The signature belongs to the compound file container, so other documents kept in that container
// match as well.
bool looksLikeBinaryWord(const QString &path)
{
    return fileStart(path, 8) == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

bool readZipParts(const QString &path, PackageParts *parts, QString *error)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        setError(error, zipErrorText(code));
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    bool ok = true;
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        zip_stat_t stat;
        // Both fields must be marked valid before use: the size sets the buffer length and the
        // name becomes the map key.
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
            || !(stat.valid & ZIP_STAT_NAME)) {
            ok = false;
            break;
        }
        const QString name = QString::fromUtf8(stat.name);
        // A name ending in a slash is a directory entry and has no bytes to keep.
        if (name.endsWith(u'/'))
            continue;
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            ok = false;
            break;
        }
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        // A short read or -1 counts as failure and ends the loop through its condition; an empty
        // part passes as 0 == 0.
        ok = zip_fread(file, bytes.data(), stat.size) == zip_int64_t(stat.size);
        zip_fclose(file);
        parts->insert(name, bytes);
    }
    if (!ok)
        setError(error, QString::fromUtf8(zip_strerror(archive)));
    // Nothing was changed, so the archive is dropped without writing. This has to follow
    // zip_strerror, whose text the archive owns.
    zip_discard(archive);
    return ok;
}

bool zipContainerBytes(const PackageParts &parts, QByteArray *bytes, QString *error)
{
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &zipError);
    // The memory source starts empty, and ZIP_TRUNCATE makes libzip begin a new archive in it
    // instead of looking for an existing one.
    zip_t *archive = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &zipError) : nullptr;
    if (!archive) {
        setError(error, QString::fromUtf8(zip_error_strerror(&zipError)));
        zip_error_fini(&zipError);
        if (memory)
            zip_source_free(memory);
        return false;
    }
    zip_error_fini(&zipError);
    // The container's bytes stay in the source after the archive is closed.
    zip_source_keep(memory);
    QStringList names = parts.keys();
    const QString contentTypes = u"[Content_Types].xml"_s;
    // The map hands out its keys sorted, and capital letters come before '[', so a part such as
    // Pictures/a.png would otherwise precede the content types.
    if (names.removeOne(contentTypes))
        names.prepend(contentTypes);
    for (const QString &name : names) {
        // On a const map operator[] returns a copy, but one sharing its data with the map's entry,
        // so constData() still points to live bytes after this turn of the loop.
        const QByteArray &part = parts[name];
        // The parts outlive zip_close, so the source may borrow their bytes.
        zip_source_t *source = zip_source_buffer(archive, part.constData(), zip_uint64_t(part.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name.toUtf8().constData(), source,
                                                        ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                         : -1;
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it still
            // has to be freed here.
            if (source)
                zip_source_free(source);
            setError(error, QString::fromUtf8(zip_strerror(archive)));
            zip_discard(archive);
            zip_source_free(memory);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), isStoredAsIs(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The parts are read and compressed only now. A failed close leaves the archive open, hence
    // the discard, and the extra reference to the memory source is given back on every way out.
    if (zip_close(archive) != 0) {
        setError(error, QString::fromUtf8(zip_strerror(archive)));
        zip_discard(archive);
        zip_source_free(memory);
        return false;
    }
    bool ok = zip_source_open(memory) == 0;
    if (ok) {
        // Seeking to the end and asking for the position gives the container's size; the source is
        // then rewound so that the read starts at its first byte.
        ok = zip_source_seek(memory, 0, SEEK_END) == 0;
        const zip_int64_t size = ok ? zip_source_tell(memory) : -1;
        ok = size >= 0 && zip_source_seek(memory, 0, SEEK_SET) == 0;
        if (ok) {
            bytes->resize(qsizetype(size));
            ok = zip_source_read(memory, bytes->data(), zip_uint64_t(size)) == size;
        }
        if (!ok)
            setError(error, QString::fromUtf8(zip_error_strerror(zip_source_error(memory))));
        zip_source_close(memory);
    } else {
        setError(error, QString::fromUtf8(zip_error_strerror(zip_source_error(memory))));
    }
    zip_source_free(memory);
    return ok;
}

bool writeZipParts(const QString &path, const PackageParts &parts, QString *error)
{
    QByteArray bytes;
    return zipContainerBytes(parts, &bytes, error) && writeFileAtomically(path, bytes, error);
}

} // namespace tarvic::docmaker
