#include <gtest/gtest.h>

#include <set>

#include "pc/crt.h"
#include "tests/support/test_machine.h"

namespace {

class Crt : public test::MachineTest {};

TEST_F(Crt, RandStaysInRangeAndRepeatsForASeed) {
    pc::crt_srand(12345);
    std::vector<int> first;
    std::set<int> distinct;
    for (int i = 0; i < 1000; ++i) {
        const int v = pc::crt_rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, pc::crt_rand_max);
        first.push_back(v);
        distinct.insert(v % 14);
    }
    EXPECT_EQ(distinct.size(), 14u) << "every colour 1-14 can come up";
    pc::crt_srand(12345);
    for (int v : first) ASSERT_EQ(pc::crt_rand(), v);
}

TEST_F(Crt, TimeCountsFromTheDosClock) {
    clock.set({1970, 1, 2, 0, 0, 1, 0});
    EXPECT_EQ(pc::crt_time(), 86401);
    clock.set({2026, 12, 22, 12, 0, 0, 0});
    const int64_t noon = pc::crt_time();
    clock.advance_ms(61'000);
    EXPECT_EQ(pc::crt_time() - noon, 61);
}

}  // namespace
