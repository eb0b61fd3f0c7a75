/*
 * Builds mail messages for a stored account, hands their bytes to an SMTP session, and checks the
 * account's login over IMAP and then SMTP. Both instance send methods do nothing unless canSend()
 * holds, and that needs verifiedLogin, which a new account gets only through a successful check.
 * The message is put together and serialised first; host, port and credentials travel separately
 * in SessionSettings, and for OAuth accounts the token is added just before delivery. Delivery
 * ends in callbacks, so its errors reach the user as an alert and not as a return value.
 */
#include "invitations/KMSyncAccountMail.h"

#include "foundation/NSAlertBlocks.h"
#include "invitations/IMailOAuth.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMFetchRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

using km::mail::Address;
using km::mail::SessionSettings;

namespace {

// The function-local static is created on first use, so the setter and the delivery code share one
// observer whichever runs first.
KMSyncAccountMail::TransportObserver &transportObserver()
{
    static KMSyncAccountMail::TransportObserver observer;
    return observer;
}

// A stored value wins only when it is not empty. With no shared defaults, or nothing stored under
// the key, the caller gets the fallback, such as smtp.gmail.com for the Google SMTP host.
QString setting(const QString &key, const QString &fallback)
{
    if (KMSharedUserDefaultsController *d = KMDefaultKeys::sharedGroupDefaults())
        if (const QString v = d->stringForKey(key); !v.isEmpty())
            return v;
    return fallback;
}

QString googleSMTPServer() { return setting(QStringLiteral("KMGoogleMailSMTPServer"), QStringLiteral("smtp.gmail.com")); }
QString googleIMAPServer() { return setting(QStringLiteral("KMGoogleMailIMAPServer"), QStringLiteral("imap.gmail.com")); }

// The protocol log of a session: only with warnings on; each entry only at the verbose level.
std::shared_ptr<km::mail::ProtocolLogger> protocolLogger(const QString &title)
{
    if (!km::log::isLogged(km::log::WarningMask))
        return nullptr;
    // The title is captured by value because the logger lives on in the session settings after
    // this function returns.
    return std::make_shared<km::mail::ProtocolLogger>([title](km::mail::EntryKind kind, const QString &text) {
        // Redacted entries are dropped before any formatting, so not even their kind shows up in
        // the log.
        if (kind == km::mail::EntryKind::SentRedacted)
            return;
        KM_LOG_VERBOSE(QStringLiteral("KMSyncAccount Mail %1 Logging: type: %2 %3")
                           .arg(title, km::mail::entryKindName(kind), text));
    });
}

QList<Address> addresses(const QStringList &list)
{
    QList<Address> out;
    for (const QString &s : list)
        out << Address::withMailbox(s.trimmed());
    return out;
}

} // namespace

void KMSyncAccountMail::registerEntityClass()
{
    // Code below casts store objects to this class with dynamic_cast and gives up when the cast
    // fails, so the registration has to come before accounts are inserted or fetched.
    km::ostore::EntityClassRegistry::add<KMSyncAccountMail>(kEntityName);
}

void KMSyncAccountMail::setTransportObserverForTesting(TransportObserver observer) { transportObserver() = std::move(observer); }

void KMSyncAccountMail::awakeFromInsert()
{
    KMSyncAccount::awakeFromInsert();
    setValue(u"fromEmailAddress", QString(""));
}

std::optional<QString> KMSyncAccountMail::emailAddress() const
{
    if (const QString from = fromEmailAddress(); !from.isEmpty())
        return from;
    if (const QString user = username(); !user.isEmpty())
        return user;
    return std::nullopt;
}

// Both parts are needed. A Google account without a stored authorisation counts as a password
// account in canSend() and smtpSessionSettings().
bool KMSyncAccountMail::oAuth() const { return isGoogle() && IMailOAuth::storedFor(oauthKeychainKey()); }

// Looks at stored values only and opens no connection. An IMAP host alone is enough, because
// smtpSessionSettings() falls back to it when smtpServer is empty.
bool KMSyncAccountMail::canSend() const
{
    if (!verifiedLogin())
        return false;
    if (oAuth())
        return true;
    return !smtpServer().isEmpty() || !imapServer().isEmpty();
}

