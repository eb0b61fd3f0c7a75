// A reply body read as JSON: a top-level object or array. Members are read through const
// value() only, so a null member stays apart from an absent one (QJsonValue::Null against
// QJsonValue::Undefined).
#pragma once

#include "platform/base/Error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace km::web {

// Errors of reading a reply: a content type that is not JSON, a body that does not parse. A
// domain of its own, so the URL-domain rules of the alert reporter do not take them.
inline const QString kWebResponseErrorDomain = QStringLiteral("KMWebResponseErrorDomain");
enum WebResponseErrorCode : int {
    WebResponseUnacceptableContentType = -1016,
    WebResponseCannotParse = -1017,
};

class JsonReply {
public:
    // Reads body; contentType is the reply's Content-Type header (empty: not checked). An empty
    // body gives an empty reply (neither object nor array) and no error. A content type other
    // than application/json or +json gives -1016 with "Request failed: unacceptable
    // content-type: <type>".
    static std::optional<JsonReply> read(const QByteArray &body, const QByteArray &contentType, km::Error *error = nullptr);

    JsonReply() = default;
    explicit JsonReply(const QJsonValue &root) : m_root(root) {}

    bool isObject() const { return m_root.isObject(); }
    bool isArray() const { return m_root.isArray(); }
    bool isEmpty() const { return !isObject() && !isArray(); }
    QJsonObject object() const { return m_root.toObject(); }
    QJsonArray array() const { return m_root.toArray(); }
    const QJsonValue &root() const { return m_root; }

    // A member of the top-level object: Undefined when absent, Null when null.
    QJsonValue value(const QString &key) const;
    bool contains(const QString &key) const { return isObject() && m_root.toObject().contains(key); }

    static bool isJsonContentType(const QByteArray &contentType);

private:
    QJsonValue m_root;
};

} // namespace km::web
