// Where an item (event, to-do, journal and their alarms) writes its properties and sub-components,
// in the order they are written: into a libical tree (ItemTreeWriter) or straight into calendar
// text (ItemTextWriter), the same bytes libical writes for that tree. Header only: an interface.
#pragma once

#include "icalendar/ICDate.h"
#include "icalendar/ICProperty.h"

namespace ic {

class ItemWriter {
public:
    virtual ~ItemWriter() = default;

    virtual void property(const ICProperty &p) = 0;
    // A property libical built (defaults, adjusted copies); nothing for null.
    virtual void built(PropertyPtr p) = 0;
    virtual void date(const ICDate &d, ICDate::Field field) = 0;
    // An alarm's ACTION.
    virtual void action(icalproperty_action action) = 0;
    // A sub-component of the one being written: what follows, up to endComponent(), is its own.
    // Properties of a component all come before its sub-components.
    virtual void beginComponent(icalcomponent_kind kind) = 0;
    virtual void endComponent() = 0;

    // Nothing for null.
    template <class T>
    void add(const std::shared_ptr<T> &o)
    {
        if (o)
            property(*o);
    }
    template <class T>
    void addAll(const QList<std::shared_ptr<T>> &list)
    {
        for (const auto &o : list)
            add(o);
    }
};

} // namespace ic
