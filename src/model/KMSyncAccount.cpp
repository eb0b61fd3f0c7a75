/*
 * Gives a sync account its credentials, its folder, its default calendars and its say over which
 * calendars may join it. Username and password are kept encrypted on the stored object and
 * decrypted at each read; the username also names the account's folder, which is checked to lie
 * inside the documents folder. The titles and class answers at the top belong to an account of no
 * particular type, and the calendar rules build on what supportsClass says. Saving an inserted or
 * deleted account posts a notification.
 */
#include "model/KMSyncAccount.h"

#include "model/KMAbstractSyncInfo.h"
#include "foundation/AESCrypt.h"
#include "settings/KMDefaultKeys.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "foundation/FileManagerExpanded.h"
#include "model/KMCalCalendar.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/NotificationCenter.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMFetchRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

QStringList KMSyncAccount::supportedClassType() const
{
    return {};
}

bool KMSyncAccount::supportsNilProject() const
{
    return false;
}

QString KMSyncAccount::serviceTitle() const
{
    return QStringLiteral("UNKNOWN ACCOUNT TYPE");
}

QString KMSyncAccount::shortTitle() const
{
    return QStringLiteral("UNKNOWN ACCOUNT TYPE");
}

QString KMSyncAccount::titleOrType() const
{
    const QString title = value(u"title").toString();
    return title.isEmpty() ? serviceTitle() : title;
}

QString KMSyncAccount::titleWithAccountName() const
{
    QString name = value(u"title").toString();
    // The name falls back from title to username to a placeholder, and the short title goes in
    // front in each case. A username of 25 characters normally shows its first 20 and an ellipsis;
    // a title is not shortened.
    if (name.isEmpty()) {
        name = username();
        if (name.size() > 20) {
            // Never split a surrogate pair at the cut.
            const qsizetype cut = name.at(19).isHighSurrogate() ? 19 : 20;
            name = name.left(cut) + QChar(0x2026);
        } else if (name.isEmpty()) {
            name = KMLocalizedString(QStringLiteral("<account not yet setup>"));
        }
    }
    return QStringLiteral("%1: %2").arg(shortTitle(), name);
}

std::optional<QString> KMSyncAccount::_simpleEncryptString(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    return AES256EncryptWithKey(text, KMDefaultKeys::appSpecificIdentifier());
}

std::optional<QString> KMSyncAccount::_simpleDecryptString(const std::optional<QString> &stored,
                                                           const QString &className)
{
    if (!stored)
        return std::nullopt;
    const std::optional<QString> text = AES256DecryptWithKey(*stored, KMDefaultKeys::appSpecificIdentifier());
    // A value that is stored but cannot be decrypted comes back as a string, not as nullopt, so
    // nullopt still means that nothing was stored. ResourcesFolderName relies on that difference.
    if (!text) {
        KM_LOG_ERROR(QStringLiteral("Decrypting Failed for KMSyncAccount: %1").arg(className));
        return QString(u""_s);
    }
    return text;
}

namespace
{

std::optional<QString> storedText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return v.toString();
}

} // namespace

QString KMSyncAccount::username() const
{
    return _simpleDecryptString(storedText(value(u"usernameEncrypted")), entity() ? entity()->name() : QString())
        .value_or(QString());
}

QString KMSyncAccount::password() const
{
    return _simpleDecryptString(storedText(value(u"passwordEncrypted")), entity() ? entity()->name() : QString())
        .value_or(QString());
}

namespace
{

// A cipher failure, or a key that would not survive a restart, stores nothing.
bool storeCredential(KMSyncAccount *account, QStringView key, const QString &text)
{
    // Clearing needs no key, so it comes before the keyring test and works without one. On the
    // refusals below the key is not touched, and a credential stored earlier stays as it was.
    if (text.isNull()) {
        account->setValue(key, QVariant());
        return true;
    }
    if (!KMDefaultKeys::isAppSpecificIdentifierPersistent()) {
        KM_LOG_WARN(QStringLiteral("[KMSyncAccount] no keyring: %1 not stored").arg(key));
        return false;
    }
    const std::optional<QString> encrypted = KMSyncAccount::_simpleEncryptString(text);
    if (!encrypted) {
        KM_LOG_WARN(QStringLiteral("[KMSyncAccount] encryption failed: %1 not stored").arg(key));
        return false;
    }
    account->setValue(key, *encrypted);
    return true;
}

} // namespace

