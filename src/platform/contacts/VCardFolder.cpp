#include "platform/contacts/VCardFolder.h"

#include "platform/base/LimitedFileRead.h"
#include "platform/base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>
#include <QSet>
#include <QStringDecoder>
#include <mutex>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace km::contacts {

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// An ASCII text equals the upper-case ASCII literal, case ignored.
bool asciiEqualsUpper(QStringView text, QLatin1StringView upper)
{
    if (text.size() != upper.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'a' && c <= u'z')
            c -= u'a' - u'A';
        if (c != char16_t(upper[i].unicode()))
            return false;
    }
    return true;
}

// The name, upper-cased, equals the upper-case ASCII literal (without a copy for an ASCII name).
bool upperCasedIs(QStringView name, QLatin1StringView upper)
{
    if (isAscii(name))
        return asciiEqualsUpper(name, upper);
    return name.toString().toUpper() == upper;
}

// The last '.' of a short text; -1 without one.
qsizetype lastDot(QStringView text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (text[i] == u'.')
            return i;
    return -1;
}

// The parameters name QUOTED-PRINTABLE.
bool namesQuotedPrintable(QStringView parameters)
{
    static constexpr QLatin1StringView qp("QUOTED-PRINTABLE");
    return parameters.size() >= qp.size() && parameters.contains(qp, Qt::CaseInsensitive);
}

// The property name of a line (without group, trimmed): the text before the first ';' or ':'.
QStringView propertyName(QStringView line)
{
    qsizetype stop = 0;
    while (stop < line.size() && line[stop] != u';' && line[stop] != u':')
        ++stop;
    QStringView head = line.left(stop);
    if (const qsizetype dot = lastDot(head); dot >= 0)
        head = head.mid(dot + 1);
    return head.trimmed();
}

bool isQuotedPrintable(QStringView line)
{
    const qsizetype colon = line.indexOf(u':');
    return colon > 0 && namesQuotedPrintable(line.left(colon));
}

// Logical lines: folded continuations (a line starting with a space or tab) joined, soft line
// breaks of quoted-printable values ('=' at the end) joined, and PHOTO properties left out with
// their continuations (their base64 is never copied). A line that needed no joining is a view of
// the text; the joined ones are kept beside. Each logical line's first and last physical line
// ('\n'-separated) are kept too, where the writer finds what the reader read.
struct UnfoldedLines {
    QList<QString> joined;
    std::vector<QStringView> lines;
    std::vector<std::pair<qsizetype, qsizetype>> physical;
};

UnfoldedLines unfoldedLines(const QString &text)
{
    UnfoldedLines out;
    // A view of the text, or the index of its joined copy.
    std::vector<std::pair<QStringView, qsizetype>> entries;
    const auto last = [&]() -> QString & {
        auto &entry = entries.back();
        if (entry.second < 0) {
            entry.second = out.joined.size();
            out.joined.append(entry.first.toString());
        }
        return out.joined[entry.second];
    };
    bool skipping = false;
    bool softBreak = false;
    const QStringView all(text);
    qsizetype index = -1;
    for (qsizetype from = 0; from <= all.size();) {
        ++index;
        qsizetype end = all.indexOf(u'\n', from);
        if (end < 0)
            end = all.size();
        QStringView line = all.sliced(from, end - from);
        from = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (softBreak && !entries.empty()) {
            QString &joined = last();
            joined.chop(1);
            joined += line;
            out.physical.back().second = index;
            softBreak = line.endsWith(u'=');
            continue;
        }
        const bool continuation = line.startsWith(u' ') || line.startsWith(u'\t');
        if (continuation && (skipping || !entries.empty())) {
            if (!skipping) {
                last() += line.mid(1);
                out.physical.back().second = index;
            }
            continue;
        }
        skipping = upperCasedIs(propertyName(line), QLatin1StringView("PHOTO")) && line.contains(u':');
        if (skipping)
            continue;
        entries.emplace_back(line, -1);
        out.physical.emplace_back(index, index);
        softBreak = line.endsWith(u'=') && isQuotedPrintable(line);
    }
    // Views of the joined lines only now: none of them changes any more.
    out.lines.reserve(entries.size());
    for (const auto &[view, joined] : entries)
        out.lines.push_back(joined < 0 ? view : QStringView(out.joined[joined]));
    return out;
}

