// Starting programs: the DOS exec service (int 21h AH=4Bh, AH=4Dh), the C
// run-time's spawn that looks a program up along PATH, and the machine's
// environment that PATH comes from.
//
// The one program the machine can run is the command interpreter: a program
// file named COMMAND.COM, in any directory that exists, runs the host's
// command interpreter (a host service) and waits for it. Other program files
// cannot be run on this machine (DOS error 0Bh, invalid format).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pc {

// DOS error codes the exec service reports (AX with carry set).
inline constexpr int dos_error_file_not_found = 2;
inline constexpr int dos_error_path_not_found = 3;
inline constexpr int dos_error_no_memory = 8;
inline constexpr int dos_error_bad_format = 0x0B;

// int 21h AX=4B00h: load and execute `program` with the command tail
// `tail`, and wait for it. 0 on success, otherwise the DOS error code.
int dos_exec(std::string_view program, std::string_view tail);
// int 21h AH=4Dh: the return code of the program that ended last.
int dos_exec_return_code();

// The machine's environment (set by boot from MachineConfig::environment).
std::optional<std::string> crt_getenv(std::string_view name);

// The run-time library's spawn with P_WAIT and a search: a name without a
// drive or directory is looked for in the current directory, then in each
// directory of PATH in turn. The program's return code, or -1 when it could
// not be run.
int crt_spawnlp(std::string_view program, std::string_view tail);

}  // namespace pc
