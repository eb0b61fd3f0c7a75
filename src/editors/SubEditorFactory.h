// The panes of the item editor, each made once on first request and kept while hidden. This base
// makes the status pane; the editors' factory answers the other panes it has.
#pragma once

#include "editors/SubEditorViewController.h"

#include <QList>
#include <QString>
#include <memory>

class KMTag;

// What the editor needs of a tag chooser pane besides its "selectedTags" property.
class KMDAvailableTagsChooser {
public:
    virtual ~KMDAvailableTagsChooser() = default;
    virtual void setAvailableTags(const QList<KMTag *> &tags) = 0;
};

class SubEditorFactory {
public:
    virtual ~SubEditorFactory() = default;

    // The busy-status and sensitivity pane, made on first request.
    virtual SubEditorViewController *statusChooser();
    virtual SubEditorViewController *tagChooser() { return nullptr; }
    virtual SubEditorViewController *iconChooser() { return nullptr; }
    virtual SubEditorViewController *notesEditor() { return nullptr; }
    virtual SubEditorViewController *URLEditor() { return nullptr; }
    virtual SubEditorViewController *attendeeChooser() { return nullptr; }
    virtual SubEditorViewController *attachmentChooser() { return nullptr; }
    virtual SubEditorViewController *photoChooser() { return nullptr; }
    virtual SubEditorViewController *contextActionChooser() { return nullptr; }
    virtual SubEditorViewController *priorityPercentChooser() { return nullptr; }
    virtual SubEditorViewController *subtasksChooser() { return nullptr; }

    // The pane of an option type ("Icon", "Tags", "Comments", "URL", ...); null for none.
    virtual SubEditorViewController *paneForSectionType(const QString &type);

private:
    std::unique_ptr<SubEditorViewController> m_statusChooser;
};
