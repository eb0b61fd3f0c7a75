// AlmanderDockTileHost: draws today's date on the main application's icon in the user's icon
// theme. Started with the session (resources/autostart/AlmanderDockTileHost.desktop).
//   AlmanderDockTileHost [--plugin PATH]
#include "docktile/AlmanderDockTileHost.h"

#include "BuildConfig.h"
#include "settings/KMDefaultKeys.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {

// An explicit argument wins over the installed copy, which wins over the build tree. The last path
// is returned unchecked, so a missing plug-in is only noticed when the host tries to load it.
QString pluginPath(const QStringList &args)
{
    const qsizetype i = args.indexOf(QStringLiteral("--plugin"));
    // A trailing "--plugin" without a path is ignored and the default places are tried.
    if (i >= 0 && i + 1 < args.size())
        return args[i + 1];
    const QString installed = QStringLiteral(KM_DOCKTILE_PLUGIN_INSTALL_PATH);
    if (QFileInfo::exists(installed))
        return installed;
    // A build tree keeps the plug-in next to the host.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KMDockTilePlugin.so"));
}

} // namespace

int main(int argc, char *argv[])
{
    // The tile is rendered off screen; the host never shows a window.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plug-in while this object is built, so QT_QPA_PLATFORM has to be set
    // before it.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("AlmanderDockTileHost"));
    QApplication::setQuitOnLastWindowClosed(false);

    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        std::fprintf(stderr, "AlmanderDockTileHost: no session bus; exiting.\n");
        // Exit code 2 means there was no session bus, 1 that the host could not start.
        return 2;
    }
    // Comes before the host, which gets no settings object here and falls back on the shared
    // suite.
    KMDefaultKeys::initializeDefaults();

    km::docktile::AlmanderDockTileHost::Options options;
    options.pluginPath = pluginPath(app.arguments());
    options.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    options.dataFolders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    options.mainBundleID = QStringLiteral(ALMANDER_MAIN_BUNDLE_ID);
    options.mainExecutable = QStringLiteral(ALMANDER_MAIN_EXECUTABLE);
    // The variable counts only in a build whose override constant is non-zero.
    if (ALMANDER_MAIN_EXECUTABLE_OVERRIDE && qEnvironmentVariableIsSet("ALMANDER_MAIN_APPLICATION"))
        options.mainExecutable = qEnvironmentVariable("ALMANDER_MAIN_APPLICATION");
    if (options.mainExecutable.isEmpty())
        std::fprintf(stderr, "AlmanderDockTileHost: no main application executable is set; its signals are ignored.\n");

    // Declared after app, so the host and the widgets it owns are destroyed while the QApplication
    // still exists.
    km::docktile::AlmanderDockTileHost host(options, session);
    QString error;
    if (!host.start(&error)) {
        std::fprintf(stderr, "AlmanderDockTileHost: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
