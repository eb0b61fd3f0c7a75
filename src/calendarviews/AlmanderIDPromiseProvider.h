// The drag data of one dragged row: the item's identifier in the program's clipboard form, so its
// own drop targets find the item without a file, and a file promise: "text/uri-list" names the
// item's file (an iCalendar file for events and tasks), written on request into a private drop
// folder by the writer the creator gives. A failed write is logged and offers no file. Main thread.
#pragma once

#include "store/AlmanderID.h"

#include <QMimeData>

#include <functional>
#include <optional>

class AlmanderIDPromiseProvider : public QMimeData {
    Q_OBJECT
public:
    static inline const QString kUriListType = QStringLiteral("text/uri-list");
    // Writes the item into the folder: the path written, or null.
    using Writer = std::function<QString(const AlmanderID &identifier, const QString &dropFolder)>;

    AlmanderIDPromiseProvider(const QString &fileType, Writer writer, std::optional<AlmanderID> almanderID);

    QString fileType() const { return m_fileType; }
    const std::optional<AlmanderID> &almanderID() const { return m_almanderID; }

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

    // The folder promised files go to: private (0700) under the runtime directory, removed at exit.
    static QString dropFolder();

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QString m_fileType;
    Writer m_writer;
    std::optional<AlmanderID> m_almanderID;
    mutable QString m_written; // the file written on the first request
    mutable bool m_tried = false;
};

// Providers for the rows' kinds, writing through the model's promise functions.
namespace km::promises {
AlmanderIDPromiseProvider *eventPromiseProvider(const AlmanderID &identifier);
AlmanderIDPromiseProvider *taskPromiseProvider(const AlmanderID &identifier);
} // namespace km::promises
