/*
 * Wraps one Qt JSON value and answers every read by its kind, which the constructor settles once.
 * Lookups return new wrappers by value, so a chain of keys and indexes runs on through absent
 * steps and can end in 0 or a null text. A JSON null is a kind of its own and not absent: a
 * further lookup or a numeric read on it throws.
 */
#include "weather/NimbraJSON.h"

#include "weather/NSStringNimbraSubstring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

NimbraJSON::NimbraJSON(const QJsonValue &value) : m_value(value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        m_kind = Kind::Null;
        break;
    case QJsonValue::Bool:
        m_kind = Kind::Bool;
        break;
    case QJsonValue::Double:
        m_kind = Kind::Number;
        break;
    case QJsonValue::String:
        m_kind = Kind::String;
        break;
    case QJsonValue::Array:
        m_kind = Kind::Array;
        break;
    case QJsonValue::Object:
        m_kind = Kind::Object;
        break;
    // Qt reports a value that does not exist as Undefined, which makes it absent here.
    case QJsonValue::Undefined:
    default:
        m_kind = Kind::Absent;
        break;
    }
}

const char *NimbraJSON::kindName() const
{
    switch (m_kind) {
    case Kind::Absent:
        return "nothing";
    case Kind::Null:
        return "a null value";
    case Kind::Bool:
        return "a boolean";
    case Kind::Number:
        return "a number";
    case Kind::String:
        return "a text";
    case Kind::Array:
        return "an array";
    case Kind::Object:
        return "a dictionary";
    }
    return "a value";
}

// It never returns, which lets the default branches of the callers end without a value.
void NimbraJSON::wrongKind(const char *what) const
{
    throw NimbraJSONException(std::string(kindName()) + " cannot give " + what);
}

NimbraJSON NimbraJSON::operator[](const QString &key) const
{
    if (m_kind == Kind::Absent)
        return {};
    if (m_kind != Kind::Object)
        throw NimbraJSONException(std::string(kindName()) + " has no key \"" + key.left(64).toStdString() + "\"");
    // The local object has to outlive the iterator taken from it below.
    const QJsonObject object = m_value.toObject();
    const auto it = object.constFind(key);
    // A missing key gives an absent value, but a key stored with null gives a Null one, and the
    // next lookup on that throws.
    return it == object.constEnd() ? NimbraJSON() : NimbraJSON(it.value());
}

NimbraJSON NimbraJSON::at(qsizetype index) const
{
    if (m_kind == Kind::Absent)
        return {};
    if (m_kind != Kind::Array)
        wrongKind("an element");
    const QJsonArray array = m_value.toArray();
    // Unlike a missing key, an index out of range is an error, a negative one included.
    if (index < 0 || index >= array.size())
        throw NimbraJSONException("index " + std::to_string(index) + " beyond the bounds of an array of "
                                  + std::to_string(array.size()));
    return NimbraJSON(array.at(index));
}

NimbraJSON NimbraJSON::lastObject() const
{
    if (m_kind == Kind::Absent)
        return {};
    if (m_kind != Kind::Array)
        wrongKind("a last element");
    const QJsonArray array = m_value.toArray();
    // An empty array is no error here, unlike in at(): the result is absent, and later reads of it
    // give 0 or a null text.
    return array.isEmpty() ? NimbraJSON() : NimbraJSON(array.last());
}

QList<NimbraJSON> NimbraJSON::elements() const
{
    if (m_kind == Kind::Absent)
        return {};
    if (m_kind != Kind::Array)
        wrongKind("a list of elements");
    QList<NimbraJSON> out;
    const QJsonArray array = m_value.toArray();
    out.reserve(array.size());
    for (const QJsonValue &v : array)
        out.append(NimbraJSON(v));
    return out;
}

double NimbraJSON::number() const
{
    if (m_kind == Kind::Bool)
        return m_value.toBool() ? 1.0 : 0.0;
    return m_value.toDouble();
}

double NimbraJSON::doubleValue() const
{
    switch (m_kind) {
    case Kind::Absent:
        return 0;
    case Kind::Bool:
    case Kind::Number:
        return number();
    case Kind::String:
        // A text does not throw, whatever it holds: "12.5 mm" gives 12.5 and "n/a" gives 0.
        return nimbra_leadingNumber(m_value.toString());
    default:
        wrongKind("a number");
    }
}

qint32 NimbraJSON::intValue() const
{
    // Texts work as well: "3.9" is read as 3.9 and cut to 3.
    return nimbra_int32(doubleValue());
}

qint64 NimbraJSON::longLongValue() const
{
    // The value passes through a double, so whole numbers above 2^53 can lose their last digits:
    // 9007199254740993 comes out as 9007199254740992.
    return nimbra_int64(doubleValue());
}

QString NimbraJSON::stringValue() const
{
    switch (m_kind) {
    case Kind::Absent:
        return QString();
    case Kind::Bool:
    case Kind::Number:
        // Booleans come out as "1" and "0", not as words.
        return nimbra_standardText(number());
    case Kind::String:
        return m_value.toString();
    default:
        wrongKind("a number's text");
    }
}

// Tests the kinds itself and does not go through stringValue, which throws for null, arrays and
// dictionaries.
QString NimbraJSON::textAsIs() const
{
    if (m_kind == Kind::String)
        return m_value.toString();
    if (isNumber())
        return nimbra_standardText(number());
    return QString();
}

QString NimbraJSON::description() const
{
    switch (m_kind) {
    case Kind::Absent:
    case Kind::Null:
        return QStringLiteral("--");
    case Kind::Bool:
    case Kind::Number:
        return nimbra_standardText(number());
    case Kind::String:
        return m_value.toString();
    case Kind::Array:
        // QJsonDocument takes only an array or an object as its root, so the two containers are
        // converted separately. An array of 1 and 2 gives "[1,2]".
        return QString::fromUtf8(QJsonDocument(m_value.toArray()).toJson(QJsonDocument::Compact));
    case Kind::Object:
        return QString::fromUtf8(QJsonDocument(m_value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}
