#include "platform/contacts/VCardFolder.h"

#include "platform/base/LimitedFileRead.h"
#include "platform/base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <mutex>
#include <sys/stat.h>

namespace km::contacts {

namespace {

// Lines with folded continuations joined (a line starting with a space or tab continues the last).
QStringList unfoldedLines(const QString &text)
{
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if ((line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) && !lines.isEmpty())
            lines.last() += line.mid(1);
        else
            lines.append(line);
    }
    return lines;
}

// The property name without group and parameters, upper-cased, and the value.
bool splitLine(const QString &line, QString *name, QString *value)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString head = line.left(colon);
    const qsizetype semicolon = head.indexOf(QLatin1Char(';'));
    if (semicolon >= 0)
        head.truncate(semicolon);
    const qsizetype dot = head.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        head = head.mid(dot + 1);
    *name = head.trimmed().toUpper();
    *value = line.mid(colon + 1);
    return true;
}

QString unescaped(const QString &v)
{
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar c = v[++i];
            out += (c == QLatin1Char('n') || c == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : c;
        } else {
            out += v[i];
        }
    }
    return out;
}

// The ';'-separated components of a structured value, each unescaped.
QStringList structuredComponents(const QString &v)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == QLatin1Char('\\') && i + 1 < v.size()) {
            current += v[i];
            current += v[++i];
        } else if (v[i] == QLatin1Char(';')) {
            parts.append(unescaped(current));
            current.clear();
        } else {
            current += v[i];
        }
    }
    parts.append(unescaped(current));
    return parts;
}

// Lower-cased with diacritics removed.
QString folded(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    }
    return out.toCaseFolded();
}

} // namespace

bool VCardPostalAddress::isEmpty() const
{
    return poBox.isEmpty() && extended.isEmpty() && street.isEmpty() && locality.isEmpty() && region.isEmpty() &&
           postalCode.isEmpty() && country.isEmpty();
}

