#include "host/options.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "host/line_flags.h"

namespace host {
namespace {

struct OptionSpec {
    std::string_view name;  // without the leading "--"
    std::string_view value; // "" for a flag
    std::string_view help;
    // Takes the option's value; false with `error` filled when it is unusable.
    bool (*apply)(Options& options, std::string_view value, std::string& error);
};

bool apply_drive(Options& options, std::string_view value, std::string& error) {
    if (value.size() < 3 || value[1] != ':' || !std::isalpha(static_cast<unsigned char>(value[0]))) {
        error = "--drive needs X:PATH, for example --drive=C:/home/bbs";
        return false;
    }
    DriveMap map;
    map.drive = std::toupper(static_cast<unsigned char>(value[0])) - 'A';
    map.root = std::string(value.substr(2));
    for (auto& existing : options.drives) {
        if (existing.drive == map.drive) {
            existing.root = map.root;
            return true;
        }
    }
    options.drives.push_back(map);
    return true;
}

bool apply_console(Options& options, std::string_view value, std::string& error) {
    if (value.empty()) {
        error = "--console needs tty, none or the path of a terminal device";
        return false;
    }
    if (value == "tty") options.console = {ConsoleKind::tty, {}};
    else if (value == "none") options.console = {ConsoleKind::none, {}};
    else options.console = {ConsoleKind::device, std::string(value)};
    return true;
}

template <typename Value>
struct Named {
    std::string_view name;
    Value value;
};

// The value `name` stands for in `table`; false when it is none of them.
template <typename Value, std::size_t N>
bool look_up(const Named<Value> (&table)[N], std::string_view name, Value& value) {
    for (const auto& entry : table) {
        if (entry.name == name) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

constexpr Named<pc::Adapter> adapters[] = {
    {"vga", pc::Adapter::vga}, {"cga", pc::Adapter::cga}, {"mda", pc::Adapter::mda}};
constexpr Named<pc::UartModel> uart_models[] = {
    {"8250", pc::UartModel::i8250}, {"16450", pc::UartModel::i16450}, {"16550", pc::UartModel::i16550}};

bool apply_adapter(Options& options, std::string_view value, std::string& error) {
    if (!look_up(adapters, value, options.adapter)) {
        error = "--adapter must be vga, cga or mda";
        return false;
    }
    return true;
}

bool apply_host(Options& options, std::string_view value, std::string& error) {
    const std::optional<pc::HostIdentity> identity = pc::host_identity_from_name(value);
    if (!identity) {
        error = "--host must be dos, desqview, windows, os2-20.00 or os2-20.10";
        return false;
    }
    options.mt_host = *identity;
    return true;
}

template <int Port>
bool apply_com(Options& options, std::string_view value, std::string& error) {
    if (value.empty()) {
        error = "--com" + std::to_string(Port) + " needs a line: stdio, fd:N, tcp:HOST:PORT, unix:PATH or a device path";
        return false;
    }
    if (!parse_line(value, options.com[Port - 1], error)) {
        error = "--com" + std::to_string(Port) + "=" + error;
        return false;
    }
    options.com_given[Port - 1] = true;
    return true;
}

// The interrupt line of a port, as its jumpers set it on a real card; a door
// told of a non-standard IRQ finds its port there.
template <int Port>
bool apply_com_irq(Options& options, std::string_view value, std::string& error) {
    int irq = 0;
    for (const char c : value) {
        if (c < '0' || c > '9' || irq > 15) {
            irq = -1;
            break;
        }
        irq = irq * 10 + (c - '0');
    }
    // IRQ 2 carries the second controller; 0, 1 and 8 belong to the timer,
    // the keyboard and the real-time clock.
    if (value.empty() || irq < 3 || irq > 15 || irq == 8) {
        error = "--com" + std::to_string(Port) + "-irq needs an interrupt line 3-7 or 9-15";
        return false;
    }
    options.com_irq[Port - 1] = irq;
    return true;
}

bool apply_fossil(Options& options, std::string_view value, std::string& error) {
    if (value.empty()) {
        error = "--fossil needs a line: stdio, fd:N, tcp:HOST:PORT, unix:PATH or a device path";
        return false;
    }
    LineForm form;
    if (!parse_line(value, form, error)) {
        error = "--fossil=" + error;
        return false;
    }
    options.fossil = form;
    return true;
}

bool apply_uart(Options& options, std::string_view value, std::string& error) {
    if (!look_up(uart_models, value, options.uart)) {
        error = "--uart must be 8250, 16450 or 16550";
        return false;
    }
    return true;
}

bool apply_shell(Options& options, std::string_view value, std::string& error) {
    if (value.empty()) {
        error = "--shell needs the path of a command interpreter, for example --shell=/bin/bash";
        return false;
    }
    options.shell = std::string(value);
    return true;
}

bool apply_help(Options& options, std::string_view, std::string&) {
    options.help = true;
    return true;
}

bool apply_version(Options& options, std::string_view, std::string&) {
    options.version = true;
    return true;
}

// Only options that work are listed; --help prints this table.
const OptionSpec option_table[] = {
    {"drive", "X:PATH", "map DOS drive X: to the host directory PATH (default: every drive is /)", apply_drive},
    {"console", "tty|none|PATH",
     "the sysop's screen and keyboard: the terminal on stdin/stdout (default, unless a line is on stdio: then "
     "none), none (start-up text to stderr), or the terminal device PATH",
     apply_console},
    {"adapter", "vga|cga|mda", "the sysop's display adapter (default vga)", apply_adapter},
    {"host", "dos|desqview|windows|os2-20.00|os2-20.10",
     "the multitasking host the machine presents to the program (default windows: enhanced mode)", apply_host},
    {"com1", "LINE", "the caller line on COM1 (default /dev/ttyS0); LINE below", apply_com<1>},
    {"com2", "LINE", "the caller line on COM2 (default /dev/ttyS1)", apply_com<2>},
    {"com3", "LINE", "the caller line on COM3 (default /dev/ttyS2)", apply_com<3>},
    {"com4", "LINE", "the caller line on COM4 (default /dev/ttyS3)", apply_com<4>},
    {"com1-irq", "IRQ", "the interrupt line COM1 is wired to (default 4; 3-7 or 9-15)", apply_com_irq<1>},
    {"com2-irq", "IRQ", "the interrupt line COM2 is wired to (default 3)", apply_com_irq<2>},
    {"com3-irq", "IRQ", "the interrupt line COM3 is wired to (default 4)", apply_com_irq<3>},
    {"com4-irq", "IRQ", "the interrupt line COM4 is wired to (default 3)", apply_com_irq<4>},
    {"fossil", "LINE", "load a FOSSIL driver on int 14h serving LINE (forms as for --com1)", apply_fossil},
    {"uart", "8250|16450|16550", "the serial ports' UART (default 16550)", apply_uart},
    {"shell", "PATH",
     "the command interpreter that starting COMMAND.COM runs in the sysop's terminal (default /bin/sh); none "
     "runs without a sysop terminal",
     apply_shell},
    {"help", "", "list the machine options and exit", apply_help},
    {"version", "", "print the program's name and version and exit", apply_version},
};

struct LineFormHelp {
    std::string_view form;
    std::string_view help;
};

// What --comN and --fossil take besides a device path.
const LineFormHelp line_forms[] = {
    {"stdio", "standard input and output, as a BBS hands them to a door"},
    {"fd:N", "descriptor N, inherited from the BBS"},
    {"tcp:HOST:PORT", "a TCP socket the BBS listens on"},
    {"unix:PATH", "a Unix-domain socket the BBS listens on"},
};

// What may follow a LINE, each at most once (fd:5,telnet,utf8).
const LineFormHelp line_flags[] = {
    {",telnet", "the door speaks telnet with the caller (a BBS that leaves telnet to its doors)"},
    {",utf8", "the caller's terminal speaks UTF-8: code page 437 goes out as its glyphs, typed UTF-8 comes in"},
};

// Two columns: the term, then its help.
void add_help_row(std::string& text, std::string left, std::string_view help) {
    left.insert(0, "  ");
    if (left.size() < 24) left.resize(24, ' ');
    else left += ' ';
    text += left;
    text += help;
    text += '\n';
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

LineForm parse_line_form(std::string_view text) {
    LineForm form;
    form.text = std::string(text);
    if (text == "stdio") {
        form.kind = LineKind::stdio;
    } else if (starts_with(text, "fd:")) {
        form.kind = LineKind::descriptor;
        const std::string_view number = text.substr(3);
        int fd = -1;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), fd);
        if (!number.empty() && ec == std::errc() && end == number.data() + number.size() && fd >= 0) form.fd = fd;
    } else if (starts_with(text, "tcp:")) {
        form.kind = LineKind::tcp;
        const std::string_view where = text.substr(4);
        const std::size_t colon = where.rfind(':');
        if (colon != std::string_view::npos && colon != 0 && colon + 1 != where.size()) {
            std::string_view host = where.substr(0, colon);
            if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
            form.host = std::string(host);
            form.port = std::string(where.substr(colon + 1));
        }
    } else if (starts_with(text, "unix:")) {
        form.kind = LineKind::unix_socket;
        form.path = std::string(text.substr(5));
    } else {
        form.kind = LineKind::device;
        form.path = std::string(text);
    }
    return form;
}

bool parse_line(std::string_view text, LineForm& form, std::string& error) {
    SplitLine split;
    if (!split_line_flags(text, split, error)) return false;
    form = parse_line_form(split.base);
    form.text = std::string(text);
    form.telnet = split.telnet;
    form.utf8 = split.utf8;
    return true;
}

ParseResult parse_options(int argc, char** argv) {
    ParseResult result;
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.size() < 2 || arg.substr(0, 2) != "--") break;
        arg.remove_prefix(2);
        const std::size_t eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        const OptionSpec* option = nullptr;
        for (const auto& candidate : option_table) {
            if (candidate.name == name) option = &candidate;
        }
        if (option == nullptr) {
            result.error = "unknown option --" + std::string(name) + " (--help lists the options)";
            return result;
        }
        const bool has_value = eq != std::string_view::npos;
        if (option->value.empty() && has_value) {
            result.error = "--" + std::string(name) + " takes no value";
            return result;
        }
        if (!option->value.empty() && !has_value) {
            result.error = "--" + std::string(name) + " needs a value: --" + std::string(name) + "=" +
                           std::string(option->value);
            return result;
        }
        if (!option->apply(result.options, has_value ? arg.substr(eq + 1) : std::string_view{}, result.error)) {
            return result;
        }
    }
    result.first_program_arg = i;
    return result;
}

std::string options_help(const char* program, std::string_view arguments) {
    std::string text = "Usage: ";
    text += program;
    text += " [MACHINE OPTIONS]";
    if (!arguments.empty()) {
        text += ' ';
        text += arguments;
    }
    text += "\nMachine options (they come before the program's own arguments):\n";
    for (const auto& entry : option_table) {
        std::string left = "--" + std::string(entry.name);
        if (!entry.value.empty()) left += "=" + std::string(entry.value);
        add_help_row(text, std::move(left), entry.help);
    }
    text += "A LINE (--com1 to --com4, --fossil) is one of:\n";
    for (const auto& entry : line_forms) add_help_row(text, std::string(entry.form), entry.help);
    text += "or the path of a serial device or pty (/dev/ttyS1, /dev/ttyUSB0, /dev/pts/7).\n";
    text += "A LINE may end with flags:\n";
    for (const auto& entry : line_flags) add_help_row(text, std::string(entry.form), entry.help);
    return text;
}

std::string version_text(const char* program) {
    std::string text = program;
    text += " " MARQUEL_VERSION "\n";
    return text;
}

}  // namespace host
