/*
 * Writes and reads zip archives through libzip, which is loaded at first use. writeArchive() hands
 * libzip a callback source for each entry and lets zip_close() pull the data, so contents need not
 * all be in memory together. Reader::open() lists the directory into m_entries, and data() later
 * unpacks one entry by its position there. The entry points test libZip() before anything calls
 * z(). Failures come back as false or nullopt, with a text in the error if the caller passed one.
 * Checking names with isSafeEntryName() is left to the callers.
 */
#include "platform/archive/ZipArchive.h"

#include "platform/base/LazyLibrary.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <zip.h>

namespace km::zip
{

namespace
{

// libzip's functions, loaded on the first archive (the idle program does not load libzip).
struct LibZip {
    // Stands first because members are initialised in order and the functions below are looked up
    // in it.
    LazyLibrary library{"libzip.so.4"};
    KM_LAZY_FUNCTION(library, zip_close);
    KM_LAZY_FUNCTION(library, zip_discard);
    KM_LAZY_FUNCTION(library, zip_error_fini);
    KM_LAZY_FUNCTION(library, zip_error_init);
    KM_LAZY_FUNCTION(library, zip_error_init_with_code);
    KM_LAZY_FUNCTION(library, zip_error_set);
    KM_LAZY_FUNCTION(library, zip_error_strerror);
    KM_LAZY_FUNCTION(library, zip_error_to_data);
    KM_LAZY_FUNCTION(library, zip_fclose);
    KM_LAZY_FUNCTION(library, zip_file_add);
    KM_LAZY_FUNCTION(library, zip_file_get_error);
    KM_LAZY_FUNCTION(library, zip_file_get_external_attributes);
    KM_LAZY_FUNCTION(library, zip_fopen_index);
    KM_LAZY_FUNCTION(library, zip_fread);
    KM_LAZY_FUNCTION(library, zip_get_error);
    KM_LAZY_FUNCTION(library, zip_get_num_entries);
    KM_LAZY_FUNCTION(library, zip_open);
    KM_LAZY_FUNCTION(library, zip_set_file_compression);
    KM_LAZY_FUNCTION(library, zip_source_free);
    KM_LAZY_FUNCTION(library, zip_source_function);
    KM_LAZY_FUNCTION(library, zip_source_make_command_bitmap);
    KM_LAZY_FUNCTION(library, zip_stat_index);
    KM_LAZY_FUNCTION(library, zip_stat_init);
    // A function added to the table above must be added here too, or its absence shows only when
    // it is called.
    bool complete() const
    {
        return zip_close && zip_discard && zip_error_fini && zip_error_init && zip_error_init_with_code &&
               zip_error_set && zip_error_strerror && zip_error_to_data && zip_fclose && zip_file_add &&
               zip_file_get_error && zip_file_get_external_attributes && zip_fopen_index && zip_fread &&
               zip_get_error && zip_get_num_entries && zip_open && zip_set_file_compression &&
               zip_source_free && zip_source_function && zip_source_make_command_bitmap && zip_stat_index &&
               zip_stat_init;
    }
};

// Null when libzip or one of its functions is missing.
const LibZip *libZip()
{
    // Runs once, and the result stays for the life of the process: after a failed load there is no
    // second try.
    static const LibZip *const table = [] {
        auto *t = new LibZip; // never destroyed: a reader may be closed at the end
        return t->complete() ? t : nullptr;
    }();
    return table;
}

// Past the entry points' check that libZip() is there.
const LibZip &z()
{
    return *libZip();
}

km::Error makeError(int code, const QString &text)
{
    return km::Error::make(kErrorDomain, code, text);
}

QString libzipText(zip_error_t *e)
{
    return QString::fromUtf8(z().zip_error_strerror(e));
}

QString libzipText(int code)
{
    zip_error_t e;
    z().zip_error_init_with_code(&e, code);
    // The text belongs to the error object, so it is copied into a QString before zip_error_fini()
    // releases it.
    const QString text = libzipText(&e);
    z().zip_error_fini(&e);
    return text;
}

// A source whose data the entry's callback makes when libzip opens it, and which drops the data
// when libzip closes it.
struct CallbackSource {
    std::function<QByteArray()> produce;
    QByteArray data;
    qint64 position = 0;
    time_t mtime = 0;
    zip_error_t error;
};

// libzip drives this by command: open, reads until one returns 0, then close. A return of -1 means
// failure, after which libzip fetches the reason with ZIP_SOURCE_ERROR.
zip_int64_t callbackSource(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *s = static_cast<CallbackSource *>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Every open calls the callback afresh. An entry without a callback becomes an empty one.
        s->data = s->produce ? s->produce() : QByteArray();
        s->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // With 100000 bytes of data and a buffer of 65536, the reads return 65536, then 34464,
        // then 0 for the end.
        const qint64 n = std::min<qint64>(qint64(length), s->data.size() - s->position);
        if (n > 0)
            std::memcpy(data, s->data.constData() + s->position, size_t(n));
        s->position += std::max<qint64>(n, 0);
        return std::max<qint64>(n, 0);
    }
    case ZIP_SOURCE_CLOSE:
        s->data = QByteArray();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        z().zip_stat_init(st);
        // Only the time is reported. The size is not known before the callback has run, so it is
        // left unmarked and libzip finds it by reading.
        st->mtime = s->mtime;
        st->valid |= ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return z().zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_FREE:
        z().zip_error_fini(&s->error);
        // Once the source exists libzip owns the state, and this is where it ends; nothing may use
        // it afterwards.
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list of commands ends at -1. A new case above has to be named here for libzip to
        // know of it.
        return z().zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        z().zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

// Nothing reaches the path before zip_close(), so a failure while entries are being added leaves
// an earlier file there as it was.
bool writeArchive(const QString &path, const QList<Entry> &entries, km::Error *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = makeError(WriteError,
                               QStringLiteral("The archive \"%1\" cannot be written: %2").arg(path, text));
        return false;
    };
    if (!libZip())
        return fail(QStringLiteral("libzip cannot be loaded"));
    int code = 0;
    zip_t *archive = z().zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return fail(libzipText(code));
    const time_t now = std::time(nullptr);
    for (const Entry &entry : entries) {
        // On the heap because libzip calls back during zip_close(), long after this pass of the
        // loop.
        auto *state = new CallbackSource{entry.data, {}, 0, now, {}};
        z().zip_error_init(&state->error);
        zip_source_t *source = z().zip_source_function(archive, callbackSource, state);
        if (!source) {
            // No source was made, so no ZIP_SOURCE_FREE will come and the state is released by
            // hand.
            z().zip_error_fini(&state->error);
            delete state;
            // Read before zip_discard(), which frees the archive together with its error.
            const QString text = libzipText(z().zip_get_error(archive));
            z().zip_discard(archive);
            return fail(text);
        }
        const QByteArray name = entry.name.toUtf8();
        // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry: two entries "a.txt"
        // leave one, holding the later data.
        const zip_int64_t index =
            z().zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // A failed add leaves the source with us; freeing it also deletes the state through
            // the callback. After a successful add the archive owns it, so the later failures need
            // only the discard.
            z().zip_source_free(source);
            const QString text = libzipText(z().zip_get_error(archive));
            z().zip_discard(archive);
            return fail(text);
        }
        // The level is held to 1 to 9: 0 becomes 1 and 12 becomes 9.
        if (z().zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE,
                                         zip_uint32_t(std::clamp(entry.level, 1, 9))) != 0) {
            const QString text = libzipText(z().zip_get_error(archive));
            z().zip_discard(archive);
            return fail(text);
        }
    }
    if (entries.isEmpty()) {
        // libzip writes no file for an archive without entries: leave none behind either.
        z().zip_discard(archive);
        QFile::remove(path);
        return true;
    }
    // Here the callbacks run and the data is compressed and written. On failure the archive stays
    // open, so it still has to be discarded.
    if (z().zip_close(archive) != 0) {
        const QString text = libzipText(z().zip_get_error(archive));
        z().zip_discard(archive);
        return fail(text);
    }
    // libzip gives the new file 0666 less the umask: an archive of the user's data is theirs alone.
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0)
        return fail(QStringLiteral("its mode cannot be set"));
    return true;
}

