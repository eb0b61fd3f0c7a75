// Snapshot of a task context.
#pragma once

#include "intermediary/BXIntermediaryObject.h"

// Holds a context's title and icon apart from its managed object, so they can be edited or
// archived and later applied back. The base class drives the work through the virtual methods
// overridden here.
class BXContext : public BXIntermediaryObject {
    BX_SNAPSHOT_CLASS(BXContext)
public:
    static std::shared_ptr<BXContext> initWithContext(ManagedObject *context)
    {
        return initWithManagedObject<BXContext>(context);
    }

    // Has to agree with the KMContext cast in the load and apply methods, which turn other objects
    // away.
    QString CoreDataClass() const override { return QStringLiteral("KMContext"); }
    const BXPropertyTable &properties() const override;

    QString title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    // Empty means no icon: the archive omits it and the store gets null.
    QString icon() const { return m_icon; }
    void setIcon(const QString &v) { m_icon = v; }

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    QString m_title;
    QString m_icon;
};
