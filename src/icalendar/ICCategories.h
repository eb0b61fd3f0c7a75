// The CATEGORIES property: a list of texts, LANGUAGE and X- parameters.
#pragma once

#include "icalendar/ICProperty.h"
#include "icalendar/ICXParameter.h"

#include <QStringList>

// categoriesWithProperty fills the object from libical; newIcalproperty and writeText are the two
// ways out and work from the same three fields.
class ICCategories : public ICProperty {
public:
    ICCategories() = default;
    explicit ICCategories(const QStringList &categories) : m_categories(categories) {}

    static std::shared_ptr<ICCategories> categoriesWithProperty(icalproperty *p);

    // Hands out the list itself, so edits through it change the property.
    QStringList &categories() { return m_categories; }
    const QStringList &categories() const { return m_categories; }
    void setCategories(const QStringList &c) { m_categories = c; }
    void addCategory(const QString &c) { m_categories.append(c); }
    const QString &language() const { return m_language; }
    void setLanguage(const QString &l) { m_language = l; }
    ICXParameterList &xParameters() { return m_xParameters; }
    const ICXParameterList &xParameters() const { return m_xParameters; }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    // Blanks are trimmed only in categoriesWithProperty; setCategories, addCategory and the
    // constructor keep the texts as given.
    QStringList m_categories;
    QString m_language;
    ICXParameterList m_xParameters;
};

using ICCategoriesPtr = std::shared_ptr<ICCategories>;