// Accepts relative names with "/" between the parts that do not climb out of their folder:
// "a/b.txt" and "a/" pass, while "/a", "a//b" and "a/../b" do not.
bool isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.size() > 4096)
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    // Refuses a drive prefix such as "C:x"; "1:x" and "ab:c" pass.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &p = parts.at(i);
        // A trailing "/" (a folder entry) leaves one empty last part.
        if (p.isEmpty() && i == parts.size() - 1 && i > 0)
            continue;
        // Compares whole parts, so "..a" and "a..b" are allowed.
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return false;
    }
    return true;
}

struct Reader::Handle {
    zip_t *archive = nullptr;
    ~Handle()
    {
        // Discard rather than close, as a reader has no changes to write.
        if (archive)
            z().zip_discard(archive);
    }
};

Reader::Reader(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
// Defaulted here, below the definition of Handle, because destroying or replacing a unique_ptr
// needs the complete type.
Reader::~Reader() = default;
Reader::Reader(Reader &&) noexcept = default;
Reader &Reader::operator=(Reader &&) noexcept = default;

std::optional<Reader> Reader::open(const QString &path, km::Error *error)
{
    if (!libZip()) {
        if (error)
            *error = makeError(
                OpenError,
                QStringLiteral("The archive \"%1\" cannot be opened: libzip cannot be loaded").arg(path));
        return std::nullopt;
    }
    int code = 0;
    // ZIP_CHECKCONS makes libzip compare the directory with the entries' own headers and refuse an
    // archive where they disagree.
    zip_t *archive = z().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        if (error)
            *error = makeError(
                OpenError,
                QStringLiteral("The archive \"%1\" cannot be opened: %2").arg(path, libzipText(code)));
        return std::nullopt;
    }
    // From here on the handle closes the archive on every return, including the early one in the
    // loop.
    auto handle = std::make_unique<Handle>();
    handle->archive = archive;
    Reader reader(std::move(handle));
    const zip_int64_t count = z().zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // One unreadable entry fails the whole archive. Skipping it would shift the later ones,
        // and data() relies on the position in m_entries being libzip's index.
        if (z().zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            if (error)
                *error = makeError(
                    OpenError, QStringLiteral("The archive \"%1\" has a damaged entry %2.").arg(path).arg(i));
            return std::nullopt;
        }
        EntryInfo info;
        info.index = i;
        info.name = QString::fromUtf8(st.name);
        // An unstated size counts as 0; data() then refuses the entry if any bytes come out of it.
        info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        info.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        info.isDirectory = info.name.endsWith(QLatin1Char('/'));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // The upper 16 bits hold a Unix mode only if the entry was made on Unix. For 0xA1FF0000
        // the shift gives 0xA1FF, octal 120777, whose type bits are those of a symbolic link.
        if (z().zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            info.isSymlink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
        reader.m_entries.append(info);
    }
    return reader;
}

