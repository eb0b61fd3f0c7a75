// A node of a group tree: a group (KMGroup) or a section heading holding groups (KMGroupHeader).
#pragma once

#include <QList>
#include <QString>
#include <memory>

class KMGroupNode;
using KMGroupNodeList = QList<std::shared_ptr<KMGroupNode>>;

class KMGroupNode {
public:
    virtual ~KMGroupNode() = default;
    virtual QString name() const = 0;
    virtual bool hasChildren() const = 0;
    bool isLeaf() const { return !hasChildren(); }
    virtual KMGroupNodeList children() = 0;
    virtual void setChildren(const KMGroupNodeList &children) = 0;
};