// The property name without group and parameters (trimmed), the parameters and the value.
bool splitLine(QStringView line, QStringView *name, QStringView *parameters, QStringView *value)
{
    // The first ':' and the first ';' before it, in one pass.
    qsizetype colon = 0, semicolon = -1;
    for (const qsizetype size = line.size(); colon < size; ++colon) {
        const char16_t c = line[colon].unicode();
        if (c == u':')
            break;
        if (c == u';' && semicolon < 0)
            semicolon = colon;
    }
    if (colon == line.size() || colon == 0)
        return false;
    QStringView head = line.left(colon);
    *parameters = QStringView();
    if (semicolon >= 0) {
        *parameters = head.mid(semicolon + 1);
        head.truncate(semicolon);
    }
    const qsizetype dot = lastDot(head);
    if (dot >= 0)
        head = head.mid(dot + 1);
    *name = head.trimmed();
    *value = line.mid(colon + 1);
    return !name->isEmpty();
}

// The properties the reader takes; the others are passed over.
enum class Property { Begin, End, FullName, Name, Email, Identifier, Address, URL, Label, Kind, Other };

Property propertyOf(QStringView name)
{
    // An ASCII name by its length, then its letters.
    const auto is = [name]<qsizetype N>(const char (&upper)[N]) {
        return asciiEqualsUpper(name, QLatin1StringView(upper, N - 1));
    };
    switch (name.size()) {
    case 1:
        if (is("N"))
            return Property::Name;
        break;
    case 2:
        if (is("FN"))
            return Property::FullName;
        break;
    case 3:
        if (is("END"))
            return Property::End;
        if (is("UID"))
            return Property::Identifier;
        if (is("ADR"))
            return Property::Address;
        if (is("URL"))
            return Property::URL;
        break;
    case 4:
        if (is("KIND"))
            return Property::Kind;
        break;
    case 5:
        if (is("BEGIN"))
            return Property::Begin;
        if (is("EMAIL"))
            return Property::Email;
        break;
    case 9:
        if (is("X-ABLABEL"))
            return Property::Label;
        break;
    case 10:
        if (is("X-ABSHOWAS"))
            return Property::Kind;
        break;
    default:
        break;
    }
    if (isAscii(name))
        return Property::Other;
    // Upper-casing may change a non-ASCII name's length and letters (a dotless i becomes "I").
    static const std::pair<const char *, Property> known[] = {
        {"BEGIN", Property::Begin}, {"END", Property::End},          {"FN", Property::FullName},
        {"N", Property::Name},      {"EMAIL", Property::Email},      {"UID", Property::Identifier},
        {"ADR", Property::Address}, {"URL", Property::URL},          {"X-ABLABEL", Property::Label},
        {"KIND", Property::Kind},   {"X-ABSHOWAS", Property::Kind},
    };
    const QString upper = name.toString().toUpper();
    for (const auto &[text, property] : known)
        if (upper == QLatin1StringView(text))
            return property;
    return Property::Other;
}

// Where a card begins and ends, for the reader and the writer alike.
bool isCardBegin(Property property, QStringView value)
{
    return property == Property::Begin && value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0;
}

// The group of a line ("item1" of "item1.URL:..."), upper-cased; empty without one.
QString groupOf(QStringView line)
{
    qsizetype stop = 0;
    while (stop < line.size() && line[stop] != u';' && line[stop] != u':')
        ++stop;
    const qsizetype dot = line.left(stop).lastIndexOf(u'.');
    return dot > 0 ? line.left(dot).trimmed().toString().toUpper() : QString();
}

