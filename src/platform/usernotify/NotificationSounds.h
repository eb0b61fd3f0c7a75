// The sounds a notification may name: a table of our own WAV files (resources/sounds, embedded under
// ":/sounds"). A name is only ever looked up in the table, never taken as a path: "Temple.aif",
// the default name and any name outside the table (that one logged) give the default sound.
//
//   QString file = NotificationSounds::pathFor(n.soundName, cacheFolder);   // empty: no sound
#pragma once

#include <QString>
#include <QStringList>

namespace km::unotify {

class NotificationSounds {
public:
    static inline const QString kDefaultSoundName = QStringLiteral("DefaultSoundName");

    // The names of the table.
    static QStringList names();
    // The table's file for soundName ("chime.wav"); empty for an empty name.
    static QString fileNameFor(const QString &soundName);
    // The sound as a file on disk, copied out of the resources into folder on first use; empty for
    // an empty name or when it cannot be written.
    static QString pathFor(const QString &soundName, const QString &folder);
};

// Plays a sound file when the notification server plays none.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString &file) = 0;
};

} // namespace km::unotify
