// A network monitor whose status the test sets; every set emits statusChanged (on the calling
// thread), changed or not, as the test drives it. Reachability::shared() lets go of it when it is
// destroyed. Header only.
//
//   km::test::FakeReachability network;
//   km::sysevents::Reachability::setShared(&network);
//   network.setStatus(km::sysevents::Reachability::Status::Online);
#pragma once

#include "platform/systemevents/Reachability.h"

namespace km::test {

class FakeReachability : public km::sysevents::Reachability {
    Q_OBJECT
public:
    explicit FakeReachability(Status status = Status::Online, QObject *parent = nullptr)
        : Reachability(parent), m_status(status) {}

    Status status() const override { return m_status; }
    void setStatus(Status status)
    {
        m_status = status;
        Q_EMIT statusChanged(status);
    }

private:
    Status m_status;
};

} // namespace km::test
