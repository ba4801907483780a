#include "host/machine_setup.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "host/command_interpreter.h"
#include "host/dos_files.h"
#include "host/event_loop.h"
#include "host/line.h"
#include "host/line_handover.h"
#include "host/real_clock.h"

namespace host {
namespace {

struct HostObjects {
    RealClock clock;
    // Never destroyed: a file the program left open in a static is closed
    // at exit, after the statics went.
    DosFiles* files = nullptr;
    std::unique_ptr<ShellCommandHost> commands;
    std::array<std::unique_ptr<pc::Line>, 4> com;
    std::unique_ptr<pc::Line> fossil;
    std::unique_ptr<pc::Line> handed_over;  // a DOOR32.SYS call's line
};

HostObjects& objects() {
    static HostObjects o;
    return o;
}

[[noreturn]] void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

}  // namespace

bool setup_machine(const Options& options, MachineSetup& setup, std::string& error) {
    HostObjects& o = objects();
    if (!open_sysop_console(options, setup.sysop, error)) return false;
    // COMMAND.COM: the --shell program in the sysop's terminal; with no
    // terminal (--console=none) there is none to run.
    CommandTerminal shell_terminal;
    if (SysopTerminal* t = setup.sysop.terminal) {
        shell_terminal = {t->input_fd(), t->output_fd(), [t] { t->release(); }, [t] { t->retake(); }};
    }
    o.commands = std::make_unique<ShellCommandHost>(options.shell, std::move(shell_terminal));
    delete o.files;
    o.files = new DosFiles(options.drives);

    pc::HostServices& s = setup.services;
    s = pc::HostServices{};
    s.clock = &o.clock;
    s.wait = &event_loop();
    s.console = setup.sysop.text;
    s.files = o.files;
    s.screen = setup.sysop.terminal;
    s.keyboard = setup.sysop.terminal;
    s.commands = o.commands.get();
    for (std::size_t i = 0; i < o.com.size(); ++i) {
        o.com[i] = make_line("COM" + std::to_string(i + 1), options.com[i]);
        s.com[i] = o.com[i].get();
    }
    o.fossil = options.fossil ? make_line("FOSSIL", *options.fossil) : nullptr;
    s.fossil = o.fossil.get();
    s.line_handoff = make_line_handover(options, o.handed_over);
    s.end = end_process;

    pc::MachineConfig& c = setup.config;
    c = pc::MachineConfig{};
    c.start_drive = o.files->start_drive();
    c.adapter = options.adapter;
    c.host = options.mt_host;
    c.uart = options.uart;
    c.com_irqs = options.com_irq;
    c.sysop_present = setup.sysop.terminal != nullptr;
    return true;
}

}  // namespace host
