// A backup that copies the database through the coordinator's consistent copy, or fails.
#pragma once

#include "store/IBackup.h"

#include <QString>
#include <atomic>

namespace fetch
{

class FakeBackup : public km::store::IBackup
{
public:
    explicit FakeBackup(QString destination) : m_destination(std::move(destination)) {}
    km::Error archiveDatabase(bool deletingOriginal, bool automaticBackup, bool backupAllData) override;

    std::atomic<bool> fail{false};
    std::atomic<int> calls{0};

private:
    QString m_destination;
};

} // namespace fetch
