// Helpers of the checks that run on a real X server (EditorsUnderXvfb runs them; they skip in any
// other run): input through the server's test extension and grabs kept as PNG files.
#pragma once

#include "support/ClippedTexts.h"
#include "support/SpawnPeer.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace km::test::onx {

inline bool onX()
{
    return qEnvironmentVariableIsSet("KM_EDITORS_ON_X") && QGuiApplication::platformName() == QLatin1String("xcb");
}

// xdotool's key and pointer input, as a user's keyboard and mouse would send it.
inline bool xdotool(const QStringList &args)
{
    const PeerResult r = spawnPeer(QStringLiteral("/usr/bin/xdotool"), args, QProcessEnvironment::systemEnvironment(), 10000);
    return r.finished && r.status == 0;
}

inline bool clickAt(const QPoint &screen, bool twice = false)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), twice ? QStringLiteral("2") : QStringLiteral("1"),
                    QStringLiteral("1")});
}

inline bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, 10000);
}

// A grab kept as a PNG file and read back from it; the widget must show its texts whole.
inline QImage keptGrab(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("KM_EDITOR_GRABS_DIR", QDir::tempPath());
    const QString path = dir + QLatin1Char('/') + name;
    EXPECT_TRUE(w->grab().save(path, "PNG")) << path.toStdString();
    // What the grab shows has every text whole.
    EXPECT_EQ(km::test::clippedTexts(w), QStringList()) << name.toStdString();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

} // namespace km::test::onx
