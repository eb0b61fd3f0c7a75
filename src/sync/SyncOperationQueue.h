// The one queue every sync operation of the program runs on: "syncOperationQueue", one operation
// at a time, so no refresh or sync ever runs beside another.
#pragma once

#include "platform/base/OperationQueue.h"

namespace km::sync {

km::OperationQueue &syncOperationQueue();

} // namespace km::sync
