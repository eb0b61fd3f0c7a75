/*
 * Tells the kind of file from its first 12 bytes and hands the open file to the WAVE or the MPEG-4
 * walk; other kinds give nullopt. Both walks hop from header to header by absolute seeks, so the
 * audio itself is not read and the position the kind check left behind does not matter. A short
 * read ends either walk with nullopt.
 */
#include "platform/audio/AudioFileDuration.h"

#include <QFile>
#include <QtEndian>

namespace km::audio {

namespace {

std::optional<qint64> wavDurationMs(QFile &file)
{
    // "RIFF" size "WAVE", then chunks of id, little-endian size and data (padded to even sizes).
    qint64 at = 12;
    std::optional<quint32> byteRate;
    while (at + 8 <= file.size()) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return std::nullopt;
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + 4);
        const QByteArray id = head.left(4);
        if (id == "fmt ") {
            const QByteArray fmt = file.read(12);
            if (fmt.size() < 12)
                return std::nullopt;
            // The byte rate is at offset 8 of the chunk's contents, after the format tag, channel
            // count and sample rate. It must be met before the data chunk, whose size cannot be
            // turned into time without it.
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
        } else if (id == "data") {
            if (!byteRate || *byteRate == 0)
                return std::nullopt;
            // A streaming writer may leave the size open: the file's end bounds it.
            const qint64 available = file.size() - (at + 8);
            const qint64 bytes = std::min<qint64>(size, available);
            // 176400 bytes at 88200 bytes a second give 2000 ms.
            return bytes * 1000 / *byteRate;
        }
        // A 5-byte chunk moves on by 8 + 5 + 1 = 14 bytes. Widening size first keeps the sum from
        // wrapping at 32 bits.
        at += 8 + qint64(size) + (size & 1);
    }
    return std::nullopt;
}

// Finds a box of the type among those of [from, to); answers the start and end of its contents.
std::optional<std::pair<qint64, qint64>> findBox(QFile &file, qint64 from, qint64 to, const char *type)
{
    qint64 at = from;
    while (at + 8 <= to) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return std::nullopt;
        qint64 size = qFromBigEndian<quint32>(head.constData());
        qint64 header = 8;
        if (size == 1) {
            const QByteArray large = file.read(8);
            if (large.size() < 8)
                return std::nullopt;
            // A value beyond the qint64 range turns negative here and fails the size check below.
            size = qint64(qFromBigEndian<quint64>(large.constData()));
            header = 16;
        } else if (size == 0) {
            // Size 0 marks a box that runs to the end of the range searched.
            size = to - at;
        }
        if (size < header || at + size > to)
            return std::nullopt;
        if (head.mid(4, 4) == type)
            return std::make_pair(at + header, at + size);
        at += size;
    }
    return std::nullopt;
}

std::optional<qint64> mp4DurationMs(QFile &file)
{
    const auto moov = findBox(file, 0, file.size(), "moov");
    if (!moov)
        return std::nullopt;
    const auto mvhd = findBox(file, moov->first, moov->second, "mvhd");
    if (!mvhd || !file.seek(mvhd->first))
        return std::nullopt;
    const QByteArray box = file.read(std::min<qint64>(mvhd->second - mvhd->first, 32));
    if (box.size() < 20)
        return std::nullopt;
    quint32 timescale = 0;
    quint64 duration = 0;
    // Version 1 stores 64-bit times, which moves the time scale from offset 12 to 20 and needs 32
    // bytes instead of 20.
    if (box.at(0) == 1) {
        if (box.size() < 32)
            return std::nullopt;
        timescale = qFromBigEndian<quint32>(box.constData() + 20);
        duration = qFromBigEndian<quint64>(box.constData() + 24);
    } else {
        timescale = qFromBigEndian<quint32>(box.constData() + 12);
        duration = qFromBigEndian<quint32>(box.constData() + 16);
        if (duration == 0xffffffffu)
            return std::nullopt;
    }
    // The limit keeps duration * 1000 within qint64. 88200 units at 44100 a second give 2000 ms.
    if (timescale == 0 || duration > quint64(std::numeric_limits<qint64>::max() / 1000))
        return std::nullopt;
    return qint64(duration * 1000 / timescale);
}

} // namespace

std::optional<qint64> audioFileDurationMs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(12);
    if (head.size() < 12)
        return std::nullopt;
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return wavDurationMs(file);
    if (head.mid(4, 4) == "ftyp")
        return mp4DurationMs(file);
    return std::nullopt;
}

qint64 wholeSecondsRoundedUp(std::optional<qint64> milliseconds)
{
    // 999 ms gives 0, 1000 gives 1 and 1001 gives 2.
    if (!milliseconds || *milliseconds < 1000)
        return 0;
    return (*milliseconds + 999) / 1000;
}

} // namespace km::audio
