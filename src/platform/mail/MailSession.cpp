/*
 * Runs one mail operation per call through libcurl, which is loaded with dlopen() at the first
 * operation. The session methods only pack a Request; run() moves it to a detached thread,
 * perform() turns it into options of one easy handle and blocks until the transfer ends, and the
 * resulting error goes back through the main queue. Operations share the loaded function table
 * and, where one is set, the logger of their settings. They are not ordered among themselves: two
 * calls run side by side.
 */
#include "platform/mail/MailSession.h"

#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"

#include <QRegularExpression>
#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace km::mail {

namespace {

// libcurl and the 16 libraries it needs are loaded on the first session, not at every start of
// the program.
struct Curl {
    CURLcode (*global_init)(long);
    CURL *(*easy_init)();
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...);
    CURLcode (*easy_perform)(CURL *);
    void (*easy_cleanup)(CURL *);
    const char *(*easy_strerror)(CURLcode);
    curl_slist *(*slist_append)(curl_slist *, const char *);
    void (*slist_free_all)(curl_slist *);
    QString error; // why it could not be loaded (the functions are then null)
};

// Fills one function pointer. The && chain in loadedCurl() stops at the first name that is
// missing, so dlerror() then describes that name.
template <class F>
bool resolve(void *library, const char *name, F &f)
{
    f = reinterpret_cast<F>(::dlsym(library, name));
    return f != nullptr;
}

// The function-local static makes the load happen once, even when several workers arrive together:
// the others wait for the first. A failure is kept as well, so a later call does not try again.
const Curl &loadedCurl()
{
    static const Curl loaded = [] {
        Curl c{};
        void *library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library && resolve(library, "curl_global_init", c.global_init) && resolve(library, "curl_easy_init", c.easy_init)
            && resolve(library, "curl_easy_setopt", c.easy_setopt) && resolve(library, "curl_easy_perform", c.easy_perform)
            && resolve(library, "curl_easy_cleanup", c.easy_cleanup) && resolve(library, "curl_easy_strerror", c.easy_strerror)
            && resolve(library, "curl_slist_append", c.slist_append) && resolve(library, "curl_slist_free_all", c.slist_free_all)) {
            // Must come before the first easy_init. Running inside the static's initializer, it is
            // called only once.
            c.global_init(CURL_GLOBAL_DEFAULT);
            return c;
        }
        const char *why = ::dlerror();
        // A fresh table, so pointers resolved before the failure are not handed out. perform()
        // tests easy_init alone and relies on this.
        Curl failed{};
        failed.error = QString::fromLocal8Bit(why ? why : "libcurl.so.4 is incomplete");
        return failed;
    }();
    return loaded;
}

// Read position in the message. It must outlive easy_perform(), since libcurl holds only a pointer
// to it.
struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

// Hands out the next piece, at most as much as the buffer takes. With a 16384-byte buffer, 40000
// bytes go out as 16384, 16384 and 7232; a further call returns 0, which means end of data.
size_t readMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), u->data.size() - u->offset);
    memcpy(buffer, u->data.constData() + u->offset, size_t(n));
    u->offset += n;
    return size_t(n);
}

// Claims to have taken all bytes; a smaller count would make libcurl abort with a write error.
// Without a write function, server replies would be printed to standard output.
size_t discard(char *, size_t size, size_t count, void *) { return size * count; }

// Runs on the worker thread during the transfer. The data has no terminating NUL, hence the
// explicit size.
int debugCallback(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    static_cast<ProtocolLogger *>(user)->feed(int(type), QByteArray(data, qsizetype(size)));
    return 0;
}

// The session methods fill this by position, and several neighbours are QStrings: reordering the
// fields would still compile but mix up their meaning.
struct Request {
    QString url;
    SessionSettings settings;
    QString customRequest;
    QString sender;
    QStringList recipients;
    // Its presence, not its size, selects the upload: an empty QByteArray is still a message.
    std::optional<QByteArray> message;
};