void KMSyncAccount::setUsername(const QString &username)
{
    storeCredential(this, u"usernameEncrypted", username);
}

void KMSyncAccount::setPassword(const QString &password)
{
    storeCredential(this, u"passwordEncrypted", password);
}

bool KMSyncAccount::isAuthenticated() const
{
    // Tells whether both credentials are there to be used, not whether the service accepts them.
    // Nothing is cached, so each call decrypts afresh.
    return !username().isEmpty() && !password().isEmpty();
}

QString KMSyncAccount::legacyOauth2KeychainKey() const
{
    return objectID().uriString();
}

QString KMSyncAccount::oauthKeychainKey() const
{
    return QStringLiteral("almander-%1").arg(legacyOauth2KeychainKey());
}

namespace
{

// "/" or NUL in a name, or a name of "." or "..", would leave the documents folder.
QString folderSafeName(const QString &name)
{
    // A harmless name is returned as it is, dots and percent signs included. Once a name needs
    // escaping, its dots and percent signs are escaped too: "a/b.c" becomes "a%2Fb%2Ec" and ".."
    // becomes "%2E%2E".
    const bool hostile = name.contains(u'/') || name.contains(QChar(0)) || name == u"." || name == u"..";
    if (!hostile)
        return name;
    QString out;
    for (const QChar c : name) {
        if (c == u'%' || c == u'/' || c == QChar(0) || c == u'.')
            out += QStringLiteral("%%1").arg(int(c.unicode()), 2, 16, QChar(u'0')).toUpper();
        else
            out += c;
    }
    return out;
}

bool isInside(const QString &canonicalPath, const QString &canonicalRoot)
{
    // The added slash keeps out siblings that share the beginning: with root "/docs",
    // "/docs-old/x" is not inside, nor is "/docs" itself. Both paths must be canonical; Qt gives
    // an empty canonical path for a dangling link, which is thus refused.
    return canonicalPath.startsWith(canonicalRoot + u'/');
}

} // namespace

QString KMSyncAccount::ResourcesDirectoryForSyncAccountOfType(const QString &className,
                                                              const std::optional<QString> &username)
{
    return ResourcesDirectoryWithPrefix(className + u'-', username);
}

QString KMSyncAccount::ResourcesFolderPrefixForEntity(const QString &entity)
{
    // These prefixes are part of folder names on disk, so changing one would leave an existing
    // account's files behind in the old folder. Other entities use their own name, as in
    // "KMSyncAccountMail-".
    if (entity == u"KMSyncAccountCloud")
        return QStringLiteral("AS-");
    if (entity == u"KMSyncAccountEvernote")
        return QStringLiteral("EN-");
    return (entity.isEmpty() ? QStringLiteral("KMSyncAccount") : entity) + u'-';
}

QString KMSyncAccount::ResourcesFolderName(const QString &prefix, const std::optional<QString> &username)
{
    // A username that was never stored gives the literal "(null)", so the prefix "EN-" leads to
    // "EN-(null)"; with the username "a/b" it leads to "EN-a%2Fb".
    return prefix + (username ? folderSafeName(*username) : u"(null)"_s);
}

QString KMSyncAccount::ResourcesDirectoryWithPrefix(const QString &prefix, const std::optional<QString> &username)
{
    const QString docs = almanderDocumentsDirectory();
    // Made before it is resolved, because canonicalFilePath is empty for a path that does not
    // exist.
    QDir().mkpath(docs);
    const QString root = QFileInfo(docs).canonicalFilePath();
    if (root.isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("resourcesDirectory: no documents folder at %1").arg(docs));
        return QString();
    }
    const QString name = ResourcesFolderName(prefix, username);
    const QString path = root + u'/' + name;
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink is asked as well;
    // otherwise such a link would reach mkpath without the check. An empty return means refused,
    // whereas a failed mkpath is just logged and the path is returned all the same.
    if (info.exists() || info.isSymLink()) {
        if (!isInside(info.canonicalFilePath(), root)) {
            KM_LOG_ERROR(QStringLiteral("resourcesDirectory: %1 leads outside the documents folder; refused").arg(name));
            return QString();
        }
        return path;
    }
    if (!QDir().mkpath(path))
        KM_LOG_ERROR(QStringLiteral("resourcesDirectory: Error creating logsDirectory: %1").arg(path));
    return path;
}

