/*
 * Assembles the parts of an API request: query pairs gathered by the setters, a JSON body and an
 * encoded path. Nothing is encoded until pathAndQuery runs, so setters take plain text and
 * encoding happens once. The batch check relies on each query's own method name and body.
 */
#include "sync/google/GoogleQuery.h"

#include "sync/google/GoogleDates.h"
#include "platform/web/PercentEncoding.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace km::google {

GoogleQuery::GoogleQuery(QString methodName, QByteArray httpMethod, QString pathTemplate)
    : m_methodName(std::move(methodName)), m_httpMethod(std::move(httpMethod)), m_pathTemplate(std::move(pathTemplate))
{
}

void GoogleQuery::setQueryString(const QString &name, const QString &value)
{
    // Setting a name again replaces it and moves it to the end; this also drops pairs that
    // addQueryRepeated put under that name.
    m_query.removeIf([&](const QPair<QString, QString> &p) { return p.first == name; });
    m_query.append({name, value});
}

void GoogleQuery::setQueryBool(const QString &name, bool value) { setQueryString(name, value ? QStringLiteral("true") : QStringLiteral("false")); }

void GoogleQuery::setQueryInteger(const QString &name, qint64 value) { setQueryString(name, QString::number(value)); }

void GoogleQuery::setQueryDate(const QString &name, km::Date value) { setQueryString(name, rfc3339UTC(value)); }

void GoogleQuery::addQueryRepeated(const QString &name, const QStringList &values)
{
    // Adds to what is there, so a second call with the same name extends the list.
    for (const QString &v : values)
        m_query.append({name, v});
}

QByteArray GoogleQuery::bodyBytes() const
{
    // An empty object still counts as a body and gives "{}".
    return m_body ? QJsonDocument(*m_body).toJson(QJsonDocument::Compact) : QByteArray();
}

QByteArray GoogleQuery::pathAndQuery(const QByteArray &servicePath) const
{
    static const QRegularExpression parameter(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    QByteArray path;
    qsizetype at = 0;
    auto it = parameter.globalMatch(m_pathTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        path += m_pathTemplate.mid(at, m.capturedStart() - at).toUtf8();
        // A parameter set to an empty string counts as present; only one never set ends the build.
        if (!m_pathParameters.contains(m.captured(1)))
            return {};
        // Only values are encoded, the template's own text is copied: "a@b" in
        // "calendars/{calendarId}/events" gives "calendars/a%40b/events".
        path += km::web::percentEncodeUnreserved(m_pathParameters.value(m.captured(1)));
        at = m.capturedEnd();
    }
    path += m_pathTemplate.mid(at).toUtf8();
    QByteArray out = servicePath + '/' + path;
    // Works on a copy, so repeated calls do not pile up "fields" pairs in m_query.
    QList<QPair<QString, QString>> query = m_query;
    if (!m_fields.isEmpty())
        query.append({QStringLiteral("fields"), m_fields});
    for (qsizetype i = 0; i < query.size(); ++i)
        out += (i == 0 ? '?' : '&') + km::web::percentEncodeUnreserved(query[i].first) + '='
               + km::web::percentEncodeUnreserved(query[i].second);
    return out;
}

bool GoogleBatchQuery::hasUnrepeatableInsert() const
{
    for (const GoogleQuery &q : m_queries)
        if (q.isInsert() && !q.isRepeatableInsert())
            return true;
    return false;
}

} // namespace km::google
