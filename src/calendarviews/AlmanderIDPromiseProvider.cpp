/*
 * Offers a dragged calendar item as mime data and writes its file only when a target reads it. The
 * constructor stores the identifier's clipboard formats at once, while the URL list is merely
 * announced by formats() and hasFormat(). The first read of that list reaches retrieveData(),
 * which runs the writer on the folder from dropFolder() and keeps the path for later reads. The
 * event and task providers differ in the model function their writer calls.
 */
#include "calendarviews/AlmanderIDPromiseProvider.h"

#include "app/BXMenuControllerPasteboard.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

Q_LOGGING_CATEGORY(lcPromise, "km.calendarviews.promise")

AlmanderIDPromiseProvider::AlmanderIDPromiseProvider(const QString &fileType, Writer writer,
                                                     std::optional<AlmanderID> almanderID)
    : m_fileType(fileType), m_writer(std::move(writer)), m_almanderID(std::move(almanderID))
{
    if (!m_almanderID)
        return;
    // The identifier in the clipboard's own form.
    const std::unique_ptr<QMimeData> identifier(BXMenuControllerPasteboard::mimeDataForIdentifiers({*m_almanderID}));
    if (!identifier)
        return;
    // Copied format by format, because the identifier object is destroyed when the constructor
    // returns.
    for (const QString &format : identifier->formats())
        setData(format, identifier->data(format));
}

QStringList AlmanderIDPromiseProvider::formats() const
{
    // Listed first although no data is stored for it, so a target can learn of the promise; the
    // loop filters it out of the stored formats to keep it single.
    QStringList types{kUriListType};
    for (const QString &format : QMimeData::formats())
        if (format != kUriListType)
            types << format;
    return types;
}

bool AlmanderIDPromiseProvider::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

QVariant AlmanderIDPromiseProvider::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != kUriListType)
        return QMimeData::retrieveData(mimeType, type);
    if (!m_tried) {
        // Set before the attempt, so a failed write is neither repeated nor logged again by later
        // reads, which just get an empty QVariant.
        m_tried = true;
        const QString folder = dropFolder();
        if (!m_almanderID || !m_writer || folder.isEmpty()) {
            qCWarning(lcPromise, "No file to promise for the dragged item");
        } else {
            m_written = m_writer(*m_almanderID, folder);
            if (m_written.isEmpty())
                qCWarning(lcPromise, "The dragged item's file could not be written");
        }
    }
    if (m_written.isEmpty())
        return QVariant();
    return QByteArray(QUrl::fromLocalFile(m_written).toEncoded() + "\r\n");
}

QString AlmanderIDPromiseProvider::dropFolder()
{
    // Runs once per process, so all providers share the folder, and a failure to create it also
    // lasts until exit.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (base.isEmpty())
            base = QDir::tempPath();
        // QTemporaryDir makes the folder with owner-only access; it goes at exit.
        auto dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("almander-drops-XXXXXX")));
        if (!dir->isValid())
            qCWarning(lcPromise, "No drop folder: %s", qPrintable(dir->errorString()));
        return dir;
    }();
    return folder->isValid() ? folder->path() : QString();
}

namespace km::promises {

AlmanderIDPromiseProvider *eventPromiseProvider(const AlmanderID &identifier)
{
    return new AlmanderIDPromiseProvider(QStringLiteral("text/calendar"), [](const AlmanderID &id, const QString &folder) {
        return KMCalEvent::PromiseFileURLForAlmanderID(id, folder);
    }, identifier);
}

AlmanderIDPromiseProvider *taskPromiseProvider(const AlmanderID &identifier)
{
    return new AlmanderIDPromiseProvider(QStringLiteral("text/calendar"), [](const AlmanderID &id, const QString &folder) {
        km::Error error;
        const QString path = KMCalTask::PromiseFileURLForAlmanderID(id, folder, &error);
        // The model's reason is logged here because retrieveData() sees only the empty path.
        if (path.isEmpty())
            qCWarning(lcPromise, "The dragged task's file could not be written: %s", qPrintable(error.localizedDescription()));
        return path;
    }, identifier);
}

} // namespace km::promises
