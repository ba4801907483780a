#include <gtest/gtest.h>

#include <string>

#include "pc/bios_time.h"
#include "pc/dos.h"
#include "tests/serial/serial_fixture.h"

namespace {

const std::string probe = "\x1b[!\b \b\b \b\b \b";

class Rip : public test::SerialTest {
protected:
    // The caller's terminal answers once the probe has gone out.
    void answer_after_probe(test::ScriptedLine& line, std::string answer) {
        line.on_read = [&line, answer] {
            if (line.sent.find(probe) != std::string::npos && !std::exchange(answered_, true)) line.type(answer);
        };
    }
    double seconds_since(const pc::DateTime& t) {
        const pc::DateTime now = clock.now();
        return (pc::seconds_of_day(now) * 100 + now.hundredths - pc::seconds_of_day(t) * 100 - t.hundredths) / 100.0;
    }
    static inline bool answered_ = false;
    void SetUp() override {
        SerialTest::SetUp();
        answered_ = false;
    }
};

TEST_F(Rip, LocalModeSendsNothing) {
    start(0, 0);
    EXPECT_EQ(detect_rip(), 0);
    for (const auto& line : com) EXPECT_EQ(line.sent, "");
}

TEST_F(Rip, NoAnswerWaitsLongerAtSlowRates) {
    const struct {
        int32_t baud;
        double wait;
    } cases[] = {{1200, 6}, {300, 6}, {2400, 3}, {38400, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        restart(false);
        start(1, c.baud);
        const pc::DateTime before = clock.now();
        EXPECT_EQ(detect_rip(), 0);
        EXPECT_EQ(com[0].sent, probe);
        EXPECT_GE(seconds_since(before), c.wait);
        EXPECT_LT(seconds_since(before), c.wait + 0.5);
    }
}

TEST_F(Rip, AnswerBeginningWithRIsDrained) {
    start(1, 2400);
    com[0].type("typed ahead");
    next();
    answer_after_probe(com[0], "RIPSCRIP015400");
    const pc::DateTime before = clock.now();
    EXPECT_EQ(detect_rip(), 1);
    EXPECT_EQ(com_char_waiting(), 0) << "the whole answer was consumed";
    EXPECT_EQ(com[0].incoming.size(), 0u);
    EXPECT_GE(seconds_since(before), 1.0) << "up to a second of silence";
    EXPECT_LT(seconds_since(before), 1.5);
}

TEST_F(Rip, OtherAnswersStayInTheRing) {
    start(1, 1200);
    answer_after_probe(com[0], "\x1b[?1;0c");
    EXPECT_EQ(detect_rip(), 0);
    std::string rest;
    while (com_char_waiting()) rest += static_cast<char>(com_getc());
    EXPECT_EQ(rest, "[?1;0c");
}

TEST_F(Rip, BytesTypedBeforeTheProbeAreNotTheAnswer) {
    start(1, 2400);
    com[0].type("R");
    next();
    ASSERT_EQ(com_char_waiting(), 1);
    EXPECT_EQ(detect_rip(), 0);
    EXPECT_EQ(com[0].sent, probe);
}

TEST_F(Rip, WorksOverTheFossilToo) {
    restart(true);
    start(2, 9600);
    fossil.type("xx");
    answer_after_probe(fossil, "RIP");
    EXPECT_EQ(detect_rip(), 1);
    EXPECT_EQ(fossil.sent, probe);
    EXPECT_EQ(com_char_waiting(), 0);
}

TEST_F(Rip, CarrierLostWhileWaitingEndsTheProgram) {
    start(1, 2400);
    com[0].on_read = [this] {
        if (com[0].sent.size() >= probe.size()) com[0].hang_up();
    };
    const test::ChildResult result = test::run_in_child([] { detect_rip(); });
    EXPECT_EQ(result.exit_code, 0);
}

TEST_F(Rip, WaitCharCountsAcrossMidnight) {
    clock.set({2026, 12, 22, 23, 59, 58, 0});
    start(1, 2400);
    const pc::DateTime before = clock.now();
    EXPECT_EQ(com_wait_char(4), -1);
    EXPECT_GE(seconds_since(before) + 86400, 4.0);
    EXPECT_LT(seconds_since(before) + 86400, 4.5);
}

}  // namespace
