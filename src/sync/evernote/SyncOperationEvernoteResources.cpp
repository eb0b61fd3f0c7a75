// The files a note refers to ("-LV-" references in its content) and a voice note's recording as
// resources of the outgoing note.
#include "sync/evernote/SyncOperationEvernote.h"

#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalNote.h"
#include "platform/base/Log.h"
#include "sync/evernote/NoteStoreClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace km::evernote;

namespace {

// Turns local files into resources of an outgoing note and makes the note's content refer to them
// by MD5 digest. updateResourcesFor settles which resource list to start from, the note's own or
// the one stored on the service, and hands it to addResources. That step finds each referenced
// file through completedPath, appends its bytes and rewrites the content. A recording of the kind
// recordingToSend picks travels alongside and comes back through the completion with its uid set
// to the digest. Files of this size or more are left out, because a resource carries its size as a
// qint32.
constexpr qint64 kMaximumLocalFileBytes = (qint64(1) << 31) - 1;

// The one regular file directly inside folder that the name completes to (case-insensitive
// prefix, longest prefix shared by every match), or none.
QString completedPath(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    QStringList matches;
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (entry.fileName().startsWith(name, Qt::CaseInsensitive))
            matches.append(entry.fileName());
    if (matches.isEmpty())
        return {};
    // The shared prefix must itself be one of the names found, so an ambiguous name gives nothing.
    // With "-LV-a1.jpg" alone the prefix is the whole name and is accepted. With "-LV-a1.jpg" and
    // "-LV-a1.png" it shrinks to "-LV-a1.", which is no file. With "-LV-a1" and "-LV-a1.jpg" it is
    // "-LV-a1", and that file wins.
    QString prefix = matches.first();
    for (const QString &m : matches) {
        qsizetype n = 0;
        while (n < prefix.size() && n < m.size() && prefix.at(n).toCaseFolded() == m.at(n).toCaseFolded())
            ++n;
        prefix.truncate(n);
    }
    const QFileInfo file(dir.filePath(prefix));
    if (!matches.contains(prefix) || !file.isFile() || file.isSymLink())
        return {};
    // Both sides are canonical, so a folder reached through a link still compares equal to the
    // file's real parent.
    if (QFileInfo(file.canonicalFilePath()).absolutePath() != canonicalFolder)
        return {};
    return file.filePath();
}

} // namespace

// Picks the first audio attachment whose first sync record is marked needsSync and whose file
// passes the checks. Attachments that fail a check are passed over, and nullopt means there is no
// recording to send.
std::optional<SyncOperationEvernote::Recording> SyncOperationEvernote::recordingToSend(KMCalNote *note) const
{
    if (!note || !note->value(u"isVoiceNote").toBool())
        return std::nullopt;
    const QString folder = QFileInfo(m_resourceDirectory).canonicalFilePath();
    for (const auto &ref : note->toMany(u"attachments")) {
        auto *attachment = dynamic_cast<KMCalAttachmentInfo *>(ref.get());
        if (!attachment || attachment->attachmentType() != KMCalAttachmentTypeAudio)
            continue;
        const QUrl url = attachment->filePathURL();
        if (!url.isLocalFile())
            continue;
        const km::ostore::ObjectList records = attachment->toMany(u"syncInfo");
        if (records.isEmpty() || !records.first()->value(u"needsSync").toBool())
            continue;
        // Only a regular file inside the account folder goes out.
        const QFileInfo file(url.toLocalFile());
        // canonicalFilePath is empty for a path that does not exist, so a missing account folder
        // rules out every file.
        if (folder.isEmpty() || !file.isFile() || QFileInfo(file.canonicalFilePath()).absolutePath() != folder)
            continue;
        return Recording{file.filePath(), records.first()->objectID(), records.first()->value(u"uid").toString()};
    }
    return std::nullopt;
}