// The first TYPE value of the parameters ("TYPE=a,b" or "type=a;TYPE=b").
QString firstType(const QString &parameters)
{
    for (const QString &p : parameters.split(QLatin1Char(';'))) {
        if (p.startsWith(QLatin1String("TYPE="), Qt::CaseInsensitive)) {
            QString v = p.mid(5).section(QLatin1Char(','), 0, 0).trimmed();
            if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return QString();
}

// A quoted-printable value decoded in its CHARSET (UTF-8 when none or unknown).
QString decodedQuotedPrintable(const QString &value, const QString &parameters)
{
    QByteArray bytes;
    const QByteArray raw = value.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        bool ok = false;
        if (raw[i] == '=' && i + 2 < raw.size()) {
            const int byte = raw.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(char(byte));
                i += 2;
                continue;
            }
        }
        bytes.append(raw[i]);
    }
    QString charset;
    for (const QString &p : parameters.split(QLatin1Char(';')))
        if (p.startsWith(QLatin1String("CHARSET="), Qt::CaseInsensitive))
            charset = p.mid(8).trimmed();
    if (!charset.isEmpty() && charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder(bytes);
    }
    return QString::fromUtf8(bytes);
}

QString unescaped(QStringView v)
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

// The value unescaped and trimmed.
QString unescapedTrimmed(QStringView v)
{
    if (!v.contains(u'\\'))
        return v.trimmed().toString();
    return unescaped(v).trimmed();
}

