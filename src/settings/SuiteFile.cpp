#include "settings/SuiteFile.h"

#include "platform/base/AppGroupContainer.h"
#include "platform/base/AtomicFileWrite.h"
#include "platform/base/LimitedFileRead.h"
#include "platform/base/Log.h"
#include "platform/base/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace km::settings {

namespace {

std::function<void()> &interruptHook()
{
    static std::function<void()> hook;
    return hook;
}

// How long a writer waits for the other program's write to finish.
constexpr int kLockTimeoutMs = 10000;

// An exclusive flock(2) on a file, held while the object lives.
class FileLock {
public:
    explicit FileLock(const QString &path) : m_path(QFile::encodeName(path)) {}
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool lock(int timeoutMs)
    {
        m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (m_fd < 0)
            return false;
        const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
        int waitMs = 1;
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            if (QDateTime::currentMSecsSinceEpoch() >= deadline)
                break;
            ::usleep(useconds_t(waitMs) * 1000);
            waitMs = std::min(waitMs * 2, 50);
        }
        ::close(m_fd);
        m_fd = -1;
        return false;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
};

km::Error makeError(int code, const QString &text, const QString &path)
{
    QVariantMap info;
    info.insert(km::Error::kLocalizedDescriptionKey, text);
    info.insert(km::Error::kFilePathKey, path);
    return km::Error(SuiteFile::kErrorDomain, code, info);
}

} // namespace

QString SuiteFile::defaultPath()
{
    return km::appGroupContainerRoot() + QStringLiteral("/Library/Preferences/") + km::appGroupIdentifier() +
           QStringLiteral(".plist");
}

SuiteFile::SuiteFile(QString path) : m_path(std::move(path)) {}

void SuiteFile::setWriteInterruptHookForTesting(std::function<void()> hook) { interruptHook() = std::move(hook); }

QVariantMap SuiteFile::read(km::Error *error) const
{
    std::lock_guard lock(m_mutex);
    bool corrupt = false;
    return readLocked(&corrupt, error);
}

QVariantMap SuiteFile::readLocked(bool *corrupt, km::Error *error, QByteArray *onDisk) const
{
    *corrupt = false;
    if (!QFile::exists(m_path)) {
        m_lastGood.clear();
        return {};
    }
    const km::LimitedFileRead file = km::readFileWithLimit(m_path, km::PropertyListLimits().maximumBytes);
    if (file.status == km::LimitedFileRead::Failed) {
        const km::Error e = makeError(CorruptError, QStringLiteral("cannot open: %1").arg(file.errorString), m_path);
        KM_LOG_ERROR(QStringLiteral("[KMSharedUserDefaultsController] settings file %1 cannot be read (%2); "
                                    "using the settings last read")
                         .arg(m_path, file.errorString));
        if (error)
            *error = e;
        *corrupt = true;
        return m_lastGood;
    }
    if (onDisk && file.status == km::LimitedFileRead::Read)
        *onDisk = file.bytes;
    km::Error perr;
    QVariant root;
    if (file.status == km::LimitedFileRead::TooLarge)
        perr = km::PropertyList::makeError(km::PropertyList::TooLargeError,
                                           QStringLiteral("the file is larger than %1 bytes").arg(km::PropertyListLimits().maximumBytes));
    else
        root = file.bytes.isEmpty() ? QVariant(QVariantMap()) : km::PropertyList::fromData(file.bytes, &perr);
    if (root.typeId() == QMetaType::QVariantMap) {
        m_lastGood = root.toMap();
        m_corruptCopied = false;
        return m_lastGood;
    }
    const QString why = perr ? perr.toString() : QStringLiteral("the root is not a dictionary");
    if (!m_corruptCopied) {
        KM_LOG_ERROR(QStringLiteral("[KMSharedUserDefaultsController] settings file %1 is damaged (%2); "
                                    "stored settings are not used, defaults apply")
                         .arg(m_path, why));
        // An oversized file (or a link to an endless one) is not copied: the copy would be as large.
        if (file.status == km::LimitedFileRead::Read)
            keepCorruptCopy();
        else
            m_corruptCopied = true;
    }
    if (error)
        *error = makeError(CorruptError, why, m_path);
    *corrupt = true;
    return m_lastGood;
}

