// Header-only: operations that belong to one fetch share its identifier; the store finds and
// cancels the queued operations of a fetch through it.
#pragma once

#include <QString>

class FetchOperationProtocol
{
public:
    virtual ~FetchOperationProtocol() = default;
    virtual QString fetchID() const = 0;
    virtual void setFetchID(const QString &fetchID) = 0;
};
