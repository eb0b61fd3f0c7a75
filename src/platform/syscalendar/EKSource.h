// A source: one configured folder tree.
#pragma once

#include <QString>
#include <memory>

namespace km::syscal {

enum EKSourceType : int {
    EKSourceTypeLocal = 0,
    EKSourceTypeExchange = 1,
    EKSourceTypeCalDAV = 2,
    EKSourceTypeMobileMe = 3,
    EKSourceTypeSubscribed = 4,
    EKSourceTypeBirthdays = 5,
};

class EKSource {
public:
    EKSource(QString identifier, int type, QString title, QString rootPath)
        : m_identifier(std::move(identifier)), m_type(type), m_title(std::move(title)), m_root(std::move(rootPath)) {}

    const QString &sourceIdentifier() const { return m_identifier; }
    int sourceType() const { return m_type; }
    const QString &title() const { return m_title; }
    // The canonical folder of the tree; empty for the empty source of a store without folders.
    const QString &rootPath() const { return m_root; }

private:
    QString m_identifier;
    int m_type;
    QString m_title;
    QString m_root;
};

using EKSourcePtr = std::shared_ptr<EKSource>;

} // namespace km::syscal