// The ';'-separated components of a structured value, each unescaped.
QStringList structuredComponents(QStringView v)
{
    QStringList parts;
    if (!v.contains(u'\\')) {
        for (const QStringView part : v.split(u';'))
            parts.append(part.toString());
        return parts;
    }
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
    // ASCII has no marks to remove and folds as it lower-cases (A-Z only).
    if (isAscii(text)) {
        qsizetype i = 0;
        while (i < text.size() && !(text[i] >= u'A' && text[i] <= u'Z'))
            ++i;
        if (i == text.size())
            return text;
        QString out = text;
        char16_t *const data = reinterpret_cast<char16_t *>(out.data());
        for (; i < out.size(); ++i)
            if (data[i] >= u'A' && data[i] <= u'Z')
                data[i] = char16_t(data[i] + (u'a' - u'A'));
        return out;
    }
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

namespace {

std::optional<VCardPostalAddress> postalAddressOf(QStringView value)
{
    if (!value.contains(u'\\')) {
        // Without escapes: the components are the text between the ';'s, each trimmed.
        VCardPostalAddress address;
        QString *const fields[] = {&address.poBox,    &address.extended,   &address.street, &address.locality,
                                   &address.region,   &address.postalCode, &address.country};
        qsizetype from = 0;
        for (int i = 0;; ++i) {
            if (i == 7)
                return std::nullopt;
            qsizetype end = value.indexOf(u';', from);
            const bool last = end < 0;
            if (last)
                end = value.size();
            if (const QStringView part = value.sliced(from, end - from).trimmed(); !part.isEmpty())
                *fields[i] = part.toString();
            if (last)
                break;
            from = end + 1;
        }
        if (address.isEmpty())
            return std::nullopt;
        return address;
    }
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

} // namespace

std::optional<VCardPostalAddress> VCardFolder::parsePostalAddress(const QString &value) { return postalAddressOf(value); }

bool VCardFolder::nameMatches(const QString &fullName, const QString &text)
{
    const QString needle = folded(text.trimmed());
    return !needle.isEmpty() && folded(fullName).contains(needle);
}

QString VCardFolder::fullNameFromStructuredName(const QString &value)
{
    const QStringList parts = structuredComponents(value);
    // family; given; additional; prefix; suffix
    const auto at = [&](qsizetype i) { return i < parts.size() ? parts[i].trimmed() : QString(); };
    QStringList words;
    for (const QString &w : {at(3), at(1), at(2), at(0), at(4)})
        if (!w.isEmpty())
            words.append(w);
    return words.join(QLatin1Char(' '));
}

QList<VCard> VCardFolder::parse(const QString &text, const QString &origin)
{
    QList<VCard> cards;
    std::optional<VCard> current;
    // N as read: a view of the text, or of its decoded copy.
    QStringView structuredName;
    QString decodedStructuredName;
    QList<QPair<QString, VCardURL>> urls; // group, entry
    QHash<QString, QString> groupLabels;
    int position = 0;
    int lineNumber = 0;
    const UnfoldedLines unfolded = unfoldedLines(text);
    for (const QStringView line : unfolded.lines) {
        ++lineNumber;
        if (line.trimmed().isEmpty())
            continue;
        QStringView name, parameters, value;
        if (!splitLine(line, &name, &parameters, &value)) {
            if (current)
                KM_LOG_WARN(QStringLiteral("[VCardFolder parse] %1: line %2 is not a property; skipped")
                                .arg(origin)
                                .arg(lineNumber));
            continue;
        }
        const Property property = propertyOf(name);
        if (isCardBegin(property, value)) {
            if (current)
                KM_LOG_WARN(QStringLiteral("[VCardFolder parse] %1: card without END skipped").arg(origin));
            current = VCard();
            structuredName = QStringView();
            urls.clear();
            groupLabels.clear();
            ++position;
            continue;
        }
        if (!current)
            continue;
        QString decoded;
        if (namesQuotedPrintable(parameters)) {
            decoded = decodedQuotedPrintable(value.toString(), parameters.toString());
            value = decoded;
        }
        switch (property) {
        case Property::End: {
            if (current->identifier.isEmpty())
                current->identifier = QStringLiteral("%1#%2").arg(origin).arg(position);
            if (current->fullName.isEmpty())
                current->fullName = fullNameFromStructuredName(structuredName.toString());
            for (auto &[group, url] : urls) {
                if (!group.isEmpty() && groupLabels.contains(group))
                    url.label = groupLabels.value(group);
                current->urls.append(url);
            }
            cards.append(std::move(*current));
            current.reset();
            break;
        }
        case Property::FullName:
            current->fullName = unescapedTrimmed(value);
            break;
        case Property::Name:
            if (decoded.isNull()) {
                structuredName = value;
            } else {
                decodedStructuredName = std::move(decoded);
                structuredName = decodedStructuredName;
            }
            break;
        case Property::Email:
            if (QString email = unescapedTrimmed(value); !email.isEmpty())
                current->emails.append(std::move(email));
            break;
        case Property::Identifier:
            current->identifier = unescapedTrimmed(value);
            break;
        case Property::Address:
            if (auto address = postalAddressOf(value))
                current->postalAddresses.append(std::move(*address));
            else
                KM_LOG_WARN(QStringLiteral("[VCardFolder parse] %1: line %2 is not a postal address; skipped")
                                .arg(origin)
                                .arg(lineNumber));
            break;
        case Property::URL:
            urls.append({groupOf(line), VCardURL{firstType(parameters.toString()), unescapedTrimmed(value)}});
            break;
        case Property::Label:
            if (const QString group = groupOf(line); !group.isEmpty())
                groupLabels.insert(group, unescapedTrimmed(value));
            break;
        case Property::Kind: {
            const QString kind = unescapedTrimmed(value);
            if (kind.compare(QLatin1String("org"), Qt::CaseInsensitive) == 0 ||
                kind.compare(QLatin1String("COMPANY"), Qt::CaseInsensitive) == 0)
                current->isOrganisation = true;
            break;
        }
        case Property::Begin:
        case Property::Other:
            break;
        }
    }
    if (current)
        KM_LOG_WARN(QStringLiteral("[VCardFolder parse] %1: card without END skipped").arg(origin));
    return cards;
}

std::optional<VCard> VCardFolder::cardFromBytes(const QByteArray &bytes, const QString &origin)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QList<VCard> cards = parse(text, origin);
    if (cards.isEmpty())
        return std::nullopt;
    return cards.first();
}

namespace {

struct FileVersion {
    quint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    friend bool operator==(const FileVersion &, const FileVersion &) = default;
};

} // namespace

struct VCardFolder::CachedFile {
    FileVersion version;
    QList<VCard> cards;       // empty for a file that was skipped
    QStringList foldedNames;  // of the cards, for name matching
};

namespace {

// The cards of every file read, by path, shared by all folder objects of the process.
std::mutex g_cacheMutex;
QHash<QString, VCardFolder::CachedFile> &cache()
{
    static QHash<QString, VCardFolder::CachedFile> files;
    return files;
}

} // namespace

// One file's cards, read within the budget and never waiting on a FIFO or a device.
VCardFolder::CachedFile VCardFolder::readFile(const QString &path, const QString &file)
{
    CachedFile read;
    const km::LimitedFileRead bytes = km::readFileWithLimit(path, kMaximumFileBytes);
    if (bytes.status == km::LimitedFileRead::TooLarge) {
        KM_LOG_WARN(QStringLiteral("[VCardFolder allCards] %1 is larger than %2 bytes; skipped").arg(file).arg(kMaximumFileBytes));
        return read;
    }
    if (bytes.status != km::LimitedFileRead::Read) {
        KM_LOG_WARN(QStringLiteral("[VCardFolder allCards] %1 cannot be read (%2); skipped").arg(file, bytes.errorString));
        return read;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes.bytes);
    if (decoder.hasError()) {
        KM_LOG_WARN(QStringLiteral("[VCardFolder allCards] %1 is not UTF-8; skipped").arg(file));
        return read;
    }
    read.cards = parse(text, file);
    for (VCard &card : read.cards)
        card.file = file;
    read.foldedNames.reserve(read.cards.size());
    for (const VCard &card : read.cards)
        read.foldedNames.append(folded(card.fullName));
    return read;
}

void VCardFolder::clearCache()
{
    std::lock_guard lock(g_cacheMutex);
    cache().clear();
}

bool VCardFolder::isAuthorized() const
{
    const QFileInfo info(m_path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

bool VCardFolder::visitCards(QString *error, const std::function<void(const VCard &, const QString &)> &visit) const
{
    if (!isAuthorized()) {
        if (error)
            *error = QStringLiteral("The contacts folder %1 cannot be read").arg(m_path);
        return false;
    }
    const QDir dir(m_path);
    const QStringList files = dir.entryList({QStringLiteral("*.vcf"), QStringLiteral("*.VCF")}, QDir::Files, QDir::Name);
    QSet<QString> listed;
    listed.reserve(files.size());
    for (const QString &file : files) {
        const QString path = dir.filePath(file);
        listed.insert(path);
        // A file read before and not changed since (inode, size, time) is not read again.
        struct stat st;
        const bool stamped = ::stat(QFile::encodeName(path).constData(), &st) == 0;
        const FileVersion version{quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        CachedFile entry;
        bool cached = false;
        if (stamped) {
            std::lock_guard lock(g_cacheMutex);
            const auto it = cache().constFind(path);
            if (it != cache().cend() && it->version == version) {
                entry = *it;
                cached = true;
            }
        }
        if (!cached) {
            entry = readFile(path, file);
            entry.version = version;
            if (stamped) {
                std::lock_guard lock(g_cacheMutex);
                cache().insert(path, entry);
            }
        }
        // Read through const: the entry shares its lists with the cache, and a write access would
        // copy every card of the file.
        const QList<VCard> &cards = entry.cards;
        const QStringList &names = entry.foldedNames;
        for (qsizetype i = 0; i < cards.size(); ++i)
            visit(cards[i], names[i]);
    }
    // Files gone from the folder leave the cache.
    std::lock_guard lock(g_cacheMutex);
    if (cache().size() > listed.size()) {
        const QString prefix = dir.path() + QLatin1Char('/');
        for (auto it = cache().begin(); it != cache().end();)
            it = it.key().startsWith(prefix) && !listed.contains(it.key()) && !it.key().mid(prefix.size()).contains(QLatin1Char('/'))
                     ? cache().erase(it)
                     : std::next(it);
    }
    return true;
}

QList<VCard> VCardFolder::allCards(QString *error) const
{
    QList<VCard> cards;
    visitCards(error, [&](const VCard &card, const QString &) { cards.append(card); });
    return cards;
}

std::optional<VCard> VCardFolder::cardWithIdentifier(const QString &identifier, QString *error) const
{
    std::optional<VCard> found;
    visitCards(error, [&](const VCard &card, const QString &) {
        if (!found && card.identifier == identifier)
            found = card;
    });
    return found;
}

QList<VCard> VCardFolder::cardsWithEmail(const QString &email, QString *error) const
{
    QList<VCard> found;
    if (email.isEmpty())
        return found;
    visitCards(error, [&](const VCard &card, const QString &) {
        for (const QString &e : card.emails) {
            if (e.compare(email, Qt::CaseInsensitive) == 0) {
                found.append(card);
                break;
            }
        }
    });
    return found;
}

QList<VCard> VCardFolder::cardsMatchingName(const QString &text, QString *error) const
{
    QList<VCard> found;
    const QString needle = folded(text.trimmed());
    if (needle.isEmpty())
        return found;
    visitCards(error, [&](const VCard &card, const QString &foldedName) {
        if (foldedName.contains(needle))
            found.append(card);
    });
    return found;
}

// ---- writing ----

namespace {

// The physical lines of a file's cards: per card, its first line, the first line of its END
// property and one past that property's last line, where the reader begins and ends it.
struct CardSpan {
    qsizetype begin = 0;
    qsizetype endLine = 0;
    qsizetype end = 0;
    int position = 0; // the reader's count of BEGIN lines up to this card's (it names cards by it)
};

QList<QByteArray> physicalLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', from);
        if (nl < 0)
            nl = bytes.size() - 1;
        lines.append(bytes.mid(from, nl - from + 1));
        from = nl + 1;
    }
    return lines;
}

// The cards as the reader finds them, in the physical lines of bytes (split at '\n' as the
// reader splits its text).
QList<CardSpan> cardSpans(const QByteArray &bytes)
{
    QList<CardSpan> spans;
    qsizetype begin = -1;
    int position = 0;
    const QString text = QString::fromUtf8(bytes);
    const UnfoldedLines unfolded = unfoldedLines(text);
    for (size_t i = 0; i < unfolded.lines.size(); ++i) {
        QStringView name, parameters, value;
        if (!splitLine(unfolded.lines[i], &name, &parameters, &value))
            continue;
        const Property property = propertyOf(name);
        const auto [first, last] = unfolded.physical[i];
        if (isCardBegin(property, value)) {
            begin = first;
            ++position;
        } else if (begin >= 0 && property == Property::End) {
            spans.append({begin, first, last + 1, position});
            begin = -1;
        }
    }
    return spans;
}

QByteArray joined(const QList<QByteArray> &lines, qsizetype begin, qsizetype end)
{
    QByteArray out;
    for (qsizetype i = begin; i < end; ++i)
        out += lines[i];
    return out;
}

bool isOneLine(const QString &text)
{
    return !text.isEmpty() && !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(QChar(0));
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    KM_LOG_WARN(QStringLiteral("[VCardFolder] %1").arg(text));
    return false;
}

} // namespace

// The file and the card's span; false when the card is not found.
static bool locateCard(const VCardFolder &folder, const QString &identifier, QString *path, QList<QByteArray> *lines,
                       CardSpan *span, QString *error)
{
    const std::optional<VCard> card = folder.cardWithIdentifier(identifier, error);
    if (!card || card->file.isEmpty())
        return fail(error, QStringLiteral("No card %1 in %2").arg(identifier, folder.path()));
    *path = QDir(folder.path()).filePath(card->file);
    const km::LimitedFileRead read = km::readFileWithLimit(*path, VCardFolder::kMaximumFileBytes);
    if (read.status != km::LimitedFileRead::Read)
        return fail(error, QStringLiteral("%1 cannot be read").arg(card->file));
    *lines = physicalLines(read.bytes);
    const QList<CardSpan> spans = cardSpans(read.bytes);
    for (qsizetype k = 0; k < spans.size(); ++k) {
        const QString text = QString::fromUtf8(joined(*lines, spans[k].begin, spans[k].end));
        const QList<VCard> parsed = VCardFolder::parse(text, card->file);
        if (parsed.isEmpty())
            continue;
        QString id = parsed.first().identifier;
        if (id == QStringLiteral("%1#1").arg(card->file))
            id = QStringLiteral("%1#%2").arg(card->file).arg(spans[k].position);
        if (id == identifier) {
            *span = spans[k];
            return true;
        }
    }
    return fail(error, QStringLiteral("No card %1 in %2").arg(identifier, card->file));
}

bool VCardFolder::addLabelledURL(const QString &identifier, const QString &label, const QString &value,
                                 QString *error) const
{
    if (!isOneLine(label) || !isOneLine(value))
        return fail(error, QStringLiteral("A URL entry must be one line of text"));
    QString path;
    QList<QByteArray> lines;
    CardSpan span;
    if (!locateCard(*this, identifier, &path, &lines, &span, error))
        return false;
    static const QRegularExpression itemGroup(QStringLiteral("^item([0-9]{1,6})\\."),
                                              QRegularExpression::CaseInsensitiveOption);
    int next = 1;
    for (qsizetype i = span.begin; i < span.end; ++i) {
        const QRegularExpressionMatch m = itemGroup.match(QString::fromUtf8(lines[i]));
        if (m.hasMatch())
            next = std::max(next, m.captured(1).toInt() + 1);
    }
    const QByteArray endLine = lines[span.endLine];
    const QByteArray eol = endLine.endsWith("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const QByteArray group = "item" + QByteArray::number(next);
    QList<QByteArray> added{group + ".URL:" + value.toUtf8() + eol, group + ".X-ABLabel:" + label.toUtf8() + eol};
    // The line before END gets its line end when the file had none.
    if (span.endLine - 1 >= span.begin && !lines[span.endLine - 1].endsWith('\n'))
        lines[span.endLine - 1] += eol;
    lines.insert(span.endLine, added[1]);
    lines.insert(span.endLine, added[0]);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
    const QByteArray bytes = joined(lines, 0, lines.size());
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
    return true;
}

std::optional<QByteArray> VCardFolder::cardText(const QString &identifier, QString *error) const
{
    QString path;
    QList<QByteArray> lines;
    CardSpan span;
    if (!locateCard(*this, identifier, &path, &lines, &span, error))
        return std::nullopt;
    return joined(lines, span.begin, span.end);
}

std::optional<QString> VCardFolder::addCard(const QByteArray &bytes, QString *error) const
{
    if (bytes.size() > kMaximumFileBytes) {
        fail(error, QStringLiteral("A card of %1 bytes is larger than %2").arg(bytes.size()).arg(kMaximumFileBytes));
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        fail(error, QStringLiteral("The card is not UTF-8"));
        return std::nullopt;
    }
    const QString file = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".vcf");
    const QList<VCard> cards = parse(text, file);
    if (cards.size() != 1 || cardSpans(bytes).size() != 1) {
        fail(error, QStringLiteral("The text holds %1 cards, not one").arg(cards.size()));
        return std::nullopt;
    }
    if (!isAuthorized()) {
        fail(error, QStringLiteral("The contacts folder %1 cannot be read").arg(m_path));
        return std::nullopt;
    }
    QSaveFile out(QDir(m_path).filePath(file));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        fail(error, QStringLiteral("%1 cannot be written: %2").arg(file, out.errorString()));
        return std::nullopt;
    }
    return cards.first().identifier;
}

} // namespace km::contacts