bool KMSyncAccountMail::isAuthenticated() const
{
    if (!verifiedLogin())
        return false;
    // Asks whether the authorisation can be used, while oAuth() only asks whether one is stored.
    // An account can therefore pass canSend() and still not count as authenticated.
    if (oAuth())
        return IMailOAuth::registered()->canAuthorize(oauthKeychainKey());
    return KMSyncAccount::isAuthenticated();
}

QString KMSyncAccountMail::shortTitle() const { return KMLocalizedString(QString("")); }

QString KMSyncAccountMail::serviceTitle() const { return KMLocalizedString(QStringLiteral("Mail")); }

KMSyncAccountMail *KMSyncAccountMail::addAccountUsingStore(KMCalCalendarStore *store)
{
    if (!store || !store->managedObjectContext())
        return nullptr;
    auto *account = dynamic_cast<KMSyncAccountMail *>(store->managedObjectContext()->insert(kEntityName).get());
    if (!account)
        return nullptr;
    account->setValue(u"imapPort", kDefaultIMAPPort);
    // Keeps canSend() false until verifyAccountWithCompletion has passed both checks.
    account->setValue(u"verifiedLogin", false);
    // A failed save is only logged; the caller still gets the inserted account.
    if (const km::Error e = store->saveChanges())
        KM_LOG_ERROR(QStringLiteral("KMSyncAccountMail addAccountUsingStore: save failed: %1").arg(e.toString()));
    return account;
}

QString KMSyncAccountMail::senderAddress() const
{
    // The order is the reverse of emailAddress(), which prefers fromEmailAddress. With a full
    // address as login, that login is the sender even if fromEmailAddress differs; with a bare
    // login such as "jdoe", a non-empty fromEmailAddress is used.
    if (const QString user = username(); km::mail::isAddrSpec(user))
        return user;
    return emailAddress().value_or(QString());
}

SessionSettings KMSyncAccountMail::smtpSessionSettings() const
{
    SessionSettings s;
    s.username = username();
    s.logger = protocolLogger(titleWithAccountName());
    // The OAuth branch ignores the stored server, port and password and leaves the token unset.
    // The caller fills it in: sendMessage with a fresh token, the account check with the last
    // known one.
    if (oAuth()) {
        s.host = googleSMTPServer();
        s.port = kDefaultSMTPPort;
        return s;
    }
    s.host = !smtpServer().isEmpty() ? smtpServer() : imapServer();
    // Ports outside 1 to 65535 count as not set: a stored 0 or 70000 gives 465, while 2525 is
    // kept.
    s.port = smtpPort() >= 1 && smtpPort() <= 65535 ? smtpPort() : kDefaultSMTPPort;
    s.password = password();
    return s;
}

SessionSettings KMSyncAccountMail::imapSessionSettings() const
{
    SessionSettings s;
    s.username = username();
    s.logger = protocolLogger(titleWithAccountName());
    if (isGoogle()) {
        s.host = googleIMAPServer();
        s.port = kDefaultIMAPPort;
        // Uses the last token as it is, with no refresh here; without an authorisation the token
        // stays unset.
        if (IMailOAuth *o = IMailOAuth::registered(); o && o->hasAuthorization(oauthKeychainKey()))
            s.oauthToken = o->lastAccessToken(oauthKeychainKey());
        return s;
    }
    s.host = imapServer();
    s.port = imapPort() >= 1 && imapPort() <= 65535 ? imapPort() : kDefaultIMAPPort;
    s.password = password();
    return s;
}

km::mail::MessageWriter KMSyncAccountMail::messageWriter(const QString &subject, const QString &message, bool isHTML,
                                                         const QStringList &recipients,
                                                         const std::optional<QStringList> &cc,
                                                         const std::optional<QStringList> &bcc) const
{
    km::mail::MessageWriter w;
    w.setFrom(Address::withMailbox(senderAddress()));
    w.setTo(addresses(recipients));
    // An absent cc or bcc leaves the writer's field untouched, whereas a present but empty list is
    // still set.
    if (cc)
        w.setCc(addresses(*cc));
    if (bcc)
        w.setBcc(addresses(*bcc));
    w.setSubject(subject);
    w.setBody(message, isHTML);
    return w;
}

