// Real time, for the bounded waits of tests that run real processes.
#pragma once

#include <cstdint>

namespace test {

// Milliseconds on the steady clock.
int64_t ms_now();

}  // namespace test
