// ThreadSanitizer builds only (TESSEL_TSAN): the layer's part in the runtime's
// view of its timers (tsan_support.cc).
#pragma once

#include <time.h>

namespace host {

// Called as a timer is armed: what the arming thread did happens before the
// timer's function runs.
void TsanTimerArming(timer_t timer);

}  // namespace host
