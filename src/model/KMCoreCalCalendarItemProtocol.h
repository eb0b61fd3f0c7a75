// What notes, events and tasks alike answer: title, icons, colour, attachments, editability.
#pragma once

#include "model/KMCalCoreNotesProtocol.h"
#include "model/KMUIDProtocol.h"
#include "platform/objectstore/ManagedObject.h"
#include "settings/Color.h"

#include <QString>
#include <optional>

// Both bases are virtual, so a class that also reaches KMUIDProtocol by another route still holds
// a single copy of it. Every member is pure virtual: a concrete item must implement them all,
// along with whatever the bases leave open.
class KMCoreCalCalendarItemProtocol : public virtual KMCalCoreNotesProtocol, public virtual KMUIDProtocol {
public:
    virtual void updateIconString() = 0;
    virtual QString titleAndIconString() const = 0;
    virtual QString titleStringWithIconInFront(bool iconInFront) const = 0;
    virtual km::Color color() const = 0;
    virtual km::ostore::ObjectList orderedAttachments() const = 0;
    virtual bool isEditable() const = 0;
    virtual QString title() const = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual km::ostore::ManagedObject *calendar() const = 0;
    virtual km::ostore::ObjectList tags() const = 0;
    virtual QString icon() const = 0;
    virtual QString iconString() const = 0;
    // Unlike color(), which has to return a colour, this can answer that there is none, so callers
    // must test the result before using it.
    virtual std::optional<km::Color> itemColor() const = 0;
    virtual bool readOnly() const = 0;
    virtual qint64 sequence() const = 0;
    virtual double createdTime() const = 0;
    virtual void setCreatedTime(double t) = 0;
};
