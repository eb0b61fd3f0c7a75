// The multipart/mixed codec of batch requests: parts of type application/http, each one request
// with a path-only request line and Content-ID "<id>"; the reply's nested HTTP responses are read
// back by their Content-ID "response-<id>".
#pragma once

#include "platform/base/Error.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

namespace km::web {

struct BatchPartRequest {
    QString contentId;
    QByteArray method = "GET";
    QByteArray pathAndQuery; // encoded, starting with "/"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

struct BatchPartResponse {
    QString contentId; // without "<>" and without the "response-" prefix
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
    bool isSuccess() const { return status >= 200 && status <= 299; }
};

struct BatchReply {
    QList<BatchPartResponse> parts; // in the reply's order
    QMap<QString, BatchPartResponse> successes;
    QMap<QString, BatchPartResponse> failures;
};

class MultipartMixed {
public:
    static constexpr int kMaximumParts = 1000;
    static constexpr qsizetype kMaximumNestedHeadBytes = 64 * 1024;

    // A fresh boundary ("batch_" and random letters).
    static QByteArray makeBoundary();
    // "multipart/mixed; boundary=<boundary>".
    static QByteArray contentType(const QByteArray &boundary);
    static QByteArray write(const QList<BatchPartRequest> &parts, const QByteArray &boundary);

    // Reads a reply body under its Content-Type header. A missing boundary, a body without the
    // closing boundary, more than kMaximumParts parts, or a nested head (part headers plus the
    // response's status line and headers) over kMaximumNestedHeadBytes is an error of
    // kURLErrorDomain -1011. Parts without a Content-ID, or with one that is not "response-...",
    // keep their text as their id.
    static std::optional<BatchReply> parse(const QByteArray &body, const QByteArray &contentTypeHeader,
                                           km::Error *error = nullptr);

    // The boundary parameter of a Content-Type header value (quotes removed); empty when none.
    static QByteArray boundaryOf(const QByteArray &contentTypeHeader);
};

} // namespace km::web
