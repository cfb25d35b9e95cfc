// The wait loop both TCP transports share: one wait of the platform (poll or select) at a time,
// in slices of at most kWaitSliceMs, asking the KeepWaiting check between them.
#pragma once

#include <algorithm>
#include <chrono>

#include "platform/net/SocketErrors.h"
#include "platform/net/Transport.h"

namespace platform::net {

// Waits up to `timeout_ms` (negative: no limit, 0: one poll) by calling `wait_once(slice_ms)`,
// which returns 0 when ready, 10060 when its slice ran out, or another error. Without a check
// the whole wait is one call. Returns 0, 10060 when the time is up, 10004 when the check said
// stop (asked after each slice that ran out), or the error of `wait_once`.
template <typename WaitOnce>
int SlicedWait(int timeout_ms, const KeepWaiting& keep_waiting, WaitOnce wait_once) {
  if (!keep_waiting) return wait_once(timeout_ms);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    int slice = kWaitSliceMs;
    if (timeout_ms >= 0) {
      // Rounded up: a slice never ends just short of the deadline and leaves a busy remainder.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      slice = static_cast<int>(std::clamp<decltype(left)>(left, 0, kWaitSliceMs));
    }
    const int result = wait_once(slice);
    if (result != kWsaeTimedOut) return result;
    if (timeout_ms >= 0 && Clock::now() >= deadline) return kWsaeTimedOut;
    if (!keep_waiting()) return kWsaeIntr;
  }
}

}  // namespace platform::net