bool KMSyncAccountMail::classSendMailWithSubjectMessageIsHTMLRecipientsCcRecipientsBccRecipientsAttachmentPath(
    const QString &subject, const QString &message, bool isHTML, const QStringList &recipients,
    const std::optional<QStringList> &cc, const std::optional<QStringList> &bcc, const QString &attachmentPath)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return false;
    KMFetchRequest request(kEntityName);
    // Accounts stored under a subentity take part in the choice too.
    request.includesSubentities = true;
    const km::ostore::ObjectList found = KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
    QList<KMSyncAccountMail *> accounts;
    for (const auto &o : found) {
        // One fetched object of another class ends the whole call with false; it is not skipped.
        auto *a = dynamic_cast<KMSyncAccountMail *>(o.get());
        if (!a)
            return false;
        accounts << a;
    }
    if (accounts.isEmpty())
        return false;
    KMSyncAccountMail *chosen = accounts.first();
    // The default flag decides only when exactly one account carries it. With three accounts of
    // which two are flagged, the first fetched is used, just as when none is flagged.
    if (accounts.size() > 1) {
        QList<KMSyncAccountMail *> defaults;
        for (KMSyncAccountMail *a : accounts)
            if (a->defaultMail())
                defaults << a;
        if (defaults.size() == 1)
            chosen = defaults.first();
    }
    // There is no second try with another account when the chosen one cannot send.
    if (!chosen->canSend())
        return false;
    chosen->sendMailWithSubjectMessageIsHTMLRecipientsCcRecipientsBccRecipientsAttachmentPath(subject, message, isHTML,
                                                                                               recipients, cc, bcc,
                                                                                               attachmentPath);
    // True means the mail was handed to the account. An unreadable attachment or a later SMTP
    // error does not change it.
    return true;
}

void KMSyncAccountMail::sendMailWithSubjectMessageIsHTMLRecipientsCcRecipientsBccRecipientsAttachmentPath(
    const QString &subject, const QString &message, bool isHTML, const QStringList &recipients,
    const std::optional<QStringList> &cc, const std::optional<QStringList> &bcc, const QString &attachmentPath)
{
    if (!canSend())
        return;
    km::mail::MessageWriter w = messageWriter(subject, message, isHTML, recipients, cc, bcc);
    // An empty path is a valid request for a mail without attachment.
    if (!attachmentPath.isEmpty()) {
        // The size limit is 25 << 20 = 26,214,400 bytes: a file of exactly that size is attached,
        // one byte more stops the send.
        QFile f(attachmentPath);
        // An attachment that cannot be read in full stops the send (no mail without it).
        if (!f.open(QIODevice::ReadOnly) || f.size() > (qint64(25) << 20)) {
            alertForNilFailure();
            return;
        }
        w.addAttachment({f.readAll(), QFileInfo(attachmentPath).fileName(), {}});
    }
    sendMessage(std::move(w));
}

void KMSyncAccountMail::sendMailWithSubjectMessageIsHTMLRecipientsCcRecipientsBccRecipientsAttachmentDataAttachmentFilename(
    const QString &subject, const QString &message, bool isHTML, const QStringList &recipients,
    const std::optional<QStringList> &cc, const std::optional<QStringList> &bcc, const QByteArray &data,
    const QString &fileName)
{
    if (!canSend())
        return;
    km::mail::MessageWriter w = messageWriter(subject, message, isHTML, recipients, cc, bcc);
    // Here missing data or a missing name only drops the attachment and the mail still goes out,
    // unlike the path variant, which stops when its file cannot be read.
    if (!data.isEmpty() && !fileName.isEmpty())
        w.addAttachment({data, fileName, {}});
    sendMessage(std::move(w));
}

