// The length of an audio file read from its header, without decoding: RIFF/WAVE (data size over
// byte rate) and MPEG-4 (the movie header's duration over its time scale). Any thread.
#pragma once

#include <QString>

#include <optional>

namespace km::audio {

// Milliseconds; nullopt for a file that is missing, of another kind or damaged.
std::optional<qint64> audioFileDurationMs(const QString &path);
// Whole seconds, a part rounded up; 0 under one second or when unreadable.
qint64 wholeSecondsRoundedUp(std::optional<qint64> milliseconds);

} // namespace km::audio
