// A group of a notes list: its title, its rows and the action that files a note dropped onto it.
#pragma once

#include "notes/NoteRow.h"

#include <functional>

class NoteRowHeader {
public:
    using DropAction = std::function<void(KMCalNote *note)>;

    QString title = QStringLiteral("");
    std::optional<QList<NoteRow>> noteRows;
    DropAction dropAction;

    QString uniqueID() const { return title; }
    bool isLeaf() const { return false; }
    const std::optional<QList<NoteRow>> &subNotes() const { return noteRows; }
    // Titles equal, and both lists missing or equal row by row.
    bool isEqual(const NoteRowHeader &other) const;
};