void KMSyncAccountMail::sendMessage(km::mail::MessageWriter writer)
{
    SessionSettings settings = smtpSessionSettings();
    if (settings.host.isEmpty())
        return;
    // The message is serialised once, before any token request, so the bytes delivered later do
    // not depend on the account or the writer still existing.
    const QByteArray bytes = writer.bytes();
    if (bytes.isEmpty()) {
        alertForNilFailure();
        return;
    }
    const QString sender = writer.envelopeSender();
    const QStringList recipients = writer.envelopeRecipients();
    const QString title = titleWithAccountName();
    // Captures copies and not the account, since the OAuth callback may call it after this method
    // has returned. The settings are a parameter so that the token can be added first.
    auto deliver = [title, sender, recipients, bytes](SessionSettings s) {
        // Checked at delivery time; with an observer set, no SMTP session is created.
        if (transportObserver()) {
            transportObserver()(s, sender, recipients, bytes);
            return;
        }
        km::mail::SmtpSession(s).send(sender, recipients, bytes, [title](const km::Error &error) {
            // Success is silent; only an error is logged and shown.
            if (error) {
                KM_LOG_VERBOSE(QStringLiteral("Mail %1 Error: %2").arg(title, error.localizedDescription()));
                km::AlertRequest r;
                r.message = error.localizedDescription();
                r.buttons = {KMLocalizedString(QStringLiteral("OK"))};
                km::alertPrompter()->present(r, [](int) {});
            }
        });
    };
    // Password accounts already have their credentials in the settings and need no token step.
    if (!oAuth()) {
        deliver(settings);
        return;
    }
    // Google: fresh tokens first; the token goes to the session as XOAUTH2.
    IMailOAuth::registered()->authorizeWithFreshTokens(
        oauthKeychainKey(), [settings, deliver, title](const QString &token, const km::Error &error) mutable {
            KM_LOG_VERBOSE(QStringLiteral("GMail OAuth authorizeRequest"));
            if (error) {
                KM_LOG_VERBOSE(QStringLiteral("Mail %1 Error: %2").arg(title, error.localizedDescription()));
                km::AlertRequest r;
                r.message = error.localizedDescription();
                r.buttons = {KMLocalizedString(QStringLiteral("OK"))};
                km::alertPrompter()->present(r, [](int) {});
                // Without a token nothing is delivered.
                return;
            }
            // The lambda is mutable so that it can write the token into its own copy of the
            // settings.
            settings.oauthToken = token;
            deliver(settings);
        });
}

void KMSyncAccountMail::verifyAccountWithCompletion(std::function<void(bool, const km::Error &)> completion)
{
    // The account is held by its object ID: a deleted one ends the check without a callback.
    const km::ostore::ObjectID id = objectID();
    const SessionSettings imap = imapSessionSettings();
    // The SMTP check goes where sends go (the IMAP host and 465 when those are not set).
    SessionSettings smtp = smtpSessionSettings();
    if (isGoogle() && !oAuth()) {
    } else if (IMailOAuth *o = IMailOAuth::registered(); o && isGoogle() && o->hasAuthorization(oauthKeychainKey())) {
        smtp.oauthToken = o->lastAccessToken(oauthKeychainKey());
    }
    // Looks the account up again after each network step instead of keeping a pointer across it.
    // No default store, an unknown ID or a deleted object all give null.
    auto live = [id]() -> KMSyncAccountMail * {
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        auto *a = store ? dynamic_cast<KMSyncAccountMail *>(store->objectWithID(id)) : nullptr;
        return a && !a->isDeleted() ? a : nullptr;
    };
    // SMTP is tried only after IMAP succeeded, so an IMAP error is reported without any SMTP
    // connection.
    km::mail::ImapSession(imap).checkAccount([live, smtp, completion](const km::Error &imapError) {
        if (!live())
            return;
        if (imapError) {
            completion(false, imapError);
            return;
        }
        km::mail::SmtpSession(smtp).checkAccount([live, completion](const km::Error &smtpError) {
            KMSyncAccountMail *account = live();
            if (!account)
                return;
            if (smtpError) {
                completion(false, smtpError);
                return;
            }
            // Reached only when both checks passed. A failed check leaves the flag as it was, so
            // an account verified earlier stays verified.
            account->setValue(u"verifiedLogin", true);
            if (KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore())
                store->saveChanges();
            completion(true, {});
        });
    });
}

// Only writes a verbose log line; no alert is presented.
void KMSyncAccountMail::alertForNilFailure() const
{
    KM_LOG_VERBOSE(QStringLiteral("Mail %1 we got nil").arg(titleWithAccountName()));
}

// Needs a live account for the title. The callbacks in sendMessage build the same alert from a
// copied title instead.
void KMSyncAccountMail::alert(const km::Error &error) const
{
    KM_LOG_VERBOSE(QStringLiteral("Mail %1 Error: %2").arg(titleWithAccountName(), error.localizedDescription()));
    km::AlertRequest r;
    r.message = error.localizedDescription();
    r.buttons = {KMLocalizedString(QStringLiteral("OK"))};
    km::alertPrompter()->present(r, [](int) {});
}
