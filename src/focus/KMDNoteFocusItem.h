// A note row of a notes section.
#pragma once

#include "focus/KMDFocusItem.h"
#include "notes/NoteRow.h"

class KMDNoteFocusItem : public KMDFocusItem {
public:
    NoteRow noteRow() const { return std::any_cast<NoteRow>(representedObject()); }
};
