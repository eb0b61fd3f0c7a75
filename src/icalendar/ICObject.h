// Root of the iCalendar object model. Classes read themselves from borrowed libical objects and
// build new libical objects that the caller owns (ic::PropertyPtr, ic::ComponentPtr, ...).
//
// Objects of the model archive through the keyed coder under their class names ("ICEvent", ...)
// with the keys listed in ICCoding.cpp. Decoding starts from an object without defaults (no fresh
// UID, no alarm identifier): a key missing from the archive leaves its field empty.
#pragma once

#include "icalendar/ICLibical.h"
#include "platform/base/Codable.h"
#include "platform/base/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <type_traits>

class ICObject : public km::Codable {
public:
    ICObject();
    ~ICObject() override = default;

    // Keyed archiving: the class name and keys of the object's class; an empty name for a class
    // that does not archive (ICFreeBusy).
    QString archiveClassName() const override;
    void encodeWithCoder(km::KeyedArchiver &coder) const override;

    // The object's iCalendar text as UTF-8; null when the object yields none.
    virtual QByteArray iCalStringAsChar() const { return {}; }
    // The same text as a string; null when there is none.
    QString iCalString() const;

    static QString charToString(const char *text, const QString &defaultValue);
};

namespace ic {

// Registers the factories of every archived class with the keyed unarchiver (once; the archive
// functions below call it).
void registerArchivedClasses();

// The archive of object; empty and *error when its class does not archive.
QByteArray archivedData(const ICObject &object, km::Error *error = nullptr);

// The names of the archived classes for which matches holds (computed once per caller).
QStringList archivedClassesMatching(bool (*matches)(const ICObject &));
// The archived classes that are T or derive from it.
template <class T>
const QStringList &archivedClassesOf()
{
    static const QStringList names =
        archivedClassesMatching([](const ICObject &o) {
            if constexpr (std::is_same_v<T, ICObject>)
                return true;
            else
                return dynamic_cast<const T *>(&o) != nullptr;
        });
    return names;
}

// The object of an archive whose root is a T (or a class derived from it); null and *error when the
// archive is refused (another class, damaged data, a key of the wrong kind or class).
std::shared_ptr<ICObject> unarchivedObject(const QByteArray &data, const QStringList &allowedClasses,
                                           km::Error *error = nullptr);
template <class T>
std::shared_ptr<T> unarchivedObjectOfClass(const QByteArray &data, km::Error *error = nullptr)
{
    return std::dynamic_pointer_cast<T>(unarchivedObject(data, archivedClassesOf<T>(), error));
}

} // namespace ic
