// The interface slots the program's start-up left without an implementation, named in one log line.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace km::app {

struct ServiceSlotState {
    QString name;
    bool registered = false;
};

// The slots of the layers up to the application's: the store's, the data model's, the snapshots'
// and the application services'.
QList<ServiceSlotState> lowerServiceSlots();
// The names of the unregistered slots among them, in order.
QStringList unregisteredServiceSlots(const QList<ServiceSlotState> &slotStates);
// Logs "Interface slots left unregistered (N): A, B, ..." (or "none") for the lower slots and the
// given slots of the higher layers; answers the names.
QStringList logUnregisteredServiceSlots(const QList<ServiceSlotState> &higher);

} // namespace km::app