QString KMSyncAccount::resourcesDirectory() const
{
    // The path is worked out on the first call and kept; if that gave an empty string, the next
    // call tries again. username() is not used here, since it turns nullopt into a null string and
    // the "(null)" case would be lost.
    if (m_resourcesDirectory.isEmpty()) {
        const QVariant stored = value(u"usernameEncrypted");
        const std::optional<QString> name =
            _simpleDecryptString(storedText(stored), entity() ? entity()->name() : QString());
        m_resourcesDirectory = ResourcesDirectoryWithPrefix(
            ResourcesFolderPrefixForEntity(entity() ? entity()->name() : QString()), name);
        return m_resourcesDirectory;
    }
    // Re-check the cached folder: made again when missing, refused when it now leads elsewhere.
    const QString root = QFileInfo(almanderDocumentsDirectory()).canonicalFilePath();
    const QFileInfo info(m_resourcesDirectory);
    if (info.exists() || info.isSymLink()) {
        if (!isInside(info.canonicalFilePath(), root)) {
            KM_LOG_ERROR(QStringLiteral("resourcesDirectory: %1 leads outside the documents folder; refused")
                             .arg(info.fileName()));
            return QString();
        }
    } else if (!QDir().mkpath(m_resourcesDirectory)) {
        KM_LOG_ERROR(QStringLiteral("resourcesDirectory: Error creating logsDirectory: %1").arg(m_resourcesDirectory));
    }
    return m_resourcesDirectory;
}

void KMSyncAccount::validateDefaultTaskCalendar()
{
    validateDefaultCalendar(u"defaultTaskCalendar", KMCalCalendar::TaskCalendarID, QStringLiteral("Default Task Calendar"));
}

void KMSyncAccount::validateDefaultNotesCalendar()
{
    validateDefaultCalendar(u"defaultNotesCalendar", KMCalCalendar::NotesCalendarID,
                            QStringLiteral("Default Notes Calendar"));
}

// Tries four things in order: keep a default that is among the calendars to sync; take an internal
// calendar from that list with the wanted ID, the last one if several match; leave a default that
// is set but not in the list; create a calendar. A new one is thus made just when no default is
// set and none can be found.
void KMSyncAccount::validateDefaultCalendar(QStringView key, qint64 internalID, const QString &titleKey)
{
    const ManagedObject *current = toOne(key);
    const km::ostore::ObjectList calendars = toMany(u"calendarsToSync");
    for (const ObjectRef<> &c : calendars)
        if (current && c->objectID() == current->objectID())
            return;
    for (const ObjectRef<> &c : calendars)
        if (c->isKindOfEntity(u"KMInternalCalendar") && c->value(u"internalID").toLongLong() == internalID)
            setToOne(key, c.get());
    if (toOne(key))
        return;
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    auto *calendar = dynamic_cast<KMCalCalendar *>(
        store ? KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMInternalCalendar"))
              : context()->insert(QStringLiteral("KMInternalCalendar")).get());
    if (!calendar)
        return;
    calendar->setValue(u"title", QStringLiteral("%1 (%2)").arg(KMLocalizedString(titleKey), shortTitle()));
    calendar->setColor(km::Color::blackColor());
    calendar->setValue(u"type", CalCalendarTypeInternalForSyncAccount);
    // This ID is what the search above matches, so without it the calendar could not be found
    // again as a default.
    calendar->setValue(u"internalID", internalID);
    calendar->setValue(u"readOnly", false);
    calendar->addToMany(u"syncAccounts", this);
    setToOne(key, calendar);
}

