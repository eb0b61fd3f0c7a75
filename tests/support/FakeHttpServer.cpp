/*
 * Each request goes from the loopback server to State::handle(), which picks a fault and a route
 * under the lock, runs the route without it, then lets the fault alter or replace the answer and
 * stamps the Date header. Tests change routes, faults and clock skew through the same State, so
 * changes apply from the next request handled. The static helpers stand apart from this: they
 * build answers, format dates and take multipart bodies apart for route handlers and tests.
 */
#include "support/FakeHttpServer.h"

#include "platform/base/Date.h"

#include <QDateTime>
#include <cmath>
#include <QLocale>
#include <mutex>

namespace km::test {

namespace {

bool pathMatches(const QByteArray &pattern, const QByteArray &path)
{
    if (pattern.endsWith('*'))
        return path.startsWith(pattern.left(pattern.size() - 1));
    return pattern == path;
}

// Finds one parameter of a header value. The name must be passed in lower case, since only the
// header's side is lowered for the comparison; the value keeps its case.
QByteArray param(const QByteArray &headerValue, const QByteArray &name)
{
    for (const QByteArray &piece : headerValue.split(';')) {
        const QByteArray p = piece.trimmed();
        // The match has to start the piece, so looking for name in form-data; name="a";
        // filename="b.txt" gives a and is not misled by filename.
        if (p.toLower().startsWith(name + '=')) {
            QByteArray v = p.mid(name.size() + 1).trimmed();
            // Needing two characters keeps a value that is a single quote mark from counting as
            // both its opening and closing quote.
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2).replace("\\\"", "\"").replace("\\\\", "\\");
            return v;
        }
    }
    return {};
}

} // namespace

// Owned jointly by the server object and the callback it gives the loopback server. The mutex
// covers the routes, the faults and the skew.
struct FakeHttpServer::State {
    struct RouteEntry {
        QByteArray method;
        QByteArray path;
        Route handler;
    };
    struct FaultEntry {
        QByteArray method;
        QByteArray path;
        Fault fault;
    };

    mutable std::mutex mutex;
    QList<RouteEntry> routes;
    QList<FaultEntry> faults;
    double skew = 0.0;

    HttpAnswer handle(const HttpExchange &x)
    {
        // Fault and handler are copied out of the lists, so they stay valid once the lock is
        // released, even if a test clears or adds entries meanwhile.
        std::optional<Fault> fault;
        Route handler;
        double now = 0.0;
        {
            std::lock_guard lock(mutex);
            for (FaultEntry &f : faults) {
                // An empty method matches any method. A fault whose count has reached 0 is passed
                // over, which lets an older matching fault or the plain route answer again.
                if ((f.method.isEmpty() || f.method == x.method) && pathMatches(f.path, x.path()) && f.fault.times != 0) {
                    fault = f.fault;
                    // Only positive counts go down, so -1 stays in force until clearFaults().
                    if (f.fault.times > 0)
                        --f.fault.times;
                    break;
                }
            }
            for (const RouteEntry &r : routes) {
                if ((r.method.isEmpty() || r.method == x.method) && pathMatches(r.path, x.path())) {
                    handler = r.handler;
                    break;
                }
            }
            // Read before the handler runs, so time spent in the handler does not show in the Date
            // header.
            now = km::Date::now().seconds() + skew;
        }
        // The lock must be free here: the mutex is not recursive, and a handler that calls
        // serverNow() or setFault() would otherwise deadlock. The route runs even when a fault
        // then replaces its answer, so its side effects still happen.
        HttpAnswer a = handler ? handler(x) : HttpAnswer::text("no such page", 404);
        if (fault) {
            // Status and HtmlError discard the route's answer; the other kinds keep it and change
            // only how it is delivered.
            switch (fault->kind) {
            case Fault::Status:
                a = HttpAnswer::text(fault->body, fault->status);
                // A body that looks like a JSON object gets the JSON content type in place of the
                // headers text() gave it; the fault's own headers are added after that.
                if (fault->body.startsWith('{'))
                    a.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=UTF-8"))};
                a.headers += fault->headers;
                break;
            case Fault::Delay:
                a.delayMs = fault->delayMs;
                break;
            case Fault::Hang:
                a.hold = true;
                break;
            case Fault::Drop:
                a.drop = true;
                break;
            case Fault::Truncate:
                // The full length is declared but only half is sent: a 101-byte body announces 101
                // and closes after 50, so the client can see that the answer is incomplete.
                a.framing = HttpAnswer::FixedLength;
                a.declaredLength = a.body.size();
                a.closeAfter = a.body.size() / 2;
                break;
            case Fault::HtmlError:
                a = HttpAnswer::text("<html><head><title>Bad Gateway</title></head><body><h1>" + QByteArray::number(fault->status)
                                         + " Bad Gateway</h1></body></html>",
                                     fault->status);
                a.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=UTF-8"))};
                break;
            }
        }
        // Any Date set by a route or a fault is dropped first, so the answer carries exactly one,
        // taken from the server's clock.
        a.headers.removeIf([](const QPair<QByteArray, QByteArray> &h) { return h.first.compare("Date", Qt::CaseInsensitive) == 0; });
        a.headers.prepend(qMakePair(QByteArray("Date"), httpDate(now)));
        return a;
    }
};

FakeHttpServer::Fault FakeHttpServer::Fault::withStatus(int status, const QByteArray &body, int times)
{
    Fault f;
    f.kind = Status;
    f.status = status;
    f.body = body;
    f.times = times;
    return f;
}

