/*
 * Keeps window geometries in a property list: an array of name and frame pairs, ordered from the
 * oldest save to the newest. Nothing is cached, so each call reads the file again and setFrame()
 * rewrites it whole.
 */
#include "app/WindowFrameStore.h"

#include "BuildConfig.h"
#include "platform/base/AppGroupContainer.h"
#include "platform/base/Log.h"
#include "platform/base/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

namespace km::app {
namespace {

const QString kNameKey = QStringLiteral("name");
const QString kFrameKey = QStringLiteral("frame");

QVariantList readEntries(const QString &path)
{
    // A missing file is the normal first run and is not logged. An unreadable one is, and it too
    // counts as empty, so the next setFrame() starts a new list.
    if (!QFileInfo::exists(path))
        return {};
    km::Error error;
    const QVariant root = km::PropertyList::readFile(path, &error);
    if (root.isNull())
        KM_LOG_WARN(QStringLiteral("[WindowFrameStore] ignoring unreadable %1: %2").arg(path, error.toString()));
    return root.toList();
}

} // namespace

WindowFrameStore &WindowFrameStore::shared()
{
    static WindowFrameStore store(QDir(km::appGroupContainerRoot())
                                      .filePath(QStringLiteral("Library/Preferences/%1.windowframes.plist")
                                                    .arg(QStringLiteral(ALMANDER_HELPER_BUNDLE_ID))));
    return store;
}

WindowFrameStore::WindowFrameStore(const QString &path) : m_path(path) {}

QByteArray WindowFrameStore::frame(const QString &name) const
{
    for (const QVariant &e : readEntries(m_path)) {
        const QVariantMap m = e.toMap();
        if (m.value(kNameKey).toString() == name)
            return m.value(kFrameKey).toByteArray();
    }
    return {};
}

void WindowFrameStore::setFrame(const QString &name, const QByteArray &geometry)
{
    QVariantList entries = readEntries(m_path);
    // Removing and appending moves a known name to the newest end and keeps names unique.
    entries.removeIf([&](const QVariant &e) { return e.toMap().value(kNameKey).toString() == name; });
    entries.append(QVariantMap{{kNameKey, name}, {kFrameKey, geometry}});
    // With 64 entries, a new name makes 65 and the first, the oldest, goes; saving a known name
    // again drops nothing.
    while (entries.size() > kMaximumFrames)
        entries.removeFirst();
    // The directory may not exist before the first save.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    km::Error error;
    if (!km::PropertyList::writeFile(m_path, entries, &error))
        KM_LOG_WARN(QStringLiteral("[WindowFrameStore] cannot write %1: %2").arg(m_path, error.toString()));
}

QStringList WindowFrameStore::names() const
{
    QStringList out;
    for (const QVariant &e : readEntries(m_path))
        out << e.toMap().value(kNameKey).toString();
    return out;
}

} // namespace km::app
