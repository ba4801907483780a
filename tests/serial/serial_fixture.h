// A machine with scripted caller lines on COM1-COM4 (and on the FOSSIL
// driver when it is loaded) and a fresh serial driver and call record.
#pragma once

#include <array>

#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/serial/serial.h"
#include "pc/host/boot.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_machine.h"

namespace test {

class SerialTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Below one tick, so that a loop counting tick changes sees each one.
        clock.set_idle_step(50);
        restart(false);
    }
    // A fresh machine, fresh lines, a fresh driver and call record.
    void restart(bool fossil_loaded) {
        for (auto& line : com) line = ScriptedLine{};
        fossil = ScriptedLine{};
        call_reset();
        com_reset();
        boot_machine(fossil_loaded);
    }
    void TearDown() override {
        com_reset();
        call_reset();
        MachineTest::TearDown();
    }
    void boot_machine(bool fossil_loaded, std::array<int, 4> irqs = pc::com_usual_irq) {
        pc::MachineConfig config;
        pc::host_services().com = {&com[0], &com[1], &com[2], &com[3]};
        config.com_irqs = irqs;
        pc::host_services().fossil = fossil_loaded ? &fossil : nullptr;
        pc::boot(config, pc::host_services());
    }
    // The start-up's calls, as the door makes them.
    void start(int16_t port, int32_t baud, int16_t irq = 0) {
        call_context.port = port;
        call_context.baud = baud;
        call_context.irq = irq;
        com_detect_fossil();
        com_open(port);
        com_set_port(baud, 8, 0, 1);
    }
    // The entry point of the program's next instruction.
    static void next() { pc::inp(0x300); }

    std::array<ScriptedLine, 4> com;
    ScriptedLine fossil;
};

}  // namespace test
