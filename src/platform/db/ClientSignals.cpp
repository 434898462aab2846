#include "ClientSignals.h"

#include <ibase.h>

#include <atomic>

namespace db {

namespace {

// The client asks before it shuts down: a non-zero answer refuses.
int refuseOnSignal(const int reason, const int, void *)
{
    return reason == fb_shutrsn_signal ? 1 : 0;
}

} // namespace

void keepConnectionsOnSignals()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return;
    ISC_STATUS_ARRAY status = {};
    fb_shutdown_callback(status, refuseOnSignal, fb_shut_confirmation, nullptr);
}

} // namespace db
