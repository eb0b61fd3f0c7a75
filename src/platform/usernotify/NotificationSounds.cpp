/*
 * Maps a sound name to a file name through a fixed table and unpacks that file from the embedded
 * resources into a folder. pathFor relies on fileNameFor, whose results come from constants alone,
 * so a notification's text does not reach the file system. For example, "Bell" gives "bell.wav",
 * read from ":/sounds/bell.wav" and written to bell.wav in the folder.
 */
#include "platform/usernotify/NotificationSounds.h"

#include "platform/base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

namespace km::unotify {
namespace {

const QString kDefaultFile = QStringLiteral("chime.wav");

// Name -> file of resources/sounds.
const std::pair<QString, QString> kTable[] = {
    {QStringLiteral("Chime"), QStringLiteral("chime.wav")},
    {QStringLiteral("Bell"), QStringLiteral("bell.wav")},
    {QStringLiteral("Pop"), QStringLiteral("pop.wav")},
};

} // namespace

QStringList NotificationSounds::names()
{
    QStringList out;
    for (const auto &entry : kTable)
        out << entry.first;
    return out;
}

QString NotificationSounds::fileNameFor(const QString &soundName)
{
    if (soundName.isEmpty())
        return {};
    for (const auto &entry : kTable)
        if (entry.first == soundName)
            return entry.second;
    if (soundName != kDefaultSoundName && soundName != QLatin1String("Temple.aif"))
        KM_LOG_INFO(QStringLiteral("[NotificationSounds] no sound named \"%1\": the default sound plays").arg(soundName));
    return kDefaultFile;
}

QString NotificationSounds::pathFor(const QString &soundName, const QString &folder)
{
    const QString file = fileNameFor(soundName);
    if (file.isEmpty())
        return {};
    const QString resource = QStringLiteral(":/sounds/") + file;
    const QString target = QDir(folder).filePath(file);
    const QFileInfo have(target);
    // A copy of a different size, such as one cut short, is replaced.
    if (have.exists() && have.size() == QFileInfo(resource).size())
        return target;
    QDir().mkpath(folder);
    // QFile::copy does not overwrite, so an old copy has to go first.
    QFile::remove(target);
    if (!QFile::copy(resource, target)) {
        KM_LOG_WARN(QStringLiteral("[NotificationSounds] cannot write %1").arg(target));
        return {};
    }
    // Files copied out of Qt resources are read-only; this makes the copy writable by its owner.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

} // namespace km::unotify
