// The one place the parsed machine options become a machine: its
// configuration (adapter, multitasking host, UART model, IRQs, drive) and
// the record of host services it is booted with (clock, wait, console,
// files, screen and keyboard, command interpreter, lines, end of process).
#pragma once

#include <string>

#include "host/options.h"
#include "host/sysop_terminal.h"
#include "pc/host/boot.h"
#include "pc/host/services.h"

namespace host {

struct MachineSetup {
    pc::MachineConfig config;
    pc::HostServices services;
    SysopConsole sysop;  // the console that was opened
};

// Builds the host objects the options ask for (they live until the process
// ends; a second call replaces them) and fills `setup`. False with `error`
// when the sysop's console cannot be used.
bool setup_machine(const Options& options, MachineSetup& setup, std::string& error);

}  // namespace host