std::optional<VCardPostalAddress> VCardFolder::parsePostalAddress(const QString &value)
{
    QStringList parts = structuredComponents(value);
    if (parts.size() > 7)
        return std::nullopt;
    while (parts.size() < 7)
        parts.append(QString());
    for (QString &p : parts)
        p = p.trimmed();
    VCardPostalAddress address{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

bool VCardFolder::nameMatches(const QString &fullName, const QString &text)
{
    const QString needle = folded(text.trimmed());
    return !needle.isEmpty() && folded(fullName).contains(needle);
}

QList<VCard> VCardFolder::parse(const QString &text, const QString &origin)
{
    QList<VCard> cards;
    std::optional<VCard> current;
    int position = 0;
    int lineNumber = 0;
    for (const QString &line : unfoldedLines(text)) {
        ++lineNumber;
        if (line.trimmed().isEmpty())
            continue;
        QString name, value;
        if (!splitLine(line, &name, &value)) {
            if (current) {
                KM_LOG_WARN(QStringLiteral("[VCardFolder parse] %1: line %2 is not a property; card skipped")
                                .arg(origin)
                                .arg(lineNumber));
                current.reset();
            }
            continue;
        }
        if (name == QLatin1String("BEGIN") && value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            if (current)
                KM_LOG_WARN(QStringLiteral("[VCardFolder parse] %1: card without END skipped").arg(origin));
            current = VCard();
            ++position;
            continue;
        }
        if (!current)
            continue;
        if (name == QLatin1String("END")) {
            if (current->identifier.isEmpty())
                current->identifier = QStringLiteral("%1#%2").arg(origin).arg(position);
            cards.append(*current);
            current.reset();
        } else if (name == QLatin1String("FN")) {
            current->fullName = unescaped(value).trimmed();
        } else if (name == QLatin1String("EMAIL")) {
            const QString email = unescaped(value).trimmed();
            if (!email.isEmpty())
                current->emails.append(email);
        } else if (name == QLatin1String("UID")) {
            current->identifier = unescaped(value).trimmed();
        } else if (name == QLatin1String("ADR")) {
            if (const auto address = parsePostalAddress(value))
                current->postalAddresses.append(*address);
            else
                KM_LOG_WARN(QStringLiteral("[VCardFolder parse] %1: line %2 is not a postal address; skipped")
                                .arg(origin)
                                .arg(lineNumber));
        } else if (name == QLatin1String("KIND") || name == QLatin1String("X-ABSHOWAS")) {
            const QString kind = unescaped(value).trimmed();
            if (kind.compare(QLatin1String("org"), Qt::CaseInsensitive) == 0 ||
                kind.compare(QLatin1String("COMPANY"), Qt::CaseInsensitive) == 0)
                current->isOrganisation = true;
        }
    }
    if (current)
        KM_LOG_WARN(QStringLiteral("[VCardFolder parse] %1: card without END skipped").arg(origin));
    return cards;
}

namespace {

struct FileVersion {
    quint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    friend bool operator==(const FileVersion &, const FileVersion &) = default;
};

struct CachedFile {
    FileVersion version;
    QList<VCard> cards; // empty for a file that was skipped
};

// The cards of every file read, by path, shared by all folder objects of the process.
std::mutex g_cacheMutex;
QHash<QString, CachedFile> g_cache;

} // namespace

// One file's cards, read within the budget and never waiting on a FIFO or a device.
QList<VCard> VCardFolder::readFile(const QString &path, const QString &file)
{
    const km::LimitedFileRead read = km::readFileWithLimit(path, kMaximumFileBytes);
    if (read.status == km::LimitedFileRead::TooLarge) {
        KM_LOG_WARN(QStringLiteral("[VCardFolder allCards] %1 is larger than %2 bytes; skipped").arg(file).arg(kMaximumFileBytes));
        return {};
    }
    if (read.status != km::LimitedFileRead::Read) {
        KM_LOG_WARN(QStringLiteral("[VCardFolder allCards] %1 cannot be read (%2); skipped").arg(file, read.errorString));
        return {};
    }
    return parse(QString::fromUtf8(read.bytes), file);
}

bool VCardFolder::isAuthorized() const
{
    const QFileInfo info(m_path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QList<VCard> VCardFolder::allCards(QString *error) const
{
    if (!isAuthorized()) {
        if (error)
            *error = QStringLiteral("The contacts folder %1 cannot be read").arg(m_path);
        return {};
    }
    QList<VCard> cards;
    const QDir dir(m_path);
    const QStringList files = dir.entryList({QStringLiteral("*.vcf"), QStringLiteral("*.VCF")}, QDir::Files, QDir::Name);
    QSet<QString> listed;
    for (const QString &file : files) {
        const QString path = dir.filePath(file);
        listed.insert(path);
        // A file read before and not changed since (inode, size, time) is not read again.
        struct stat st;
        const bool stamped = ::stat(QFile::encodeName(path).constData(), &st) == 0;
        const FileVersion version{quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        if (stamped) {
            std::lock_guard lock(g_cacheMutex);
            const auto it = g_cache.constFind(path);
            if (it != g_cache.cend() && it->version == version) {
                cards += it->cards;
                continue;
            }
        }
        QList<VCard> read = readFile(path, file);
        if (stamped) {
            std::lock_guard lock(g_cacheMutex);
            g_cache.insert(path, CachedFile{version, read});
        }
        cards += read;
    }
    // Files gone from the folder leave the cache.
    std::lock_guard lock(g_cacheMutex);
    const QString prefix = dir.path() + QLatin1Char('/');
    for (auto it = g_cache.begin(); it != g_cache.end();)
        it = it.key().startsWith(prefix) && !listed.contains(it.key()) && !it.key().mid(prefix.size()).contains(QLatin1Char('/'))
                 ? g_cache.erase(it)
                 : std::next(it);
    return cards;
}

std::optional<VCard> VCardFolder::cardWithIdentifier(const QString &identifier, QString *error) const
{
    for (const VCard &card : allCards(error)) {
        if (card.identifier == identifier)
            return card;
    }
    return std::nullopt;
}

QList<VCard> VCardFolder::cardsWithEmail(const QString &email, QString *error) const
{
    QList<VCard> found;
    if (email.isEmpty())
        return found;
    for (const VCard &card : allCards(error)) {
        for (const QString &e : card.emails) {
            if (e.compare(email, Qt::CaseInsensitive) == 0) {
                found.append(card);
                break;
            }
        }
    }
    return found;
}

QList<VCard> VCardFolder::cardsMatchingName(const QString &text, QString *error) const
{
    QList<VCard> found;
    if (text.trimmed().isEmpty())
        return found;
    for (const VCard &card : allCards(error)) {
        if (nameMatches(card.fullName, text))
            found.append(card);
    }
    return found;
}

} // namespace km::contacts
