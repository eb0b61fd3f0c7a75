// The helper's own record of window frames, by autosave name, in
// "<container>/Library/Preferences/<helper bundle id>.windowframes.plist". Only the 64 names saved
// most recently are kept: windows named by fresh UUIDs would otherwise grow the file forever.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace km::app {

class WindowFrameStore {
public:
    static constexpr int kMaximumFrames = 64;

    // The store in the current container.
    static WindowFrameStore &shared();
    explicit WindowFrameStore(const QString &path);

    // QWidget::saveGeometry() data, empty when none is kept.
    QByteArray frame(const QString &name) const;
    // Keeps the frame as the newest one and writes the file.
    void setFrame(const QString &name, const QByteArray &geometry);
    // Names kept, oldest first.
    QStringList names() const;

private:
    QString m_path;
};

} // namespace km::app
