// Snapshot of a tag.
#pragma once

#include "intermediary/BXIntermediaryObject.h"
#include "settings/Color.h"

class BXTag : public BXIntermediaryObject {
    BX_SNAPSHOT_CLASS(BXTag)
public:
    static std::shared_ptr<BXTag> initWithKMTag(ManagedObject *tag) { return initWithManagedObject<BXTag>(tag); }
    // A fresh tag: empty title, a random opaque colour.
    static std::shared_ptr<BXTag> makeNew();
    static std::shared_ptr<BXTag> initWithTitle(const QString &title);

    QString CoreDataClass() const override { return QStringLiteral("KMTag"); }
    const BXPropertyTable &properties() const override;

    QString title() const;
    void setTitle(const QString &v);
    QString icon() const;
    void setIcon(const QString &v);
    km::Color color() const;
    void setColor(const km::Color &c);
    bool readOnly() const { return false; }
    // The title, or the icon, one space and the title.
    QString titleWithIcon() const;
    // The built-in "No Tag" reads in the user's language.
    QString localizedTitle() const;

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

    // "%@ %@" of icon and title, or the bare title for an empty icon.
    static QString titleWithIcon(const QString &title, const QString &icon);

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    mutable std::mutex m_mutex; // the fields are atomic properties
    QString m_title;
    QString m_icon;
    std::optional<km::Color> m_color;
};