void SuiteFile::keepCorruptCopy() const
{
    const QString copy = m_path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::exists(copy) || QFile::copy(m_path, copy)) {
        m_corruptCopied = true;
        KM_LOG_WARN(QStringLiteral("[KMSharedUserDefaultsController] damaged settings file kept as %1").arg(copy));
    } else {
        KM_LOG_ERROR(QStringLiteral("[KMSharedUserDefaultsController] could not keep a copy of the damaged "
                                    "settings file %1")
                         .arg(m_path));
    }
}

bool SuiteFile::update(const std::function<void(QVariantMap &)> &change, km::Error *error, QVariantMap *result)
{
    std::lock_guard lock(m_mutex);
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = makeError(WriteError, QStringLiteral("cannot create the folder"), m_path);
        KM_LOG_ERROR(QStringLiteral("[KMSharedUserDefaultsController] cannot create %1").arg(info.absolutePath()));
        return false;
    }
    // A kernel lock on the lock file: it goes with its holder, so a writer killed at any moment
    // (even before it wrote anything into the lock file) never blocks the next one.
    FileLock fileLock(m_path + QStringLiteral(".lock"));
    if (!fileLock.lock(kLockTimeoutMs)) {
        if (error)
            *error = makeError(LockError, QStringLiteral("the settings file is locked by another writer"), m_path);
        KM_LOG_ERROR(QStringLiteral("[KMSharedUserDefaultsController] settings file %1 stayed locked for %2 s; "
                                    "change not written")
                         .arg(m_path)
                         .arg(kLockTimeoutMs / 1000));
        return false;
    }
    // Temporary files of writers that died (every writer holds the lock while its file exists).
    const QDir dir(info.absolutePath());
    for (const QString &stale : dir.entryList({info.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(stale));

    bool corrupt = false;
    QByteArray onDisk;
    QVariantMap content = readLocked(&corrupt, nullptr, &onDisk);
    change(content);
    km::Error perr;
    const QByteArray bytes = km::PropertyList::toXml(content, &perr);
    if (bytes.isEmpty()) {
        if (error)
            *error = makeError(EncodeError, perr.toString(), m_path);
        KM_LOG_ERROR(QStringLiteral("[KMSharedUserDefaultsController] settings not written: %1").arg(perr.toString()));
        return false;
    }
    // The same bytes again (a value set to what it is, as at each start): the file stays.
    const bool unchanged = !corrupt && bytes == onDisk;
    if (!unchanged && !writeAtomically(bytes, error))
        return false;
    m_lastGood = content;
    m_corruptCopied = false;
    if (result)
        *result = content;
    return true;
}

bool SuiteFile::replace(const QVariantMap &content, km::Error *error)
{
    return update([&](QVariantMap &m) { m = content; }, error);
}

bool SuiteFile::writeAtomically(const QByteArray &bytes, km::Error *error) const
{
    km::AtomicWriteOptions options;
    options.temporary = km::AtomicWriteOptions::Temporary::Suffixed;
    options.halfWritten = interruptHook();
    const km::AtomicWriteResult r = km::writeFileAtomically(m_path, bytes, options);
    if (r.ok())
        return true;
    const char *step = r.failedStep == km::AtomicWriteResult::Rename ? "rename"
        : r.failedStep == km::AtomicWriteResult::Close                 ? "close"
        : r.failedStep == km::AtomicWriteResult::Write                 ? "write"
                                                                       : "create";
    const QString why = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(r.error)));
    KM_LOG_ERROR(QStringLiteral("[KMSharedUserDefaultsController] settings file %1 not written (%2)").arg(m_path, why));
    if (error)
        *error = makeError(WriteError, why, m_path);
    return false;
}

} // namespace km::settings
