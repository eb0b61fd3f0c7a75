// The application-wide state of the helper: the rolling file logger, process flags, the window
// that parents progress messages, host facts and the version text.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;

class AlmanderState {
public:
    // The shared state, created once (any thread); creating it starts the file logger in the
    // container's "Logs" folder.
    static AlmanderState *defaultState();

    // A state whose logger writes under containerPath (tests); empty: no logger is started.
    explicit AlmanderState(const QString &containerPath);
    AlmanderState(const AlmanderState &) = delete;
    AlmanderState &operator=(const AlmanderState &) = delete;

    bool fileLoggingStarted() const { return m_fileLoggingStarted; }

    bool setupAssistantIsActive() const { return m_setupAssistantIsActive; }
    void setSetupAssistantIsActive(bool on) { m_setupAssistantIsActive = on; }
    bool tutorialIsActive() const { return m_tutorialIsActive; }
    void setTutorialIsActive(bool on) { m_tutorialIsActive = on; }
    bool inTestFlight() const { return false; }

    QWidget *defaultWindow() const { return m_defaultWindow.data(); }
    void setDefaultWindow(QWidget *window) { m_defaultWindow = window; }

    // Worked out on first read, then kept until set.
    QString hostSystemVersion();
    void setHostSystemVersion(const QString &v) { m_hostSystemVersion = v; }
    QString deviceName();
    void setDeviceName(const QString &v) { m_deviceName = v; }
    QString deviceModel();
    void setDeviceModel(const QString &v) { m_deviceModel = v; }
    QString specificDeviceModel();
    void setSpecificDeviceModel(const QString &v) { m_specificDeviceModel = v; }
    // "<short version> (<build>)" from the embedded information dictionary; empty (and an error
    // logged) when either key is missing.
    QString displayableVersionString();
    void setDisplayableVersionString(const QString &v) { m_displayableVersionString = v; }

    // The embedded information dictionary (":/Info.plist"), read once.
    static QVariantMap infoDictionary();
    // Number of times the dictionary was read (tests).
    static int infoDictionaryReads();

    // The overlay on the default window, or null when there is none.
    QLabel *sharedHUD();
    // Shows text in the overlay for 3 seconds, then fades it out; nothing without a default window.
    void sharedHUDWithText(const QString &text);

    void setupState() {}

    // Where the hardware model is read (tests).
    void setHardwareModelSource(const QString &path) { m_hardwareModelSource = path; }

private:
    bool m_fileLoggingStarted = false;
    bool m_setupAssistantIsActive = false;
    bool m_tutorialIsActive = false;
    QPointer<QWidget> m_defaultWindow;
    QPointer<QLabel> m_hud;
    std::optional<QString> m_hostSystemVersion, m_deviceName, m_deviceModel, m_specificDeviceModel,
        m_displayableVersionString;
    QString m_hardwareModelSource = QStringLiteral("/sys/class/dmi/id/product_name");
};
