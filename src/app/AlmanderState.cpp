/*
 * Starts file logging for the process and answers questions about the host, the program's version
 * and the overlay for short messages. Host facts and the version text share one pattern: an
 * optional member has no value until the first read or a setter fills it, and later reads return
 * what it holds, even an empty text. The version text comes from the embedded dictionary, which is
 * parsed once per process. The overlay is a child of the default window, so that window has to be
 * set before a message can appear.
 */
#include "app/AlmanderState.h"

#include "BuildConfig.h"
#include "foundation/dates/DateState.h"
#include "platform/base/AppGroupContainer.h"
#include "platform/base/Log.h"
#include "platform/base/ProcessFacts.h"
#include "platform/base/PropertyList.h"

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <atomic>

namespace {
std::atomic<int> g_infoReads{0};
constexpr int kHUDMilliseconds = 3000;
} // namespace

AlmanderState *AlmanderState::defaultState()
{
    // Allocated once and never deleted, so code that runs during static destruction can still use
    // it.
    static AlmanderState *state = new AlmanderState(km::appGroupContainerRoot());
    return state;
}

AlmanderState::AlmanderState(const QString &containerPath)
{
    if (containerPath.isEmpty())
        return;
    // Time stamps in the zone the user chose for the program, as every other date it shows.
    km::log::setTimeZoneProvider([] { return cachedDefaultTimeZone().qTimeZone(); });
    // Lines before this point went to standard error; from here on the log files are the one
    // destination.
    m_fileLoggingStarted = km::log::startFileLogging(containerPath, QStringLiteral(ALMANDER_HELPER_BUNDLE_ID));
    if (!m_fileLoggingStarted)
        KM_LOG_ERROR(QStringLiteral("[AlmanderState init] cannot write the log folder in %1").arg(containerPath));
    if (km::log::levelFilter() & km::log::Verbose)
        KM_LOG_VERBOSE(QStringLiteral("\n\n\n"));
}

QVariantMap AlmanderState::infoDictionary()
{
    // The initializer of a static runs once, even with several threads calling, so a failed open
    // is remembered as an empty map and the file is not tried again.
    static const QVariantMap info = [] {
        ++g_infoReads;
        QFile f(QStringLiteral(":/Info.plist"));
        if (!f.open(QIODevice::ReadOnly))
            return QVariantMap();
        return km::PropertyList::fromXml(f.readAll()).toMap();
    }();
    return info;
}

int AlmanderState::infoDictionaryReads()
{
    return g_infoReads;
}

QString AlmanderState::hostSystemVersion()
{
    if (!m_hostSystemVersion)
        m_hostSystemVersion = km::ProcessFacts::systemVersion();
    return *m_hostSystemVersion;
}

QString AlmanderState::deviceName()
{
    if (!m_deviceName) {
        const QString name = km::ProcessFacts::hostName();
        m_deviceName = name.isEmpty() ? QStringLiteral("Mac") : name;
    }
    return *m_deviceName;
}

QString AlmanderState::deviceModel()
{
    if (!m_deviceModel)
        m_deviceModel = QStringLiteral("Mac");
    return *m_deviceModel;
}

QString AlmanderState::specificDeviceModel()
{
    if (!m_specificDeviceModel) {
        const QString model = km::ProcessFacts::firmwareModel(m_hardwareModelSource);
        // With no firmware model the answer is deviceModel(), copied at this moment: a later
        // setDeviceModel() does not change it.
        m_specificDeviceModel = model.isEmpty() ? deviceModel() : model;
    }
    return *m_specificDeviceModel;
}

QString AlmanderState::displayableVersionString()
{
    if (!m_displayableVersionString) {
        const QVariantMap info = infoDictionary();
        const QString shortVersion = info.value(QStringLiteral("CFBundleShortVersionString")).toString();
        const QString build = info.value(QStringLiteral("CFBundleVersion")).toString();
        if (shortVersion.isEmpty() || build.isEmpty()) {
            KM_LOG_ERROR(QStringLiteral("[AlmanderState displayableVersionString] the information dictionary lacks a version"));
            // The empty text is stored, so the error is logged once and not on every read.
            m_displayableVersionString = QString();
        } else {
            // Short version 3.1 and build 42 give 3.1 (42).
            m_displayableVersionString = QStringLiteral("%1 (%2)").arg(shortVersion, build);
        }
    }
    return *m_displayableVersionString;
}

QLabel *AlmanderState::sharedHUD()
{
    if (!m_defaultWindow)
        return nullptr;
    // A label is tied to its parent: a changed default window gets a new one, and the QPointer
    // turns null when a destroyed window takes its label along.
    if (!m_hud || m_hud->parentWidget() != m_defaultWindow) {
        m_hud = new QLabel(m_defaultWindow);
        m_hud->setObjectName(QStringLiteral("sharedHUD"));
        m_hud->setAlignment(Qt::AlignCenter);
        m_hud->setStyleSheet(QStringLiteral("background: rgba(0,0,0,170); color: white; border-radius: 8px; padding: 12px;"));
        m_hud->setGraphicsEffect(new QGraphicsOpacityEffect(m_hud));
        m_hud->hide();
    }
    return m_hud;
}

void AlmanderState::sharedHUDWithText(const QString &text)
{
    QLabel *hud = sharedHUD();
    if (!hud)
        return;
    hud->setText(text);
    hud->adjustSize();
    // Measured after adjustSize(), since centring needs the label's size for the new text: a
    // window 800 wide and a label of 200 give x = 300.
    const QSize area = m_defaultWindow->size();
    hud->move((area.width() - hud->width()) / 2, (area.height() - hud->height()) / 2);
    auto *effect = static_cast<QGraphicsOpacityEffect *>(hud->graphicsEffect());
    effect->setOpacity(1.0);
    hud->show();
    hud->raise();
    QPointer<QLabel> guard(hud);
    // A newer text restarts the 3 seconds: only the last timer started may fade the overlay.
    const int generation = hud->property("hudGeneration").toInt() + 1;
    hud->setProperty("hudGeneration", generation);
    QTimer::singleShot(kHUDMilliseconds, hud, [guard, generation] {
        // Two texts one second apart: the first timer holds 1 and finds 2 at second 3, so it
        // returns; the second holds 2 and starts the fade at second 4.
        if (!guard || guard->property("hudGeneration").toInt() != generation)
            return;
        auto *fade = new QPropertyAnimation(guard->graphicsEffect(), "opacity", guard);
        fade->setDuration(250);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        QObject::connect(fade, &QPropertyAnimation::finished, guard, [guard] {
            if (guard)
                guard->hide();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}
