// An item's notes text, kept in its notes container.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QString>

// Whether notes exist, or are HTML, can be asked apart from the text. The virtual destructor
// allows deletion through a pointer to this interface.
class KMCalCoreNotesProtocol {
public:
    virtual ~KMCalCoreNotesProtocol() = default;
    virtual km::ostore::ManagedObject *notesInfo() const = 0;
    virtual void setNotesInfo(km::ostore::ManagedObject *container) = 0;
    virtual QString notes() const = 0;
    virtual void setNotes(const QString &text) = 0;
    virtual bool hasHTMLNotes() const = 0;
    virtual bool hasNotes() const = 0;
};
