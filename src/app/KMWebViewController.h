// Web pages the helper shows open in the user's browser; there is no embedded page view, so
// outside pages and their scripts stay out of this process.
#pragma once

#include "foundation/TornelHttpFetcher.h"

class KMWebViewController {
public:
    // Opens the request's address in the browser when it is an accepted web address
    // (WebAddressPolicy); false when it was refused or no browser took it.
    static bool showWebViewWindowWithRequest(const km::URLRequest &request);
};
