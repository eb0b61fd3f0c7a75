// Snapshot of an item template. It writes none of its own fields back.
#pragma once

#include "intermediary/BXIntermediaryObject.h"
#include "intermediary/BXRecurrenceRule.h"
#include "model/TemplateProperties.h"

#include <QStringList>

class BXTemplate : public BXIntermediaryObject {
    BX_SNAPSHOT_CLASS(BXTemplate)
public:
    QString CoreDataClass() const override { return QStringLiteral("KMTemplate"); }
    const BXPropertyTable &properties() const override;

    QString title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    QString stack() const { return m_stack; }
    void setStack(const QString &s) { m_stack = s; }
    QStringList keywords() const { return m_keywords; }
    void setKeywords(const QStringList &k) { m_keywords = k; }
    std::shared_ptr<TemplateProperties> templateProperties() const { return m_properties; }
    void setTemplateProperties(const std::shared_ptr<TemplateProperties> &p) { m_properties = p; }
    // 0 event template, 1 task template, 2 both.
    qint64 type() const { return m_type; }
    void setType(qint64 t) { m_type = t; }
    bool showInMenu() const { return m_showInMenu; }
    void setShowInMenu(bool on) { m_showInMenu = on; }

    // The properties' title when set and not empty, else the template's.
    QString displayTitle() const;
    // A detached rule snapshot made from the RRULE text of the properties; null without a rule.
    // Reading it leaves every store as it was.
    std::shared_ptr<BXRecurrenceRule> recurrenceRule() const;

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;

private:
    QString m_title;
    QString m_stack;
    QStringList m_keywords;
    std::shared_ptr<TemplateProperties> m_properties;
    qint64 m_type = 2;
    bool m_showInMenu = false;
};
