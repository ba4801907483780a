#include "pc/exec.h"

#include <cctype>
#include <string>
#include <vector>

#include "pc/devices.h"
#include "pc/dos_state.h"
#include "pc/host/services.h"
#include "pc/machine.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

struct ExecState {
    std::vector<std::string> environment;
    FarPtr previous_int21{};
    uint8_t return_code = 0;
};

ExecState& exec_state() {
    static ExecState state;
    return state;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The directory part of a DOS program name, up to and including its last
// separator ("" when the name has none).
std::string_view directory_of(std::string_view name) {
    std::size_t end = name.size();
    while (end > 0 && !is_separator(name[end - 1])) --end;
    return name.substr(0, end);
}

FileKind kind_of(std::string_view dos_name) {
    const std::string host = files().map(dos_name, false);
    return host.empty() ? FileKind::missing : files().kind(host);
}

std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// Runs the command interpreter for a command tail: "/C command" carries out
// one command; any other tail starts an interactive session.
int run_interpreter(CommandHost& host, std::string_view tail) {
    tail = skip_blanks(tail);
    if (tail.size() >= 2 && tail[0] == '/' && (tail[1] == 'C' || tail[1] == 'c')) {
        const std::string_view command = skip_blanks(tail.substr(2));
        if (command.empty()) return 0;  // nothing to carry out
        return host.run(command);
    }
    return host.run({});
}

// AX=4B00h. Program name at DS:DX, command tail at ES:BX.
void exec_program(Regs& r) {
    auto fail = [&r](int error) {
        r.ax = static_cast<uint16_t>(error);
        r.set_carry(true);
    };
    r.set_carry(false);
    if (r.al() != 0x00) return fail(1);  // only load-and-execute is offered
    if (r.buffer == nullptr || r.buffer[0] == '\0') return fail(dos_error_file_not_found);
    const std::string_view name = r.buffer;
    const std::string_view dir = directory_of(name);
    if (!dir.empty() && kind_of(dir) != FileKind::directory) return fail(dos_error_path_not_found);
    if (upper(name.substr(dir.size())) != "COMMAND.COM") {
        return fail(kind_of(name) == FileKind::file ? dos_error_bad_format : dos_error_file_not_found);
    }
    ExecState& s = exec_state();
    CommandHost* interpreter = host_services().commands;
    if (interpreter == nullptr || !interpreter->available()) return fail(dos_error_file_not_found);
    // The terminal is handed over: what the program drew and sent must be
    // out first.
    machine_flush();
    const int status = run_interpreter(*interpreter, r.es_buffer != nullptr ? r.es_buffer : "");
    note_activity();
    if (status < 0) return fail(dos_error_no_memory);
    s.return_code = static_cast<uint8_t>(status);
    r.ax = 0;
}

void exec_int21(Regs& r) {
    ExecState& s = exec_state();
    switch (r.ah()) {
    case 0x4B:
        exec_program(r);
        return;
    case 0x4D:  // return code and how the program ended (0: normally); read once
        r.ax = s.return_code;
        s.return_code = 0;
        r.set_carry(false);
        return;
    default:
        call_far(s.previous_int21, r);
        return;
    }
}

}  // namespace

void install_exec_service(const std::vector<std::string>& environment) {
    ExecState& s = exec_state();
    s.environment = environment;
    s.return_code = 0;
    s.previous_int21 = read_vector(0x21);
    install_service(0x21, exec_int21);
}

int dos_exec(std::string_view program, std::string_view tail) {
    std::string name(program);
    const std::string command_tail(tail);
    Regs r;
    r.ax = 0x4B00;
    r.buffer = name.data();
    r.es_buffer = command_tail.c_str();
    intr(0x21, r);
    return r.carry() ? r.ax : 0;
}

int dos_exec_return_code() {
    Regs r;
    r.ah() = 0x4D;
    intr(0x21, r);
    return r.al();
}

std::optional<std::string> crt_getenv(std::string_view name) {
    const std::string wanted = upper(name);
    for (const std::string& entry : exec_state().environment) {
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos && upper(std::string_view(entry).substr(0, eq)) == wanted) {
            return entry.substr(eq + 1);
        }
    }
    return std::nullopt;
}

int crt_spawnlp(std::string_view program, std::string_view tail) {
    auto not_found = [](int error) { return error == dos_error_file_not_found || error == dos_error_path_not_found; };
    int error = dos_exec(program, tail);
    if (error == 0) return dos_exec_return_code();
    const bool has_directory = !directory_of(program).empty();
    if (has_directory || !not_found(error)) return -1;
    const std::optional<std::string> path = crt_getenv("PATH");
    if (!path) return -1;
    std::string_view rest = *path;
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view entry = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
        if (entry.empty()) continue;
        std::string candidate(entry);
        if (!is_separator(candidate.back())) candidate += '\\';
        candidate += program;
        error = dos_exec(candidate, tail);
        if (error == 0) return dos_exec_return_code();
        if (!not_found(error)) return -1;
    }
    return -1;
}

}  // namespace pc
