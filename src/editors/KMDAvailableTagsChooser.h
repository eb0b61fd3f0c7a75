// What the item editor needs of a tag chooser pane besides its "selectedTags" property. Header only.
#pragma once

#include <QList>

class KMTag;

class KMDAvailableTagsChooser {
public:
    virtual ~KMDAvailableTagsChooser() = default;
    virtual void setAvailableTags(const QList<KMTag *> &tags) = 0;
};
