// A value of a weather service's parsed reply, read the way the readers expect: asking an absent
// value for anything gives an absent value (or 0), while asking a value of the wrong kind (a key of
// a null, a text or an array; an element of a dictionary; an index past the end) throws
// NimbraJSONException. The reader's guard catches it and keeps whatever was filled before.
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <stdexcept>

class NimbraJSONException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NimbraJSON {
public:
    enum class Kind { Absent, Null, Bool, Number, String, Array, Object };

    NimbraJSON() = default; // absent
    explicit NimbraJSON(const QJsonValue &value);

    Kind kind() const { return m_kind; }
    bool isAbsent() const { return m_kind == Kind::Absent; }
    // A number or a boolean (the reply's booleans are numbers to the readers).
    bool isNumber() const { return m_kind == Kind::Number || m_kind == Kind::Bool; }
    bool isString() const { return m_kind == Kind::String; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isDictionary() const { return m_kind == Kind::Object; }

    // The value under key of a dictionary; absent for a missing key or an absent value.
    NimbraJSON operator[](const QString &key) const;
    NimbraJSON operator[](const char *key) const { return (*this)[QString::fromLatin1(key)]; }
    // The element at index of an array (throws past the end); absent for an absent value.
    NimbraJSON at(qsizetype index) const;
    // The last element of an array, absent when it is empty or the value is absent.
    NimbraJSON lastObject() const;
    // The elements of an array, none for an absent value.
    QList<NimbraJSON> elements() const;

    // The value of a number (a text: its leading number); 0 for an absent value.
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    qint32 intValue() const;
    qint64 longLongValue() const;
    // A number's standard text, a text as it is; null for an absent value.
    QString stringValue() const;
    // The text a format's "%@" writes: a text as it is, a number's standard text, "--" for an
    // absent or null value, a container as compact JSON.
    QString description() const;
    // A text as it is, a number's standard text; null for anything else (no throw).
    QString textAsIs() const;

    // Plain reads for conversions that checked the kind first.
    double number() const;
    QString string() const { return m_value.toString(); }

private:
    [[noreturn]] void wrongKind(const char *what) const;
    const char *kindName() const;

    Kind m_kind = Kind::Absent;
    QJsonValue m_value;
};
