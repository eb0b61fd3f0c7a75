// The desktop sync account entity: it keeps the base account's behaviour; no sync of this program serves it.
#pragma once

#include "model/KMSyncAccount.h"

class KMSyncAccountDesktop : public KMSyncAccount
{
};
