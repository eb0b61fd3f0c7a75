// The business-logic object of an event: holds the event it represents. The EventKit extra values
// fill it in later; the event creates it on insert, fetch and refresh.
#pragma once

class KMCalEvent;

class KMCalEventBusinessLogic {
public:
    explicit KMCalEventBusinessLogic(KMCalEvent *event) : m_event(event) {}
    virtual ~KMCalEventBusinessLogic() = default;
    // Non-owning: the event owns its business logic.
    KMCalEvent *representedEvent() const { return m_event; }

private:
    KMCalEvent *m_event;
};
