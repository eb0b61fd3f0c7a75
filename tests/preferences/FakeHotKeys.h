// A hot-key facility that records what is installed and presses combinations on request; like the
// real ones it installs a combination once.
#pragma once

#include "platform/hotkeys/HotKeys.h"

#include <QMap>

namespace km::test {

class FakeHotKeys : public km::hotkeys::HotKeys {
public:
    struct Installed {
        QKeyCombination combination;
        QString description;
        Handler handler;
    };
    quint64 install(QKeyCombination combination, const QString &description, Handler handler) override
    {
        for (const Installed &i : std::as_const(installed))
            if (i.combination == combination)
                return 0;
        ++installs;
        installed.insert(next, Installed{combination, description, std::move(handler)});
        return next++;
    }
    void uninstall(quint64 id) override
    {
        if (installed.remove(id))
            ++uninstalls;
    }
    bool available() const override { return true; }
    QString facilityName() const override { return QStringLiteral("fake"); }
    // Runs the handlers of the combination; false when none is installed.
    bool press(QKeyCombination combination)
    {
        for (const Installed &i : std::as_const(installed))
            if (i.combination == combination) {
                i.handler();
                return true;
            }
        return false;
    }
    int countFor(const QString &description) const
    {
        int n = 0;
        for (const Installed &i : installed)
            n += i.description == description;
        return n;
    }

    QMap<quint64, Installed> installed;
    quint64 next = 1;
    int installs = 0;
    int uninstalls = 0;
};

} // namespace km::test