km::ostore::ObjectList KMSyncAccount::AllTaskSyncAccountsUsingStore(KMCalCalendarStore *store)
{
    km::ostore::ObjectList accounts;
    if (!store)
        return accounts;
    KMFetchRequest request(QStringLiteral("KMSyncAccount"));
    // supportsClass is a method, not a stored value, so the fetch cannot filter on it and the
    // accounts are picked out here.
    for (const ObjectRef<> &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request))
        if (auto *account = dynamic_cast<KMSyncAccount *>(o.get()); account && account->supportsClass(u"KMCalTask"_s))
            accounts << o;
    return accounts;
}

KMSyncAccount *KMSyncAccount::DefaultMailAccountUsingStore(KMCalCalendarStore *store)
{
    if (!store)
        return nullptr;
    KMFetchRequest request(QStringLiteral("KMSyncAccountMail"));
    request.includesSubentities = false;
    request.predicate = km::pred::Predicate::parse(u"verifiedLogin == YES AND defaultMail == YES");
    // No sort order is given, so with several matching accounts it is open which one comes first.
    const km::ostore::ObjectList found = KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
    return found.isEmpty() ? nullptr : dynamic_cast<KMSyncAccount *>(found.first().get());
}

void KMSyncAccount::willSave()
{
    ManagedObject::willSave();
    if (KMCalCalendarStore::MigrationIsInProgress())
        return;
    // Stands before the return below, because the flag must also go up when a plain update changes
    // the username, not just on insert.
    if (changedKeys().contains(QStringLiteral("usernameEncrypted")))
        setPrimitiveValue(u"firstTimeSync", true);
    // Plain updates post nothing. On the main thread the post is made while the save is still
    // under way; from another thread it waits in the event loop and may arrive after the save. The
    // lambda captures nothing, so it does not need the account to be alive by then.
    if (!isInserted() && !isDeleted())
        return;
    if (km::MainThreadWait::isMainThread()) {
        km::NotificationCenter::defaultCenter().post(KMSyncAccountSavedOrDeletedNotification);
        return;
    }
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { km::NotificationCenter::defaultCenter().post(KMSyncAccountSavedOrDeletedNotification); },
            Qt::QueuedConnection);
}

bool KMSyncAccount::canAddCalendar(const km::ostore::ManagedObject *calendar) const
{
    if (!calendar || calendar->isKindOfEntity(u"KMCalCalendarEK"))
        return false;
    const QString type = calendar->value(u"type").toString();
    // validateDefaultCalendar gives its calendars a different type,
    // CalCalendarTypeInternalForSyncAccount, so they get past this test and are judged by their ID
    // further down.
    if (type == CalCalendarTypeInternal)
        return false;
    const km::ostore::ObjectList accounts = calendar->toMany(u"syncAccounts");
    const auto holdsThis = [&] {
        for (const ObjectRef<> &a : accounts)
            if (a->objectID() == objectID())
                return true;
        return false;
    };
    // A subscription is accepted just where this account already holds it; it cannot be added
    // anew.
    if (type == CalCalendarTypeSubscription && !holdsThis())
        return false;
    // A calendar may have one account per class of item. If it already syncs with a task account,
    // a second one that supports tasks is refused, while one for notes alone can join. This
    // account itself is skipped, so asking again about a calendar it holds gives no conflict.
    const bool t = supportsClass(u"KMCalTask"_s), e = supportsClass(u"KMCalEvent"_s), n = supportsClass(u"KMCalNote"_s);
    for (const ObjectRef<> &a : accounts) {
        const auto *other = dynamic_cast<const KMSyncAccount *>(a.get());
        if (!other || other->objectID() == objectID())
            continue;
        if ((t && other->supportsClass(u"KMCalTask"_s)) || (e && other->supportsClass(u"KMCalEvent"_s)) ||
            (n && other->supportsClass(u"KMCalNote"_s)))
            return false;
    }
    if (calendar->isKindOfEntity(u"KMInternalCalendar")) {
        const qint64 id = calendar->value(u"internalID").toLongLong();
        // The two default calendars go just with accounts that support their class of item. Other
        // internal IDs fall through and are accepted.
        if (id == KMCalCalendar::TaskCalendarID)
            return t;
        if (id == KMCalCalendar::NotesCalendarID)
            return n;
    }
    return true;
}

QString KMSyncAccount::CustomUIDForObject(const km::ostore::ManagedObject *) const
{
    return {};
}
