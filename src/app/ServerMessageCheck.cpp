/*
 * Looks for a published message and turns a new one into a user notification. Each check takes one
 * of two paths: a fresh cached text is evaluated at once, otherwise a download starts and its
 * reply comes back through the main queue to be cached and then evaluated. Both paths meet in
 * evaluateMessageText, which uses the last shown number in the settings to keep a message from
 * appearing twice. checkEnded is emitted when either path is over, also after a failure.
 */
#include "app/ServerMessageCheck.h"

#include "app/ServerMessage.h"
#include "app/UserNotificationActions.h"
#include "app/WebAddressPolicy.h"
#include "foundation/TornelHttpFetcher.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/LimitedFileRead.h"
#include "platform/base/MainQueue.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>

namespace km::app {

namespace {

std::optional<QString> strictUtf8(const QByteArray &data)
{
    // The decoder converts only when its result is assigned to a QString, so the explicit type
    // matters: hasError is meaningful only after that.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

ServerMessageCheck::ServerMessageCheck(KMSharedUserDefaultsController *defaults,
                                       km::unotify::UserNotificationCenter *center, const QString &cachesFolder,
                                       QObject *parent)
    : QObject(parent), m_defaults(defaults), m_center(center), m_cachesFolder(cachesFolder)
{
}

void ServerMessageCheck::setupMessageCheck(const AddPeriodicBlock &addPeriodicBlock)
{
    // The scheduler keeps copies of the block, which may outlive this object; the guarded pointer
    // then turns the call into nothing.
    QPointer<ServerMessageCheck> self(this);
    auto check = [self] {
        if (self)
            self->messageCheck();
    };
    addPeriodicBlock(check, check, kInterval, kPriority, kCheckKey);
}

QString ServerMessageCheck::cacheFilePath() const
{
    return m_cachesFolder.isEmpty() ? QString() : QDir(m_cachesFolder).filePath(kCacheFileName);
}

// Every failure gives an empty string, which messageCheck treats as a reason to download.
QString ServerMessageCheck::freshCachedText() const
{
    const QString path = cacheFilePath();
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // Age in seconds by the program's clock: a file written an hour ago gives 3600 and is used,
    // one of exactly 86400 is already old.
    const double age = km::Date::now().seconds() - km::Date::fromQDateTime(info.lastModified().toUTC()).seconds();
    // A file from the future (the clock went back) counts as old.
    if (age < 0 || age >= kInterval)
        return {};
    const km::LimitedFileRead read = km::readFileWithLimit(path, kMaximumMessageSize);
    if (read.status != km::LimitedFileRead::Read)
        return {};
    return strictUtf8(read.bytes).value_or(QString());
}

void ServerMessageCheck::messageCheck()
{
    const QString cached = freshCachedText();
    if (!cached.isEmpty()) {
        evaluateMessageText(cached);
        Q_EMIT checkEnded();
        return;
    }
    download();
}

void ServerMessageCheck::download()
{
    const QString base = m_defaults->stringForKey(kBaseAddressKey);
    // The path is appended as text and starts with a slash, so the base address is expected
    // without one at its end.
    const QUrl url(base + kMessagePath, QUrl::StrictMode);
    if (base.isEmpty() || !isAcceptedWebAddress(url)) {
        Q_EMIT checkEnded();
        return;
    }
    km::URLRequest request(url, kTimeout);
    request.maximumBodyBytes = kMaximumMessageSize;
    QPointer<ServerMessageCheck> self(this);
    // The fetcher reports on its own thread; the settings, the file and the centre are served here.
    TornelHttpFetcher::fetchWithRequestCompleteBlock(request, [self](const std::optional<QByteArray> &data, const km::Error &) {
        // A failed fetch becomes an empty array, which downloadEnded skips, so the error itself
        // needs no handling.
        const QByteArray bytes = data.value_or(QByteArray());
        // The pointer is tested inside the queued block, on the main thread, since the object may
        // be destroyed while the reply waits in the queue.
        km::MainQueue::async([self, bytes] {
            if (self)
                self->downloadEnded(bytes);
        });
    });
}

void ServerMessageCheck::downloadEnded(const QByteArray &data)
{
    if (!data.isEmpty() && data.size() <= kMaximumMessageSize) {
        // The time of the check is stored for any non-empty reply within the limit, even one that
        // is not valid UTF-8. An empty or oversized reply leaves the old time in place.
        m_defaults->setObjectForKey(QVariant::fromValue(km::Date::now()), kCheckKey);
        if (const std::optional<QString> text = strictUtf8(data)) {
            // A text that could not be cached is not evaluated either.
            if (writeCache(*text))
                evaluateMessageText(*text);
        }
    }
    Q_EMIT checkEnded();
}

bool ServerMessageCheck::writeCache(const QString &text) const
{
    const QString path = cacheFilePath();
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failure at any
    // of these steps leaves the previous cache file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return false;
    // The file's age is measured on the clock the check runs by.
    QFile written(path);
    // Append opens the file without truncating it; setFileTime needs an open file. Failing here
    // does not undo the write, so the result is still true.
    if (written.open(QIODevice::Append))
        written.setFileTime(km::Date::now().toQDateTime(), QFileDevice::FileModificationTime);
    return true;
}

bool ServerMessageCheck::evaluateMessageText(const QString &text)
{
    const std::optional<ServerMessage> message = dueServerMessage(text, km::Date::now().seconds());
    // Numbers must grow: with 12 stored, 11 and 12 are dropped and 13 is shown.
    if (!message || m_defaults->integerForKey(kLastMessageIDKey) >= message->id)
        return false;
    // Stored before delivery, because the same cached text is evaluated again at later checks and
    // must not notify again.
    m_defaults->setIntegerForKey(message->id, kLastMessageIDKey);

    km::unotify::UserNotification notification;
    if (message->title)
        notification.title = *message->title;
    if (message->description)
        notification.informativeText = *message->description;
    notification.hasActionButton = true;
    notification.actionButtonTitle = KMLocalizedString(QStringLiteral("View"));
    notification.identifier = UserNotificationActions::kServerMessageIdentifier;
    notification.userInfo = message->userInfo;
    if (m_center)
        m_center->deliverNotification(notification);
    return true;
}

} // namespace km::app
