// The bindings controller that preference panes bind their controls to, with key paths
// "values.<setting key>". Writes go through the shared settings controller (suite, observers,
// refresh, notification); a bound control follows later changes of its setting.
//
//   KMUserDefaultsController::sharedUserDefaultsController()->bind(
//       alarmPopUp, "currentIndex", "values.KMDefaultAlarm", "DefaultAlarmTransformer");
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

class KMUserDefaultsController : public QObject {
    Q_OBJECT
public:
    static KMUserDefaultsController *sharedUserDefaultsController();

    // The defaults computed when the controller was made.
    QVariantMap initialValues() const { return m_initialValues; }
    // "values.<key>": the stored value, else the initial value; anything else gives nothing.
    QVariant valueForKeyPath(const QString &keyPath) const;
    // Writes the setting (false for a key path that is not "values.<key>" or a refused value).
    bool setValueForKeyPath(const QVariant &value, const QString &keyPath);

    // Binds a property of object (it must have a notify signal) to the setting of keyPath, through
    // the named value transformer (stored value -> property value; back when it allows reverse).
    // The binding ends when object is destroyed. False when the property or transformer is unknown.
    bool bind(QObject *object, const char *property, const QString &keyPath, const QString &transformerName = QString());

private:
    KMUserDefaultsController();
    QVariantMap m_initialValues;
};

namespace km::settings {
// Relays a bound property's notify signal (internal to the bindings controller).
class BindingRelay : public QObject {
    Q_OBJECT
public:
    explicit BindingRelay(QObject *target) : QObject(target) {}
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    bool updating = false;
public Q_SLOTS:
    void changed()
    {
        if (!updating && m_onChange)
            m_onChange();
    }

private:
    std::function<void()> m_onChange;
};
} // namespace km::settings
