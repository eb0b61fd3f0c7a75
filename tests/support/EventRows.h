// Plain event rows for tests: one calendar ("Work") made on first use, and events in it.
#pragma once

#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"

#include <QString>
#include <functional>

namespace km::test {

class EventRows {
public:
    // context: the context rows go into, asked for at each insert.
    explicit EventRows(std::function<km::ostore::Context *()> context) : m_context(std::move(context)) {}

    KMCalCalendar *calendar();
    km::ostore::ObjectRef<KMCalEvent> event(const QString &title, km::Date start, km::Date end, bool allDay = false);

private:
    std::function<km::ostore::Context *()> m_context;
    km::ostore::ObjectRef<KMCalCalendar> m_calendar;
};

} // namespace km::test
