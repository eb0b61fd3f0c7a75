/*
 * Writes batch requests as multipart text and cuts batch replies back into HTTP responses. Parsing
 * walks the body from delimiter to delimiter with one offset, and inside a part a second offset is
 * handed through the line and header readers, each continuing where the last one stopped. Any
 * malformed part fails the whole reply, so a caller gets either a complete BatchReply or nothing.
 */
#include "sync/web/MultipartMixed.h"

#include "platform/web/URLErrorMapping.h"

#include <QRandomGenerator>

namespace km::web {

namespace {

km::Error batchError(const QString &why)
{
    return km::Error::make(km::kURLErrorDomain, km::URLErrorBadServerResponse, QStringLiteral("The batch reply could not be read: %1").arg(why));
}

// The next line of text from at (without its CR LF or LF); at moves past it. False at the end.
bool nextLine(const QByteArray &text, qsizetype &at, qsizetype end, QByteArray &line)
{
    if (at >= end)
        return false;
    // A line break at or past end counts as none, which keeps a read inside the current part.
    qsizetype nl = text.indexOf('\n', at);
    if (nl < 0 || nl >= end)
        nl = end;
    qsizetype stop = nl;
    if (stop > at && text[stop - 1] == '\r')
        --stop;
    line = text.mid(at, stop - at);
    at = nl < end ? nl + 1 : end;
    return true;
}

// Header lines up to an empty line; a line without a colon is split at its first space (the
// public examples have "Content-Type application/json").
void readHeaders(const QByteArray &text, qsizetype &at, qsizetype end, QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray line;
    while (nextLine(text, at, end, line)) {
        if (line.isEmpty())
            return;
        // A colon at position 0 gives no name, so the space is tried then too; a line with neither
        // separator is skipped.
        qsizetype split = line.indexOf(':');
        if (split <= 0)
            split = line.indexOf(' ');
        if (split <= 0)
            continue;
        headers << qMakePair(line.left(split).trimmed(), line.mid(split + 1).trimmed());
    }
}

// The first match wins, whatever its case. An absent header and one with an empty value both come
// back empty.
QByteArray headerIn(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// "<response-7>" becomes "7", the id the request was written with; "<abc>" becomes "abc".
QString idFromContentId(const QByteArray &contentId)
{
    QByteArray id = contentId.trimmed();
    if (id.startsWith('<') && id.endsWith('>'))
        id = id.mid(1, id.size() - 2);
    if (id.startsWith("response-"))
        id = id.mid(9);
    return QString::fromUtf8(id);
}

} // namespace

QByteArray BatchPartResponse::header(const QByteArray &name) const { return headerIn(headers, name); }

QByteArray MultipartMixed::makeBoundary()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray b = "batch_";
    // sizeof counts the terminating zero of the array, hence the minus one that keeps it out of
    // the draw.
    for (int i = 0; i < 24; ++i)
        b += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return b;
}

QByteArray MultipartMixed::contentType(const QByteArray &boundary) { return "multipart/mixed; boundary=" + boundary; }

QByteArray MultipartMixed::write(const QList<BatchPartRequest> &parts, const QByteArray &boundary)
{
    QByteArray out;
    for (const BatchPartRequest &p : parts) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: application/http\r\n";
        out += "Content-ID: <" + p.contentId.toUtf8() + ">\r\n\r\n";
        out += p.method + ' ' + p.pathAndQuery + "\r\n";
        bool hasLength = false;
        for (const auto &h : p.headers) {
            out += h.first + ": " + h.second + "\r\n";
            hasLength = hasLength || h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
        }
        // A length given by the caller is kept; otherwise one is added, but only for a part with a
        // body.
        if (!p.body.isEmpty() && !hasLength)
            out += "Content-Length: " + QByteArray::number(p.body.size()) + "\r\n";
        out += "\r\n";
        // The line break after the body belongs to the next delimiter and is not counted in
        // Content-Length.
        if (!p.body.isEmpty())
            out += p.body + "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

QByteArray MultipartMixed::boundaryOf(const QByteArray &contentTypeHeader)
{
    for (const QByteArray &param : contentTypeHeader.split(';')) {
        const QByteArray p = param.trimmed();
        // Only the parameter's name is lowered for the test; the boundary is case-sensitive and is
        // returned as sent.
        if (p.size() > 9 && p.left(9).toLower() == "boundary=") {
            QByteArray b = p.mid(9).trimmed();
            if (b.size() >= 2 && b.startsWith('"') && b.endsWith('"'))
                b = b.mid(1, b.size() - 2);
            return b;
        }
    }
    return {};
}

std::optional<BatchReply> MultipartMixed::parse(const QByteArray &body, const QByteArray &contentTypeHeader, km::Error *error)
{
    auto fail = [error](const QString &why) -> std::optional<BatchReply> {
        if (error)
            *error = batchError(why);
        return std::nullopt;
    };
    const QByteArray boundary = boundaryOf(contentTypeHeader);
    if (boundary.isEmpty() || boundary.size() > 200)
        return fail(QStringLiteral("no boundary"));
    const QByteArray delimiter = "--" + boundary;

    // The first delimiter starts the body or a line.
    qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf("\n" + delimiter);
    if (at < 0)
        return fail(QStringLiteral("no part"));
    // Index 0 is ambiguous: the body may start with the delimiter itself or with the line break
    // before it. Only a line break is stepped over.
    if (at > 0 || body[0] == '\n')
        at += 1;

    BatchReply reply;
    for (;;) {
        // at is on a delimiter line.
        qsizetype after = at + delimiter.size();
        if (body.mid(after, 2) == "--")
            break; // the closing delimiter
        const qsizetype lineEnd = body.indexOf('\n', after);
        if (lineEnd < 0)
            return fail(QStringLiteral("no closing boundary"));
        const qsizetype partStart = lineEnd + 1;
        // The search starts on the line break that ends the delimiter line, so a part with no
        // content still finds the delimiter right after it.
        const qsizetype next = body.indexOf("\n" + delimiter, partStart - 1);
        if (next < 0)
            return fail(QStringLiteral("no closing boundary"));
        qsizetype partEnd = next; // the part's last line break belongs to the delimiter
        if (partEnd > partStart && body[partEnd - 1] == '\r')
            --partEnd;
        // For such an empty part next is partStart - 1; without this the length would be negative.
        if (partEnd < partStart)
            partEnd = partStart;
        if (reply.parts.size() >= kMaximumParts)
            return fail(QStringLiteral("more than %1 parts").arg(kMaximumParts));

        qsizetype p = partStart;
        QList<QPair<QByteArray, QByteArray>> partHeaders;
        readHeaders(body, p, partEnd, partHeaders);
        BatchPartResponse r;
        QByteArray statusLine;
        // Blank lines ahead of the status line are skipped.
        while (nextLine(body, p, partEnd, statusLine) && statusLine.trimmed().isEmpty()) {
        }
        // "HTTP/1.1 200 OK" gives the words "HTTP/1.1", "200" and "OK". A missing second word
        // reads as empty, fails toInt and so rejects the part.
        const QList<QByteArray> words = statusLine.simplified().split(' ');
        bool ok = false;
        r.status = words.value(1).toInt(&ok);
        if (!words.value(0).startsWith("HTTP/") || !ok || r.status < 100 || r.status > 999)
            return fail(QStringLiteral("a part holds no HTTP response"));
        readHeaders(body, p, partEnd, r.headers);
        if (p - partStart > kMaximumNestedHeadBytes)
            return fail(QStringLiteral("a part's head is over %1 bytes").arg(kMaximumNestedHeadBytes));
        // p now stands after the blank line, so the body is the rest of the part; a nested
        // Content-Length is not consulted.
        r.body = body.mid(p, partEnd - p);
        const QByteArray contentId = headerIn(partHeaders, "Content-ID");
        r.contentId = idFromContentId(contentId);
        // parts keeps every response, while the maps hold one per id: a later response with the
        // same id and outcome replaces the earlier one.
        reply.parts << r;
        if (r.isSuccess())
            reply.successes.insert(r.contentId, r);
        else
            reply.failures.insert(r.contentId, r);
        // next is the line break before the delimiter, so one further restores the loop's rule
        // that at is on a delimiter.
        at = next + 1;
    }
    return reply;
}

} // namespace km::web
