/*
 * Forwards to the shared rule; the km:: qualifier keeps the call from finding itself.
 */
#include "app/WebAddressPolicy.h"

#include "platform/web/WebAddressRule.h"

namespace km::app {

bool isAcceptedWebAddress(const QUrl &url) { return km::isAcceptedWebAddress(url); }

} // namespace km::app