// Although const, this works on libzip's state behind m_handle, so calls on one reader must not
// overlap.
std::optional<QByteArray> Reader::data(qint64 index, qint64 maximumBytes, km::Error *error) const
{
    auto fail = [&](const QString &text) -> std::optional<QByteArray> {
        if (error)
            *error = makeError(EntryError, text);
        return std::nullopt;
    };
    if (index < 0 || index >= m_entries.size())
        return fail(QStringLiteral("The archive has no entry %1.").arg(index));
    const EntryInfo &info = m_entries.at(index);
    // Refuses by the stated size before anything is unpacked. With a limit of 1000, an entry
    // stating 5000 stops here; one stating 10 that unpacks to more than 1000 stops in the loop.
    if (info.size > quint64(maximumBytes))
        return fail(
            QStringLiteral("The entry \"%1\" is larger than %2 bytes.").arg(info.name).arg(maximumBytes));
    zip_file_t *file = z().zip_fopen_index(m_handle->archive, zip_uint64_t(index), 0);
    if (!file)
        return fail(QStringLiteral("The entry \"%1\" cannot be read: %2")
                        .arg(info.name, libzipText(z().zip_get_error(m_handle->archive))));
    QByteArray out;
    // The stated size has passed the limit above, so it bounds what is reserved.
    out.reserve(qsizetype(info.size));
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t n = z().zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            // The error lives in the open file, so its text is taken before zip_fclose().
            const QString text = libzipText(z().zip_file_get_error(file));
            z().zip_fclose(file);
            return fail(QStringLiteral("The entry \"%1\" is damaged: %2").arg(info.name, text));
        }
        if (n == 0)
            break;
        // The directory's size may lie: never hold more than the limit.
        if (out.size() + n > maximumBytes) {
            z().zip_fclose(file);
            return fail(
                QStringLiteral("The entry \"%1\" is larger than %2 bytes.").arg(info.name).arg(maximumBytes));
        }
        out.append(buffer, qsizetype(n));
    }
    const int closed = z().zip_fclose(file);
    // The file is gone by now, so the reason comes from the returned code, not from an error
    // object.
    if (closed != 0)
        return fail(QStringLiteral("The entry \"%1\" is damaged: %2").arg(info.name, libzipText(closed)));
    // Bytes that were read without an error still count as damaged when their number differs from
    // the directory's.
    if (quint64(out.size()) != info.size)
        return fail(QStringLiteral("The entry \"%1\" is shorter than its stated size.").arg(info.name));
    return out;
}

} // namespace km::zip