FakeHttpServer::Fault FakeHttpServer::Fault::delayed(int ms, int times)
{
    Fault f;
    f.kind = Delay;
    f.delayMs = ms;
    f.times = times;
    return f;
}

FakeHttpServer::Fault FakeHttpServer::Fault::hang(int times)
{
    Fault f;
    f.kind = Hang;
    f.times = times;
    return f;
}

FakeHttpServer::Fault FakeHttpServer::Fault::dropped(int times)
{
    Fault f;
    f.kind = Drop;
    f.times = times;
    return f;
}

FakeHttpServer::Fault FakeHttpServer::Fault::truncated(int times)
{
    Fault f;
    f.kind = Truncate;
    f.times = times;
    return f;
}

FakeHttpServer::Fault FakeHttpServer::Fault::htmlError(int status, int times)
{
    Fault f;
    f.kind = HtmlError;
    f.status = status;
    f.times = times;
    return f;
}

FakeHttpServer::FakeHttpServer(LoopbackHttpServer::Mode mode) : m_state(std::make_shared<State>())
{
    // The callback captures the shared state and not this, so it does not depend on the server
    // object's own members.
    std::shared_ptr<State> state = m_state;
    m_server = std::make_unique<LoopbackHttpServer>(mode, [state](const HttpExchange &x) { return state->handle(x); });
    m_server->setKeepAlive(true);
}

FakeHttpServer::~FakeHttpServer() = default;

void FakeHttpServer::route(const QByteArray &method, const QByteArray &path, Route handler)
{
    std::lock_guard lock(m_state->mutex);
    // Appended, so when two routes match the same request the one added first keeps answering.
    m_state->routes.append({method, path, std::move(handler)});
}

void FakeHttpServer::setFault(const QByteArray &method, const QByteArray &path, const Fault &fault)
{
    std::lock_guard lock(m_state->mutex);
    // Prepended, so the newest matching fault wins. With a lasting 500 set first and a 503 for two
    // requests set after it, a client sees 503, 503 and then 500 from there on.
    m_state->faults.prepend({method, path, fault});
}

void FakeHttpServer::clearFaults()
{
    std::lock_guard lock(m_state->mutex);
    m_state->faults.clear();
}

void FakeHttpServer::setClockSkew(double seconds)
{
    std::lock_guard lock(m_state->mutex);
    m_state->skew = seconds;
}

double FakeHttpServer::serverNow() const
{
    std::lock_guard lock(m_state->mutex);
    // The same sum handle() uses for the Date header, which lets tests compare the two.
    return km::Date::now().seconds() + m_state->skew;
}

QUrl FakeHttpServer::url(const QString &pathAndQuery) const { return m_server->url(pathAndQuery); }

QByteArray FakeHttpServer::base() const { return m_server->url(QString()).toEncoded(); }

QList<HttpExchange> FakeHttpServer::requests() const { return m_server->requests(); }

int FakeHttpServer::connectionCount() const { return m_server->connectionCount(); }

int FakeHttpServer::releaseHeld() { return m_server->releaseHeld(); }

int FakeHttpServer::heldOpen() const { return m_server->heldOpen(); }

LoopbackHttpServer &FakeHttpServer::loopback() { return *m_server; }

// Walks the body from delimiter to delimiter. Any break in the structure gives no value at all,
// never the parts read so far.
std::optional<QList<FormDataPart>> FakeHttpServer::parseFormData(const HttpExchange &x)
{
    const QByteArray type = x.header("Content-Type");
    if (!type.trimmed().toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    const QByteArray boundary = param(type, "boundary");
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    QList<FormDataPart> parts;
    // Searching for the first delimiter skips any text before it.
    qsizetype at = x.body.indexOf(delimiter);
    if (at < 0)
        return std::nullopt;
    for (;;) {
        at += delimiter.size();
        // Two dashes right after a delimiter mark the closing one, the only way to a successful
        // return.
        if (x.body.mid(at, 2) == "--")
            return parts;
        if (x.body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        const qsizetype headEnd = x.body.indexOf("\r\n\r\n", at);
        const qsizetype next = x.body.indexOf("\r\n" + delimiter, at);
        // A blank line found beyond the next delimiter belongs to a later part, which means this
        // part's headers never ended.
        if (headEnd < 0 || next < 0 || headEnd > next)
            return std::nullopt;
        FormDataPart part;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes from the value.
        for (const QByteArray &line : x.body.mid(at, headEnd - at).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = param(value, "name");
                part.fileName = param(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        // The 4 is the blank line's two CRLFs. With headEnd 9 and next 15, the data starts at 13
        // and is 2 bytes long; the CRLF before the delimiter is not part of it.
        part.data = x.body.mid(headEnd + 4, next - headEnd - 4);
        parts << part;
        // Steps over that CRLF to the delimiter's dashes, where the top of the loop expects to be.
        at = next + 2;
    }
}

QByteArray FakeHttpServer::httpDate(double secondsSince2001)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(std::floor(km::Date(secondsSince2001).unixTime())), Qt::UTC);
    // The C locale keeps day and month names English on any machine. An input of 0 gives "Mon, 01
    // Jan 2001 00:00:00 GMT".
    return QLocale::c().toString(t, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

QByteArray FakeHttpServer::contractBase(const char *variable)
{
    QByteArray base = qgetenv(variable).trimmed();
    // Trailing slashes go so that a path starting with one can be appended without doubling it.
    while (base.endsWith('/'))
        base.chop(1);
    return base;
}

HttpAnswer FakeHttpServer::json(const QByteArray &body, int status)
{
    HttpAnswer a;
    a.status = status;
    a.body = body;
    a.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    return a;
}

} // namespace km::test
