// A link to the main application that keeps what would have been sent.
#pragma once

#include "store/IRemoteLink.h"

#include <QList>
#include <QStringList>
#include <mutex>

namespace km::test {

class RecordingRemoteLink : public km::store::IRemoteLink {
public:
    void sendChangeDictionary(const QVariantMap &changes) override;
    void sendDatabaseRefreshed() override;
    void sendDatabaseWillClose() override;
    QList<QVariantMap> changeDictionaries() const;
    QStringList messages() const;

private:
    mutable std::mutex m_mutex;
    QList<QVariantMap> m_changes;
    QStringList m_messages;
};

} // namespace km::test