// Without references or a recording the note goes back unchanged. A note without a GUID is
// prepared at once from its own resources, so in both cases completion runs before this returns.
// With a GUID it runs from the client's reply instead, and a failed read passes back the
// unprepared note with the error.
void SyncOperationEvernote::updateResourcesFor(
    const Note &note, const std::optional<Recording> &recording,
    std::function<void(const Note &, const std::optional<Recording> &, const km::Error &)> completion)
{
    if (!note.content || (!note.content->contains(QLatin1String("=\"-LV-")) && !recording)) {
        completion(note, recording, km::Error());
        return;
    }
    if (!note.guid) {
        std::optional<Recording> triple = recording;
        const Note prepared = addResources(note, note.resources.value_or(QList<Resource>()), triple);
        completion(prepared, triple, km::Error());
        return;
    }
    const std::weak_ptr<SyncOperationEvernote> weak = weakSelf();
    // Asks for the resources with their data but not the content. addResources replaces the note's
    // resource list, so it has to start from the stored resources or the outgoing note would lack
    // them.
    m_client->getNote(*note.guid, false, true, false, false,
                      [weak, note, recording, completion](const Note &stored, const km::Error &error) {
                          const std::shared_ptr<SyncOperationEvernote> self = weak.lock();
                          if (!self)
                              return;
                          if (error) {
                              KM_LOG_ERROR(QStringLiteral("updateResourcesFor: could not read the stored note %1").arg(*note.guid));
                              completion(note, recording, error);
                              return;
                          }
                          std::optional<Recording> triple = recording;
                          const Note prepared = self->addResources(note, stored.resources.value_or(QList<Resource>()), triple);
                          completion(prepared, triple, km::Error());
                      });
}

// The content must be set, which updateResourcesFor checks first. Both the note and the list are
// copies, while recording is changed in place.
Note SyncOperationEvernote::addResources(Note note, QList<Resource> resources, std::optional<Recording> &recording) const
{
    static const QRegularExpression reference(QStringLiteral("=\"-LV-(.*?)\" type=\"(.*?)\""),
                                              QRegularExpression::CaseInsensitiveOption);
    // The stem becomes the start of a file name, so only letters, digits and hyphens pass, which
    // keeps out path separators and dots.
    static const QRegularExpression stemForm(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    QString content = *note.content;
    const bool references = content.contains(QLatin1String("=\"-LV-"));
    QMap<QString, QString> digests; // "-LV-" stem -> hex digest of its file
    for (auto it = reference.globalMatch(references ? *note.content : QString()); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString stem = m.captured(1);
        if (!stemForm.match(stem).hasMatch())
            continue;
        const QString name = QStringLiteral("-LV-") + stem;
        const QString path = completedPath(m_resourceDirectory, name);
        if (path.isEmpty())
            continue;
        QFile file(path);
        if (file.size() >= kMaximumLocalFileBytes)
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            KM_LOG_ERROR(QStringLiteral("updateResourcesFor error: %1").arg(file.errorString()));
            break;
        }
        const QByteArray body = file.readAll();
        Resource r;
        // The type comes from the reference in the content, not from the file's extension.
        r.mime = m.captured(2);
        r.data = Data{QCryptographicHash::hash(body, QCryptographicHash::Md5), qint32(body.size()), body};
        r.attributes = ResourceAttributes{name};
        // Only the digest is noted here and the content is rewritten after the loop. For stem
        // "a1", hash="-LV-a1" then becomes hash= with the 32 hex digits. The closing quote is part
        // of the match, so "-LV-a12" is left alone.
        digests.insert(stem, QString::fromLatin1(r.data->bodyHash->toHex()));
        resources.append(std::move(r));
    }
    // Other devices find the file under its digest, as files from the service are named.
    for (auto it = digests.cbegin(); it != digests.cend(); ++it)
        content.replace(QStringLiteral("hash=\"-LV-%1\"").arg(it.key()), QStringLiteral("hash=\"%1\"").arg(it.value()));
    if (recording) {
        QFile file(recording->path);
        if (file.size() < kMaximumLocalFileBytes && file.open(QIODevice::ReadOnly)) {
            const QByteArray body = file.readAll();
            Resource r;
            r.mime = QStringLiteral("audio/mp4");
            r.data = Data{QCryptographicHash::hash(body, QCryptographicHash::Md5), qint32(body.size()), body};
            r.attributes = ResourceAttributes{QFileInfo(recording->path).fileName()};
            const QString hash = QString::fromLatin1(r.data->bodyHash->toHex());
            const qsizetype end = content.indexOf(QLatin1String("</en-note>"));
            // A recording already referred to by its digest gets no second media element. Content
            // without a closing en-note tag is left as it is, but the resource is still added.
            if (!content.contains(hash) && end >= 0)
                content.insert(end, QStringLiteral("<en-media type=\"audio/mp4\" hash=\"%1\"/>").arg(hash));
            recording->uid = hash;
            resources.append(std::move(r));
        }
    }
    note.content = content;
    note.resources = resources;
    return note;
}
