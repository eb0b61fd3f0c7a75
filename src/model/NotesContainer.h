// The notes text of one event, task or note, with its HTML flag. Items replace their container on
// every change of text, never edit it.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/objectstore/ManagedObject.h"

class NotesContainer : public km::ostore::ManagedObject, public KMCalCalendarStoreObject {
public:
    // A missing flag reads as NO.
    bool isHTML() const;
    void setIsHTML(bool html);
};
