/*
 * Offers a calendar item as MIME data whose formats depend on whether there is an item and a drop
 * folder, and makes each value when it is requested, writing a file only for the file URL type.
 */
#include "intermediary/BXCalendarItemMimeData.h"

#include "intermediary/BXCalendarItemTransfer.h"
#include "platform/base/Log.h"

BXCalendarItemMimeData::BXCalendarItemMimeData(BXCalendarItemPtr item, const QString &dropFolder)
    : m_item(std::move(item)), m_dropFolder(dropFolder)
{
}

QStringList BXCalendarItemMimeData::formats() const
{
    if (!m_item)
        return {};
    QStringList types = BXCalendarItemTransfer::writableTypesForPasteboard();
    if (!m_dropFolder.isEmpty())
        types.append(BXCalendarItemTransfer::kFileURLType);
    return types;
}

QVariant BXCalendarItemMimeData::retrieveData(const QString &type, QMetaType preferred) const
{
    Q_UNUSED(preferred);
    if (!m_item)
        return {};
    if (type == BXCalendarItemTransfer::kFileURLType) {
        if (m_dropFolder.isEmpty())
            return {};
        // The member is set even when writing fails, then holding an empty URL. A failed write is
        // therefore logged once and not repeated when the drop target asks again.
        if (!m_fileURL) {
            km::Error error;
            m_fileURL = BXCalendarItemTransfer::writePromisedFileInFolder(*m_item, m_dropFolder, &error);
            if (m_fileURL->isEmpty())
                KM_LOG_ERROR(QStringLiteral("No file for the dropped item: %1").arg(error.toString()));
        }
        // Nothing written: no URL, so the drop receives nothing rather than a missing file.
        return m_fileURL->isEmpty() ? QVariant() : QVariant(QVariantList{*m_fileURL});
    }
    return BXCalendarItemTransfer::pasteboardPropertyListForType(*m_item, type);
}
