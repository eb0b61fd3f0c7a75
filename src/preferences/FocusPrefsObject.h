// One section of the Focus pane: its section dictionary (always a copy of what it was made from)
// and the title shown. Dragged rows travel as the keyed archive of one section under
// kPasteboardType; the archive holds "title" and "infoDictionary".
#pragma once

#include "platform/base/Codable.h"

#include <QString>
#include <QVariantMap>
#include <memory>

class QMimeData;

class FocusPrefsObject : public km::Codable {
public:
    using Ptr = std::shared_ptr<FocusPrefsObject>;
    static inline const QString kPasteboardType = QStringLiteral("com.larvickworks.focuspreferencerow");
    static inline const QString kArchiveClassName = QStringLiteral("FocusPrefsObject");

    FocusPrefsObject(const QVariantMap &infoDictionary, const QString &title);

    QVariantMap &infoDictionary() { return m_info; }
    const QVariantMap &infoDictionary() const { return m_info; }
    QString title() const { return m_title; }
    // "KMTodayViewSectionEnabledKey"; a missing flag reads as off.
    bool on() const;
    void setOn(bool on);
    // "KMTodayViewSectionItemSequence"; a missing number reads as 0.
    qint64 sequence() const;
    void setSequence(qint64 sequence);
    QString key() const;
    bool isSmartFilter() const;

    // Equal when the section dictionaries are.
    bool operator==(const FocusPrefsObject &other) const { return m_info == other.m_info; }

    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    // The drag data of the section: its archive under kPasteboardType.
    QMimeData *pasteboardData() const;
    // The section archived in the drag data; null when the data holds none or it does not read.
    static Ptr fromPasteboardData(const QMimeData *data);

private:
    QVariantMap m_info;
    QString m_title;
};
