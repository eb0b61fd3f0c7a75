// The heading node of one section when a group's child list has several sections.
#pragma once

#include "filters/KMGroupNode.h"

#include <optional>

class KMGroupHeader : public KMGroupNode {
public:
    QString name() const override { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // Set children, even an empty list, make the header a branch.
    bool hasChildren() const override { return m_children.has_value(); }
    KMGroupNodeList children() override { return m_children.value_or(KMGroupNodeList()); }
    void setChildren(const KMGroupNodeList &children) override { m_children = children; }

    // Same class and same name.
    bool isEqual(const KMGroupNode *other) const;
    size_t hash() const;

private:
    QString m_name;
    std::optional<KMGroupNodeList> m_children;
};
