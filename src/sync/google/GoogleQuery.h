// One method call of a Google API: its name ("calendar.events.list"), verb, path with parameters
// encoded as single segments (calendar ids hold "@" and "#"), typed query parameters, the
// "fields" mask, a JSON body in which null stays apart from absent, and the caller's request id
// (its key in a batch result). No automatic paging: the caller sends pageToken.
#pragma once

#include "platform/base/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace km::google {

class GoogleQuery {
public:
    GoogleQuery() = default;
    // pathTemplate is relative to the API's service path, e.g. "calendars/{calendarId}/events".
    GoogleQuery(QString methodName, QByteArray httpMethod, QString pathTemplate);

    const QString &methodName() const { return m_methodName; }
    const QByteArray &httpMethod() const { return m_httpMethod; }
    bool isInsert() const { return m_methodName.endsWith(QLatin1String(".insert")); }
    // An insert that names the new item's id can be sent again: a repeat answers 409 "duplicate".
    bool isRepeatableInsert() const { return isInsert() && m_body && m_body->contains(QLatin1String("id")); }

    void setPathParameter(const QString &name, const QString &value) { m_pathParameters.insert(name, value); }
    void setQueryString(const QString &name, const QString &value);
    void setQueryBool(const QString &name, bool value);
    void setQueryInteger(const QString &name, qint64 value);
    // RFC 3339 in UTC with milliseconds.
    void setQueryDate(const QString &name, km::Date value);
    // One name=value pair per value, in order.
    void addQueryRepeated(const QString &name, const QStringList &values);
    // The mask as written here may carry blanks after its commas; it is sent without any.
    void setFields(const QString &fields) { m_fields = QString(fields).remove(u' '); }
    const QString &fields() const { return m_fields; }

    void setBody(const QJsonObject &body) { m_body = body; }
    const std::optional<QJsonObject> &body() const { return m_body; }
    // Compact JSON; empty without a body.
    QByteArray bodyBytes() const;

    void setRequestID(const QString &id) { m_requestID = id; }
    const QString &requestID() const { return m_requestID; }

    // "<servicePath>/<path>?<query>" encoded; servicePath like "/calendar/v3". Empty when a path
    // parameter is missing.
    QByteArray pathAndQuery(const QByteArray &servicePath) const;

private:
    QString m_methodName;
    QByteArray m_httpMethod = "GET";
    QString m_pathTemplate;
    QMap<QString, QString> m_pathParameters;
    QList<QPair<QString, QString>> m_query;
    QString m_fields;
    std::optional<QJsonObject> m_body;
    QString m_requestID;
};

// A batch of queries of one API, after "Send batch requests": at most kMaximumQueries.
class GoogleBatchQuery {
public:
    static constexpr int kMaximumQueries = 1000;
    void addQuery(const GoogleQuery &query) { m_queries.append(query); }
    const QList<GoogleQuery> &queries() const { return m_queries; }
    // Whether sending the batch twice could make an item twice.
    bool hasUnrepeatableInsert() const;

private:
    QList<GoogleQuery> m_queries;
};

} // namespace km::google
