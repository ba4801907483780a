#include "fuzz/fuzz_machine.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/call/text_helpers.h"
#include "door/console/console.h"
#include "door/multitask/multitask.h"
#include "door/serial/serial.h"
#include "door/terminal/chat.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"
#include "pc/host/boot.h"
#include "pc/host/manual_clock.h"
#include "pc/host/services.h"
#include "pc/machine.h"
#include "tests/support/memory_files.h"

namespace fuzz {
namespace {

// Thrown by the exit route: unwinds the program back to run_once, running
// the destructors on the way as a process exit would have made moot.
struct ProgramEnd {
    int code;
};

[[noreturn]] void end_program(int code) { throw ProgramEnd{code}; }

// The manual clock, moved on a little at every reading as well as at every
// idle call: a loop that only watches the time still sees it pass, as it
// would on a real clock, instead of spinning for ever.
class RunClock final : public pc::Clock {
public:
    pc::DateTime now() override {
        base_.advance_ms(1);
        return base_.now();
    }
    void on_idle(int ms) override { base_.advance_ms(ms > 0 ? ms : 1); }
    bool is_real() const override { return false; }
    void pause(int ms) override { base_.advance_ms(ms); }
    void restart() { base_.set({2026, 12, 22, 12, 0, 0, 0}); }

private:
    pc::ManualClock base_;
};

// Types the run's keys one at a time as the BIOS buffer empties; a wait for
// a key when none is left ends the program.
class RunKeyboard final : public pc::KeyboardHost {
public:
    bool next_key(uint16_t& code, bool asked) override {
        if (!asked || pc::peekw(0x40, 0x1A) != pc::peekw(0x40, 0x1C)) return false;
        std::deque<uint16_t>& keys = run().keys;
        if (keys.empty()) pc::dos_exit(waited_for_key);
        code = keys.front();
        keys.pop_front();
        return true;
    }
};

// The run's DOS files, in memory: nothing touches the disk. Never
// destroyed: a file the door left open is closed at exit, after statics go.
test::MemoryFiles& files() {
    static test::MemoryFiles* const f = new test::MemoryFiles;
    return *f;
}

std::unique_ptr<Run> current;

}  // namespace

Run& run() { return *current; }

void write_file(const std::string& name, std::string_view bytes) { files().put(name, bytes); }

std::string read_file(const std::string& name) { return files().bytes_of(name); }

void remote_call() {
    set_text(call_context.user_name, "JOHN DOE");
    set_text(call_context.alias, "JOHN DOE");
    call_context.port = 1;
    call_context.baud = 2400;
    call_context.security = 10;
    mt_detect();
    con_init();
    com_detect_fossil();
    com_open(1);
    com_set_port(2400, 8, 0, 1);
    pc::dos_atexit(call_end);
    con_fill(1, 1, 25, 80, ' ', 0x07);
    con_cursor_move(1, 1);
    status_line_draw();
}

void run_once(void (*body)(std::string_view input), std::string_view input) {
    static RunClock clock;
    static test::NoWait no_wait;
    static RunKeyboard keyboard;
    files() = test::MemoryFiles{};
    // The last run's lines stay until the machine no longer names them.
    auto fresh = std::make_unique<Run>();

    // The door's own state as a fresh process has it, so that every run
    // depends on its input alone and a crash replays from its file.
    call_reset();
    com_reset();
    terminal_reset();
    door_config = DoorConfig{};
    color_scheme = ColorScheme{};
    board_posts = {};
    local_fg = 7;
    local_bg = 0;
    con_video_seg = 0xB800;
    con_snow_check = false;
    con_cursor_shape = {-1, -1};
    mt_host = 0;
    chat_entry = ChatEntry{};

    clock.restart();
    static pc::HostServices& services = *new pc::HostServices;  // read up to the process's end
    services = pc::HostServices{};
    services.clock = &clock;
    services.files = &files();
    services.wait = &no_wait;
    services.keyboard = &keyboard;
    services.end = end_program;
    for (int i = 0; i < 4; ++i) services.com[static_cast<std::size_t>(i)] = &fresh->com[i];
    services.console = &fresh->console;
    pc::boot(pc::MachineConfig{}, services);
    current = std::move(fresh);

    try {
        body(input);
        pc::dos_exit(0);
    } catch (const ProgramEnd&) {
        // However the program ended, the run is over.
    }
    services.keyboard = nullptr;
    services.console = nullptr;
}

void broken(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("broken invariant: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

}  // namespace fuzz
