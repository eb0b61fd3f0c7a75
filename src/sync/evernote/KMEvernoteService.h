// The program's one session with the notes service. Signing in belongs to the main application:
// it stores the credentials record (EvernoteCredentials.h) and the token in the keyring, and tells
// this program over the link when they changed. A session is made on first use from what is
// stored at that moment (the record is read anew each time, never copied) and lives until it is
// dropped. Operations take their own note store client from the session, so dropping the session
// never redirects the calls of a running operation.
#pragma once

#include "platform/base/Error.h"
#include "sync/evernote/EvernoteCredentials.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class KMDistributedController;
class KMEvernoteService;
class QWidget;

namespace km {
class SerialQueue;
}
namespace km::link {
class IEvernoteHandler;
}
namespace km::web {
class HttpClient;
}

namespace km::evernote {

class NoteStoreClient;

// One signed-in state, fixed when it is made.
class EvernoteSession {
public:
    // A token is stored and the credentials have not expired.
    bool isAuthenticated() const { return m_credentials.has_value(); }
    const QString &serviceHost() const { return m_serviceHost; }
    // Only while authenticated.
    const std::optional<StoredCredentials> &credentials() const { return m_credentials; }
    // A client of the user's note store whose completions run on queue; none when not
    // authenticated. http: none gives it the session's own, shared by every client the session
    // makes (its connections are kept and reused from one operation to the next).
    std::unique_ptr<NoteStoreClient> makeNoteStoreClient(km::SerialQueue &queue,
                                                         std::shared_ptr<km::web::HttpClient> http = nullptr) const;

private:
    friend class ::KMEvernoteService;
    QString m_serviceHost;
    std::optional<StoredCredentials> m_credentials;
    QString m_token;
    mutable std::mutex m_httpMutex;
    mutable std::shared_ptr<km::web::HttpClient> m_http; // made on the first client's request
};

} // namespace km::evernote

class KMEvernoteService {
public:
    static inline const QString kErrorDomain = QStringLiteral("KMEvernoteService");
    enum ErrorCode : int { SignInInMainApplicationError = 1 };

    // The one instance, made on first use from any thread.
    static KMEvernoteService *sharedSession();

    // Build settings; never logged.
    QString consumerKey() const { return m_consumerKey; }
    QString consumerSecret() const { return m_consumerSecret; }
    QString serviceHost() const { return m_serviceHost; }

    // The current session, made from the stored credentials when there is none. Reads the keyring
    // then: not on the main thread.
    std::shared_ptr<const km::evernote::EvernoteSession> session();
    // Drops the session; the next use reads the stored credentials again.
    void clearSharedSession();
    // Signs out until the main application changes the sign-in, and removes the token from the
    // keyring (on a thread of its own when called on the main thread).
    void unauthenticate();
    bool isAuthenticated() { return session()->isAuthenticated(); }
    // For the main thread: the session's answer when there is one; else the session is made on a
    // thread of its own and the answer is whether a valid, unexpired record is stored (an operation
    // that then finds no token fails as signed out).
    bool isAuthenticatedWithoutWaiting();
    // Tests: wait until the keyring work started by the calls above has ended.
    void waitForKeyringWorkForTesting();
    bool isAuthenticationInProgress() const { return false; }
    // Completes once, on the caller's thread, with SignInInMainApplicationError.
    void authenticateWithWindowPreferRegistrationCompletion(QWidget *window, bool preferRegistration,
                                                            const std::function<void(const km::Error &)> &completion);

    // The link's handler of the main application's sign-in changes.
    static std::shared_ptr<km::link::IEvernoteHandler> linkHandler();
    // Registers the link's handler (link may be null: nothing to register).
    static void registerServices(KMDistributedController *link);

    KMEvernoteService(const KMEvernoteService &) = delete;
    KMEvernoteService &operator=(const KMEvernoteService &) = delete;

private:
    KMEvernoteService();
    std::optional<km::evernote::StoredCredentials> storedCredentials(QString *problem) const;
    std::shared_ptr<km::evernote::EvernoteSession> makeSession() const;
    void runKeyringWork(std::function<void()> work);

    QString m_consumerKey;
    QString m_consumerSecret;
    QString m_serviceHost;
    std::mutex m_mutex;
    std::condition_variable m_workDone;
    std::shared_ptr<const km::evernote::EvernoteSession> m_session;
    // Counts drops: a session made before the last drop is not kept.
    quint64 m_generation = 0;
    bool m_lookupRunning = false;
    int m_keyringWorkRunning = 0;
};
