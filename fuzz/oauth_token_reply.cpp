// OAuth token replies: a refresh against a loopback token endpoint that answers with the input.
// The first byte picks the status (low three bits) and the way in (above them: a refresh, or a
// request to authorise as an account's calls make it; an authorisation with a refresh token,
// without one, or with a fresh access token), the second the Content-Type, the rest is the body.
// Each input refreshes a new authorisation and waits for it to end (it always ends, once); the
// state each refresh leaves is saved as the account saves it and must read back the same.
#include "FuzzFolder.h"
#include "FuzzLoopbackEndpoint.h"
#include "platform/base/SerialQueue.h"
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2Config.h"
#include "platform/web/HttpClient.h"

#include <QByteArray>
#include <QCoreApplication>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

const int kStatuses[] = {200, 200, 400, 401, 403, 429, 500, 503};
const char *const kContentTypes[] = {"application/json", "application/json; charset=utf-8", "text/plain",
                                     "application/x-www-form-urlencoded", ""};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString unused = fuzz::folder(); // logging off
    (void)unused;
    // The client's network thread runs Qt's event loop, which needs an application.
    static int argc = 1;
    static char name[] = "fuzz_oauth_token_reply";
    static char *argv[] = {name, nullptr};
    static QCoreApplication &app = *new QCoreApplication(argc, argv);
    (void)app;
    static fuzz::LoopbackEndpoint endpoint;
    static const bool hooked = [] {
        km::oauth::OAuth2Config::setTestHook([](const QString &provider) -> std::optional<km::oauth::OAuth2Config> {
            km::oauth::OAuth2Config c;
            c.provider = provider;
            c.tokenEndpoint = "http://127.0.0.1:" + QByteArray::number(endpoint.port()) + "/token";
            c.clientID = QStringLiteral("client-id");
            c.clientSecret = QStringLiteral("cs-s3cr3t");
            c.refreshTimeout = 10;
            return c;
        });
        return true;
    }();
    (void)hooked;
    // Never destroyed: libFuzzer's exit would wait on the client's network thread.
    static const std::shared_ptr<km::web::HttpClient> &client = *new std::shared_ptr<km::web::HttpClient>(
        std::make_shared<km::web::HttpClient>());
    static km::SerialQueue &queue = *new km::SerialQueue(QStringLiteral("fuzz.oauth"));
    if (size < 2 || size > 64 * 1024)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const char *type = kContentTypes[data[1] % std::size(kContentTypes)];
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(kStatuses[data[0] % std::size(kStatuses)]) + " Answer\r\n";
    if (*type)
        answer += QByteArray("Content-Type: ") + type + "\r\n";
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    endpoint.setAnswer(answer);

    const int way = (data[0] >> 3) & 1;
    const int held = (data[0] >> 4) & 3;
    km::oauth::OAuth2Auth::Tokens tokens{km::oauth::OAuth2Config::kGoogle, {}, QStringLiteral("rt-s3cr3t"), std::nullopt, {}, {}};
    if (held == 2)
        tokens.refreshToken.clear();
    if (held == 3) {
        tokens.accessToken = QStringLiteral("at-fresh");
        tokens.expirationDate = km::Date::now().addingTimeInterval(3600);
    }
    auto auth = km::oauth::OAuth2Auth::create(tokens);
    auth->setHttpClient(client);
    // The account's delegate: the state saved as the keychain item, which reads back the same.
    auth->setDelegate([](km::oauth::OAuth2Auth &a) {
        const km::oauth::OAuth2Auth::Tokens t = a.tokens();
        const std::shared_ptr<km::oauth::OAuth2Auth> back = km::oauth::OAuth2Auth::fromArchivedData(a.archivedData());
        if (t.accessToken.isEmpty() && t.refreshToken.isEmpty()) {
            if (back)
                abort(); // a revoked grant leaves nothing to keep
            return;
        }
        if (!back)
            abort();
        const km::oauth::OAuth2Auth::Tokens b = back->tokens();
        if (b.accessToken != t.accessToken || b.refreshToken != t.refreshToken || b.scope != t.scope
            || b.provider != t.provider || b.expirationDate.has_value() != t.expirationDate.has_value()
            || (b.expirationDate && std::abs(b.expirationDate->seconds() - t.expirationDate->seconds()) > 0.001))
            abort();
        (void)a.description();
    });
    std::mutex m;
    std::condition_variable cv;
    int ended = 0;
    auto end = [&] {
        std::lock_guard lock(m);
        ++ended;
        cv.notify_all();
    };
    if (way == 0) {
        auth->refresh(queue, [&](const km::Error &) { end(); });
    } else {
        km::web::HttpRequest request;
        request.method = "GET";
        request.url = "http://127.0.0.1:1/calendars";
        request.header("Authorization", "Bearer stale");
        auth->authorizeRequest(request, queue, [&](const km::web::HttpRequest &r, const km::Error &error) {
            // Signed with the live token on success; the request as it was otherwise.
            QByteArray header;
            for (const auto &h : r.headers)
                if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0)
                    header = h.second;
            if (!error && header != "Bearer " + auth->tokens().accessToken.toUtf8())
                abort();
            if (error && header != "Bearer stale")
                abort();
            end();
        });
    }
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return ended > 0; }))
        abort(); // a refresh that never ends
    lock.unlock();
    // Nothing ends twice: whatever is still queued runs before the check.
    queue.sync([] {});
    if (ended != 1)
        abort();
    return 0;
}
