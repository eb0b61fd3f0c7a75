#include "app/ServerMessageCheck.h"

#include "app/DecimalDigits.h"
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimeZone>

namespace km::app {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");
// A message number: decimal digits, few enough to fit in 64 bits.
constexpr int kMaximumIdDigits = 18;

std::optional<km::Date> messageDate(const QJsonValue &value)
{
    const QString text = value.toString();
    QDateTime dt = QDateTime::fromString(text, kDateFormat);
    if (!dt.isValid())
        return std::nullopt;
    dt.setTimeZone(QTimeZone::utc());
    // Strict: only text that reads back the same (no missing zeros, no out-of-range fields).
    if (dt.toString(kDateFormat) != text)
        return std::nullopt;
    return km::Date::fromQDateTime(dt);
}

std::optional<qint64> messageNumber(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return decimalDigitsValue(value.toString(), kMaximumIdDigits);
}

std::optional<QString> strictUtf8(const QByteArray &data)
{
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

QString ServerMessageCheck::freshCachedText() const
{
    const QString path = cacheFilePath();
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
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
    const QUrl url(base + kMessagePath, QUrl::StrictMode);
    if (base.isEmpty() || !isAcceptedWebAddress(url)) {
        Q_EMIT checkEnded();
        return;
    }
    km::URLRequest request(url, kTimeout);
    request.ignoreLocalCacheData = true;
    request.maximumBodyBytes = kMaximumMessageSize;
    QPointer<ServerMessageCheck> self(this);
    // The fetcher reports on its own thread; the settings, the file and the centre are served here.
    TornelHttpFetcher::fetchWithRequestCompleteBlock(request, [self](const std::optional<QByteArray> &data, const km::Error &) {
        const QByteArray bytes = data.value_or(QByteArray());
        km::MainQueue::async([self, bytes] {
            if (self)
                self->downloadEnded(bytes);
        });
    });
}

void ServerMessageCheck::downloadEnded(const QByteArray &data)
{
    if (!data.isEmpty() && data.size() <= kMaximumMessageSize) {
        m_defaults->setObjectForKey(QVariant::fromValue(km::Date::now()), kCheckKey);
        if (const std::optional<QString> text = strictUtf8(data)) {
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
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return false;
    // The file's age is measured on the clock the check runs by.
    QFile written(path);
    if (written.open(QIODevice::Append))
        written.setFileTime(km::Date::now().toQDateTime(), QFileDevice::FileModificationTime);
    return true;
}

bool ServerMessageCheck::evaluateMessageText(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject() || doc.object().isEmpty())
        return false;
    const QJsonObject message = doc.object();
    if (!message.value(QStringLiteral("dateToShow")).isString() || !message.value(QStringLiteral("dateToExpire")).isString()
        || message.size() < 4)
        return false;
    const std::optional<km::Date> show = messageDate(message.value(QStringLiteral("dateToShow")));
    const std::optional<km::Date> expire = messageDate(message.value(QStringLiteral("dateToExpire")));
    if (!show || !expire)
        return false;
    const double now = km::Date::now().seconds();
    if (show->seconds() > now || expire->seconds() < now)
        return false;
    const std::optional<qint64> id = messageNumber(message.value(QStringLiteral("id")));
    if (!id || m_defaults->integerForKey(kLastMessageIDKey) >= *id)
        return false;
    m_defaults->setIntegerForKey(*id, kLastMessageIDKey);

    km::unotify::UserNotification notification;
    const QJsonValue title = message.value(QStringLiteral("title"));
    const QJsonValue description = message.value(QStringLiteral("description"));
    if (title.isString())
        notification.title = title.toString();
    if (description.isString())
        notification.informativeText = description.toString();
    notification.hasActionButton = true;
    notification.actionButtonTitle = KMLocalizedString(QStringLiteral("View"));
    notification.identifier = UserNotificationActions::kServerMessageIdentifier;
    notification.userInfo = message.toVariantMap();
    if (m_center)
        m_center->deliverNotification(notification);
    return true;
}

} // namespace km::app
