// A group that refers to a stored object by its URI and entity name.
#pragma once

#include "filters/KMGroup.h"

#include <QUrl>

class KMSavedGroup : public KMGroup {
public:
    QUrl groupIDURL() const { return m_groupIDURL; }
    void setGroupIDURL(const QUrl &url) { m_groupIDURL = url; }
    QString entityName() const { return m_entityName; }
    void setEntityName(const QString &name) { m_entityName = name; }

private:
    QUrl m_groupIDURL;
    QString m_entityName;
};
