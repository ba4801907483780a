#include "host/run.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host/machine_setup.h"
#include "host/options.h"
#include "host/sysop_terminal.h"
#include "pc/dos.h"
#include "pc/host/boot.h"

namespace host {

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

    // The machine keeps using this record up to the process's end, static
    // destructors included: it is never destroyed.
    static MachineSetup* const setup = new MachineSetup;
    std::string error;
    if (!setup_machine(parsed.options, *setup, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    pc::boot(setup->config, setup->services);
    start_sysop_console();

    std::vector<char*> args;
    args.push_back(argv[0]);
    for (int i = parsed.first_program_arg; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    const int code = entry(static_cast<int>(args.size() - 1), args.data());
    pc::dos_exit(code);
}

}  // namespace host
