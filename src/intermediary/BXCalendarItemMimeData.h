// The pasteboard item of a calendar item snapshot: every value is made on the first request.
#pragma once

#include "intermediary/BXCalendarItem.h"

#include <QMimeData>
#include <QUrl>

class BXCalendarItemMimeData : public QMimeData {
public:
    // dropFolder empty: no file is offered.
    BXCalendarItemMimeData(BXCalendarItemPtr item, const QString &dropFolder);

    const BXCalendarItemPtr &item() const { return m_item; }
    QStringList formats() const override;
    bool hasFormat(const QString &type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString &type, QMetaType preferred) const override;

private:
    BXCalendarItemPtr m_item;
    QString m_dropFolder;
    // The file of the first request: later requests hand over the same file.
    mutable std::optional<QUrl> m_fileURL;
};
