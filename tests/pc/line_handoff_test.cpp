// The int 14h extension through which a program hands the machine a line
// that was left open for it, on the BIOS serial service and the FOSSIL.
#include <gtest/gtest.h>

#include <vector>

#include "pc/host/boot.h"
#include "pc/line_handoff.h"
#include "pc/machine.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_machine.h"

namespace {

struct Request {
    uint8_t comm_type;
    uint16_t handle;
    uint16_t port;
    bool operator==(const Request&) const = default;
};

class LineHandoffTest : public test::MachineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        pc::MachineConfig config;
        pc::host_services().com = {&com1, nullptr, nullptr, nullptr};
        pc::host_services().fossil = GetParam() ? &line : nullptr;
        pc::boot(config, pc::host_services());
    }
    void TearDown() override {
        pc::host_services().line_handoff = nullptr;
        MachineTest::TearDown();
    }
    void fake_host(pc::LineHandoffStatus answer) {
        pc::host_services().line_handoff = [this, answer](uint8_t type, uint16_t handle, uint16_t port) {
            requests.push_back({type, handle, port});
            return answer;
        };
    }
    static pc::Regs call(uint8_t al, uint16_t bx, uint16_t dx) {
        pc::Regs r;
        r.ah() = pc::line_handoff_function;
        r.al() = al;
        r.bx = bx;
        r.cx = 0x1234;
        r.dx = dx;
        pc::intr(0x14, r);
        return r;
    }
    test::ScriptedLine com1, line;
    std::vector<Request> requests;
};

TEST_P(LineHandoffTest, RequestsReachTheHostAndItsAnswerComesBackInAx) {
    using S = pc::LineHandoffStatus;
    const struct {
        const char* what;
        uint8_t al;
        uint16_t bx, dx;
        S host_answer;
        bool reaches_host;
        S ax;
    } cases[] = {
        {"telnet socket on COM1", 2, 5, 0, S::ok, true, S::ok},
        {"serial descriptor on COM4", 1, 0xFFFF, 3, S::ok, true, S::ok},
        {"not an open descriptor", 2, 77, 0, S::not_open, true, S::not_open},
        {"the command line bound the port", 2, 5, 0, S::already_bound, true, S::already_bound},
        {"comm type 0 is no line", 0, 5, 0, S::ok, false, S::bad_request},
        {"comm type 3 is unknown", 3, 5, 0, S::ok, false, S::bad_request},
        {"no COM5", 2, 5, 4, S::ok, false, S::bad_request},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        requests.clear();
        fake_host(c.host_answer);
        const pc::Regs r = call(c.al, c.bx, c.dx);
        EXPECT_EQ(r.ax, static_cast<uint16_t>(c.ax));
        EXPECT_EQ(r.bx, c.bx);
        EXPECT_EQ(r.cx, 0x1234);
        EXPECT_EQ(r.dx, c.dx);
        if (c.reaches_host) {
            EXPECT_EQ(requests, (std::vector<Request>{{c.al, c.bx, c.dx}}));
        } else {
            EXPECT_TRUE(requests.empty());
        }
    }
}

TEST_P(LineHandoffTest, WithoutAHostThatBindsLinesTheRequestIsNotServed) {
    const pc::Regs r = call(2, 5, 0);
    EXPECT_EQ(r.ax, static_cast<uint16_t>(pc::LineHandoffStatus::not_served));
    EXPECT_EQ(line.open_calls + com1.open_calls, 0) << "no line was opened for it";
}

TEST_P(LineHandoffTest, TheSerialServiceGoesOnAsBefore) {
    fake_host(pc::LineHandoffStatus::ok);
    call(2, 5, 0);
    // Status of port 0: a FOSSIL or BIOS status word, not a hand-over answer.
    pc::Regs r;
    r.ah() = 0x03;
    r.dx = 0;
    pc::intr(0x14, r);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(r.ah() & 0x20, 0x20) << "the port's status: ready to send";
    if (GetParam()) {
        r = pc::Regs{};
        r.ah() = 0x04;
        pc::intr(0x14, r);
        EXPECT_EQ(r.ax, 0x1954) << "the FOSSIL still initialises";
    }
}

INSTANTIATE_TEST_SUITE_P(BiosAndFossil, LineHandoffTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Fossil" : "Bios"; });

}  // namespace
