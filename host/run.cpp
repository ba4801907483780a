#include "host/run.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <utility>
#include <vector>

#include "host/command_interpreter.h"
#include "host/dos_files.h"
#include "host/event_loop.h"
#include "host/line.h"
#include "host/options.h"
#include "host/real_clock.h"
#include "host/sysop_terminal.h"
#include "pc/host/boot.h"
#include "pc/dos.h"

namespace host {
namespace {

[[noreturn]] void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

}  // namespace

int run_program(int argc, char** argv, const ProgramInfo& info, ProgramEntry entry) {
    const ParseResult parsed = parse_options(argc, argv);
    const char* program = argc > 0 ? argv[0] : "program";
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, parsed.error.c_str());
        return 1;
    }
    if (parsed.options.help) {
        std::fputs(options_help(info.name, info.arguments).c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::fputs(version_text(info.name).c_str(), stdout);
        return 0;
    }
    // A caller who hangs up must not kill the door by a write.
    std::signal(SIGPIPE, SIG_IGN);

    static RealClock real_clock;
    static DosFiles dos_files(parsed.options.drives);
    SysopConsole sysop;
    std::string console_error;
    if (!open_sysop_console(parsed.options, sysop, console_error)) {
        std::fprintf(stderr, "%s: %s\n", program, console_error.c_str());
        return 1;
    }
    // COMMAND.COM: the --shell program in the sysop's terminal; with no
    // terminal (--console=none) there is none to run.
    CommandTerminal shell_terminal;
    if (SysopTerminal* t = sysop.terminal) {
        shell_terminal = {t->input_fd(), t->output_fd(), [t] { t->release(); }, [t] { t->retake(); }};
    }
    static ShellCommandHost command_host(parsed.options.shell, std::move(shell_terminal));
    static pc::HostServices services;
    services.clock = &real_clock;
    services.wait = &event_loop();
    services.console = sysop.text;
    services.files = &dos_files;
    services.screen = sysop.terminal;
    services.keyboard = sysop.terminal;
    services.commands = &command_host;
    services.end = end_process;

    pc::MachineConfig config;
    config.start_drive = dos_files.start_drive();
    configure_lines(parsed.options, config, services);
    config.adapter = parsed.options.adapter == "cga"   ? pc::Adapter::cga
                     : parsed.options.adapter == "mda" ? pc::Adapter::mda
                                                       : pc::Adapter::vga;
    config.host = pc::host_identity_from_name(parsed.options.mt_host).value_or(pc::HostIdentity::windows);
    config.sysop_present = sysop.terminal != nullptr;
    pc::boot(config, services);
    start_sysop_console();

    std::vector<char*> args;
    args.push_back(argv[0]);
    for (int i = parsed.first_program_arg; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    const int code = entry(static_cast<int>(args.size() - 1), args.data());
    pc::dos_exit(code);
}

}  // namespace host
