// OAuth token replies: a refresh against a loopback token endpoint that answers with the input.
// The first byte picks the status, the second the Content-Type, the rest is the body. Each input
// refreshes a new authorisation and waits for the refresh to end (it always ends).
#include "FuzzFolder.h"
#include "FuzzLoopbackEndpoint.h"
#include "platform/base/SerialQueue.h"
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2Config.h"
#include "sync/web/HttpClient.h"

#include <QByteArray>
#include <QCoreApplication>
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

    auto auth = km::oauth::OAuth2Auth::create({km::oauth::OAuth2Config::kGoogle, {}, QStringLiteral("rt-s3cr3t"),
                                               std::nullopt, {}, {}});
    auth->setHttpClient(client);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    auth->refresh(queue, [&](const km::Error &) {
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
        abort(); // a refresh that never ends
    return 0;
}
