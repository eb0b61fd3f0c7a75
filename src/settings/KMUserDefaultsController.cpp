/*
 * Connects properties of controls to settings in both directions, using key paths that start with
 * "values.". bind() creates a relay for each binding: the property's notify signal reaches the
 * relay, which writes the setting, and an observer on the setting writes the property. Reads and
 * writes pass through the shared settings object, with a snapshot of the defaults for keys that
 * have no stored value. The relay's updating flag keeps the two directions from feeding each
 * other.
 */
#include "settings/KMUserDefaultsController.h"

#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSettingsKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "settings/PreferencesBindingTransformers.h"

#include <QMetaProperty>
#include <QPointer>

namespace {

QString keyOf(const QString &keyPath)
{
    static const QString prefix = QStringLiteral("values.");
    // "values.KMDefaultAlarm" gives "KMDefaultAlarm". A path without the prefix, or "values."
    // alone, gives a null string, which callers treat as an invalid path.
    return keyPath.startsWith(prefix) && keyPath.size() > prefix.size() ? keyPath.mid(prefix.size()) : QString();
}

// A control's value in the kind the key's readers expect.
QVariant normalised(const QString &key, const QVariant &v)
{
    const km::settings::KeyInfo *info = km::settings::keyInfo(key);
    // Only numbers are converted, because a control may deliver an integer where the setting is a
    // Boolean or a real. Other values go on unchanged and are left to the type check of the shared
    // controller.
    if (!info || !km::settings::isNumber(v))
        return v;
    switch (info->type) {
    case km::settings::KeyType::Boolean: return QVariant(km::settings::boolValue(v));
    case km::settings::KeyType::Integer: return QVariant(km::settings::integerValue(v));
    case km::settings::KeyType::Real: return QVariant(km::settings::doubleValue(v));
    default: return v;
    }
}

} // namespace

KMUserDefaultsController::KMUserDefaultsController() : m_initialValues(KMDefaultKeys::defaultDictionary()) {}

KMUserDefaultsController *KMUserDefaultsController::sharedUserDefaultsController()
{
    // Never deleted, because the bindings capture this pointer and may run as long as their
    // controls exist.
    static KMUserDefaultsController *shared = new KMUserDefaultsController();
    return shared;
}

QVariant KMUserDefaultsController::valueForKeyPath(const QString &keyPath) const
{
    const QString key = keyOf(keyPath);
    if (key.isEmpty())
        return {};
    // valueForKey() looks only in the cache, so an invalid result means that nothing is stored and
    // the snapshot decides.
    const QVariant stored = KMDefaultKeys::sharedGroupDefaults()->valueForKey(key);
    return stored.isValid() ? stored : m_initialValues.value(key);
}

bool KMUserDefaultsController::setValueForKeyPath(const QVariant &value, const QString &keyPath)
{
    const QString key = keyOf(keyPath);
    if (key.isEmpty())
        return false;
    return KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(normalised(key, value), key);
}

bool KMUserDefaultsController::bind(QObject *object, const char *property, const QString &keyPath,
                                    const QString &transformerName)
{
    const QString key = keyOf(keyPath);
    const QMetaObject *mo = object ? object->metaObject() : nullptr;
    const int index = mo ? mo->indexOfProperty(property) : -1;
    // A null object gives index -1, and the short-circuit then keeps the null meta-object from
    // being used.
    if (key.isEmpty() || index < 0 || !mo->property(index).hasNotifySignal()) {
        KM_LOG_ERROR(QStringLiteral("[KMUserDefaultsController bind] cannot bind %1 to %2")
                         .arg(QLatin1String(property ? property : "?"), keyPath));
        return false;
    }
    std::shared_ptr<km::BindingTransformer> transformer;
    if (!transformerName.isEmpty()) {
        // Looked up before the relay is created, so an unknown name leaves nothing attached to the
        // object.
        transformer = km::BindingTransformer::valueTransformerForName(transformerName);
        if (!transformer) {
            KM_LOG_ERROR(QStringLiteral("[KMUserDefaultsController bind] no value transformer %1").arg(transformerName));
            return false;
        }
    }
    const QMetaProperty prop = mo->property(index);
    // As a child of the object the relay dies with it, which ends both the signal connection and
    // the observation.
    auto *relay = new km::settings::BindingRelay(object);
    // Setting -> property.
    auto show = [this, object, prop, keyPath, transformer, relay] {
        QVariant v = valueForKeyPath(keyPath);
        if (transformer)
            v = transformer->transformedValue(v);
        // A stored value the transformer does not know leaves the control as it is. With
        // DefaultAlarmTransformer, 600 selects index 2, but 1200 has no row and changes nothing.
        if (!v.isValid())
            return;
        // Writing the property may emit its notify signal. Without the flag, merely showing an
        // initial value would store it as if it had been chosen.
        relay->updating = true;
        prop.write(object, v);
        relay->updating = false;
    };
    // Property -> setting.
    relay->setOnChange([this, object, prop, keyPath, transformer] {
        // Picking index 2 with DefaultAlarmTransformer reads 2, reverses it to 600 and writes
        // that. The write is then announced, and show() sets index 2 again with the flag raised.
        QVariant v = prop.read(object);
        if (transformer) {
            if (!transformer->allowsReverseTransformation())
                return;
            v = transformer->reverseTransformedValue(v);
            // Stopping here matters, because writing an invalid value would remove the setting.
            if (!v.isValid())
                return;
        }
        setValueForKeyPath(v, keyPath);
    });
    // The notify signal is known only at run time as a QMetaMethod, so the slot must be looked up
    // in the same form. The slot takes no arguments, so it fits a signal with any parameters.
    const QMetaMethod changed = relay->metaObject()->method(relay->metaObject()->indexOfSlot("changed()"));
    QObject::connect(object, prop.notifySignal(), relay, changed);
    // The token is not kept: with the relay as context, the observer is discarded once the relay
    // is gone. The context also makes show() run on the relay's thread.
    KMDefaultKeys::sharedGroupDefaults()->addObserver(key, relay, [show](const QString &, const QVariant &, const QVariant &) {
        show();
    });
    // Observers hear only later changes, so the current value is shown once here.
    show();
    return true;
}
