#include "tests/support/real_time.h"

#include <chrono>

namespace test {

int64_t ms_now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace test