km::Error perform(const Request &r)
{
    const Curl &lib = loadedCurl();
    if (!lib.easy_init)
        return km::Error::make(kMailErrorDomain, CURLE_FAILED_INIT,
                               QStringLiteral("The mail client could not start: %1").arg(lib.error));
    // The host goes into the URL: only the characters of host names and IP addresses.
    static const QRegularExpression hostPattern(QStringLiteral("^[A-Za-z0-9.:-]+$"));
    if (!hostPattern.match(r.settings.host).hasMatch())
        return km::Error::make(kMailErrorDomain, CURLE_URL_MALFORMAT, QStringLiteral("The mail server's name is not a host name."));
    if (r.settings.port < 1 || r.settings.port > 65535)
        return km::Error::make(kMailErrorDomain, CURLE_URL_MALFORMAT, QStringLiteral("The mail server's name or port is missing."));
    CURL *curl = lib.easy_init();
    if (!curl)
        return km::Error::make(kMailErrorDomain, CURLE_FAILED_INIT, QStringLiteral("The mail client could not start."));
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray url = r.url.toUtf8();
    const QByteArray user = r.settings.username.toUtf8();
    const QByteArray password = r.settings.password.toUtf8();
    const QByteArray token = r.settings.oauthToken.toUtf8();
    const QByteArray custom = r.customRequest.toUtf8();
    const QByteArray from = "<" + r.sender.toUtf8() + ">";
    lib.easy_setopt(curl, CURLOPT_URL, url.constData());
    // easy_setopt is variadic, so numbers must be passed as long (or curl_off_t), never as plain
    // int. NOSIGNAL keeps libcurl from using signals for timeouts, which would be unsound on a
    // worker thread.
    lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    lib.easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // Seconds to milliseconds: 2.5 becomes 2500. Zero selects libcurl's own default, not an
    // endless wait.
    lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(r.settings.connectTimeout * 1000));
    lib.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Together with the limit above: less than 1 byte per second for this long ends the transfer.
    // There is no limit on the total time, so a slow but moving upload may finish. The minimum of
    // 1 matters because 0 would switch the check off.
    lib.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::max(1.0, r.settings.idleTimeout)));
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    // A weak symbol that no one defines has a null address, so it must be tested before the call.
    if (km_mail_test_certificate_authority)
        if (const char *ca = km_mail_test_certificate_authority(); ca && *ca)
            lib.easy_setopt(curl, CURLOPT_CAINFO, ca);
    lib.easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    if (!token.isEmpty()) {
        lib.easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, token.constData());
        // Restricts the login to XOAUTH2, so libcurl does not choose another mechanism the server
        // offers.
        lib.easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
    } else {
        lib.easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    if (!custom.isEmpty())
        lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, custom.constData());
    if (r.settings.logger && r.settings.logger->isActive()) {
        lib.easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        lib.easy_setopt(curl, CURLOPT_DEBUGFUNCTION, debugCallback);
        // A raw pointer: the shared_ptr in the request keeps the logger alive until perform() has
        // returned.
        lib.easy_setopt(curl, CURLOPT_DEBUGDATA, r.settings.logger.get());
    }
    curl_slist *recipients = nullptr;
    Upload upload;
    if (r.message) {
        lib.easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
        for (const QString &rcpt : r.recipients)
            recipients = lib.slist_append(recipients, ("<" + rcpt.toUtf8() + ">").constData());
        // libcurl does not copy this list, so it may be freed only after the transfer.
        lib.easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
        upload.data = *r.message;
        lib.easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
        lib.easy_setopt(curl, CURLOPT_READDATA, &upload);
        lib.easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        lib.easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
    }
    const CURLcode code = lib.easy_perform(curl);
    // Null for an account check, which slist_free_all accepts.
    lib.slist_free_all(recipients);
    lib.easy_cleanup(curl);
    if (code == CURLE_OK)
        return {};
    // The buffer started zeroed, so empty text means libcurl wrote no details; the general text
    // for the code is used then.
    QString description = QString::fromUtf8(errorBuffer).trimmed();
    if (description.isEmpty())
        description = QString::fromUtf8(lib.easy_strerror(code));
    return km::Error::make(kMailErrorDomain, code, description);
}

// The thread owns the request and the completion, so the session object may be destroyed
// meanwhile. Even a bad host or port is reported through the main queue, not from within the call.
// An empty completion is allowed.
void run(Request request, Completion completion)
{
    std::thread([request = std::move(request), completion = std::move(completion)]() mutable {
        const km::Error error = perform(request);
        km::MainQueue::async([completion = std::move(completion), error] {
            if (completion)
                completion(error);
        });
    }).detach();
}

QString serverURL(const char *scheme, const SessionSettings &s)
{
    QString host = s.host;
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    return QStringLiteral("%1://%2:%3/").arg(QString::fromLatin1(scheme), host).arg(s.port);
}

} // namespace

void SmtpSession::checkAccount(Completion completion) const
{
    run({serverURL("smtps", m_settings), m_settings, QStringLiteral("NOOP"), {}, {}, std::nullopt}, std::move(completion));
}

// Takes bare mailboxes: perform() adds the angle brackets.
void SmtpSession::send(const QString &sender, const QStringList &recipients, const QByteArray &message,
                       Completion completion) const
{
    run({serverURL("smtps", m_settings), m_settings, {}, sender, recipients, message}, std::move(completion));
}

void ImapSession::checkAccount(Completion completion) const
{
    run({serverURL("imaps", m_settings), m_settings, QStringLiteral("NOOP"), {}, {}, std::nullopt}, std::move(completion));
}

} // namespace km::mail
