#include "pc/video.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "pc/devices.h"
#include "pc/host/services.h"
#include "pc/dos.h"
#include "pc/dos_state.h"
#include "pc/machine.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

constexpr uint16_t bda = 0x0040;
constexpr uint16_t bda_equipment = 0x0010;
constexpr uint16_t bda_mode = 0x0049;
constexpr uint16_t bda_columns = 0x004A;
constexpr uint16_t bda_page_size = 0x004C;
constexpr uint16_t bda_page_offset = 0x004E;
constexpr uint16_t bda_cursor_pos = 0x0050;  // 8 words: column, row
constexpr uint16_t bda_cursor_end = 0x0060;
constexpr uint16_t bda_cursor_start = 0x0061;
constexpr uint16_t bda_page = 0x0062;
constexpr uint16_t bda_crtc = 0x0063;
constexpr uint16_t bda_mode_control = 0x0065;
constexpr uint16_t bda_palette = 0x0066;
constexpr uint16_t bda_rows_less_one = 0x0084;
constexpr uint16_t bda_char_height = 0x0085;

constexpr uint16_t colour_segment = 0xB800;
constexpr uint16_t mono_segment = 0xB000;
constexpr int page_count = 8;

// The mode control register value the BIOS programs for modes 0-7.
constexpr std::array<uint8_t, 8> mode_control_of = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};

VideoState& video() { return machine().video; }

uint8_t current_mode() { return peekb(bda, bda_mode); }

bool is_text_mode(uint8_t mode) { return mode <= 3 || mode == 7; }

int columns_of(uint8_t mode) {
    switch (mode) {
    case 0: case 1: case 4: case 5: case 0x0D: case 0x13: return 40;
    default: return 80;
    }
}

bool mode_supported(Adapter adapter, uint8_t mode) {
    switch (adapter) {
    case Adapter::mda: return mode == 7;
    case Adapter::cga: return mode <= 6;
    case Adapter::vga: return mode <= 7 || (mode >= 0x0D && mode <= 0x13);
    }
    return false;
}

uint16_t segment_of(uint8_t mode) { return mode == 7 ? mono_segment : colour_segment; }

int columns() { return std::max<int>(1, std::min<int>(80, peekw(bda, bda_columns))); }
uint16_t page_offset() { return peekw(bda, bda_page_offset); }

uint8_t* cell(int row, int col) {
    const auto off = static_cast<uint16_t>(page_offset() + (row * columns() + col) * 2);
    return mem_ptr(segment_of(current_mode()), off, 2);
}

void cursor_of(int page, int& row, int& col) {
    const uint16_t pos = peekw(bda, static_cast<uint16_t>(bda_cursor_pos + 2 * (page & 7)));
    row = pos >> 8;
    col = pos & 0xFF;
}

void set_cursor(int page, int row, int col) {
    pokew(bda, static_cast<uint16_t>(bda_cursor_pos + 2 * (page & 7)),
          static_cast<uint16_t>(((row & 0xFF) << 8) | (col & 0xFF)));
}

void snapshot_baseline() {
    const uint8_t* cells = mem_ptr(segment_of(current_mode()), page_offset(), video().baseline.size());
    if (cells != nullptr) std::memcpy(video().baseline.data(), cells, video().baseline.size());
}

void set_mode(uint8_t request) {
    VideoState& v = video();
    const uint8_t mode = request & 0x7F;
    if (!mode_supported(v.adapter, mode)) return;
    const bool keep_memory = (request & 0x80) != 0;
    pokeb(bda, bda_mode, mode);
    pokew(bda, bda_columns, static_cast<uint16_t>(columns_of(mode)));
    pokew(bda, bda_page_size, is_text_mode(mode) ? (columns_of(mode) == 80 ? 0x1000 : 0x0800) : 0x4000);
    pokew(bda, bda_page_offset, 0);
    for (int p = 0; p < page_count; ++p) set_cursor(p, 0, 0);
    const bool mono = mode == 7;
    pokeb(bda, bda_cursor_start, mono ? 0x0B : 0x06);
    pokeb(bda, bda_cursor_end, mono ? 0x0C : 0x07);
    pokeb(bda, bda_page, 0);
    pokew(bda, bda_crtc, mono ? 0x3B4 : 0x3D4);
    const uint8_t control = mode < mode_control_of.size() ? mode_control_of[mode] : 0x29;
    pokeb(bda, bda_mode_control, control);
    pokeb(bda, bda_palette, mode == 6 ? 0x3F : 0x30);
    v.mode_register = control;
    v.vga_blink = true;
    if (!keep_memory) {
        const uint16_t seg = segment_of(mode);
        const std::size_t bytes = mono ? 0x1000 : 0x4000;
        if (uint8_t* mem = mem_ptr(seg, 0, bytes)) {
            if (is_text_mode(mode)) {
                for (std::size_t i = 0; i < bytes; i += 2) {
                    mem[i] = 0x20;
                    mem[i + 1] = 0x07;
                }
            } else {
                std::memset(mem, 0, bytes);
            }
        }
    }
    // A mode set is not yet drawing; what it leaves is the new blank screen.
    if (v.owner == ScreenOwner::fresh) snapshot_baseline();
}

void scroll(bool up, int lines, uint8_t attr, int top, int left, int bottom, int right) {
    if (!is_text_mode(current_mode())) return;
    const int cols = columns();
    bottom = std::min(bottom, screen_rows - 1);
    right = std::min(right, cols - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) lines = height;
    const std::size_t width_bytes = static_cast<std::size_t>(right - left + 1) * 2;
    auto copy_row = [&](int from, int to) { std::memmove(cell(to, left), cell(from, left), width_bytes); };
    auto blank_row = [&](int row) {
        uint8_t* p = cell(row, left);
        for (int c = left; c <= right; ++c, p += 2) {
            p[0] = 0x20;
            p[1] = attr;
        }
    };
    if (up) {
        for (int r = top; r + lines <= bottom; ++r) copy_row(r + lines, r);
        for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r);
    } else {
        for (int r = bottom; r - lines >= top; --r) copy_row(r - lines, r);
        for (int r = top; r < top + lines; ++r) blank_row(r);
    }
}

// AH=09h/0Ah: the character `count` times from the cursor on, across line
// ends, never past the end of the page.
void write_repeated(uint8_t ch, uint8_t attr, int count, bool with_attr, int page) {
    if (!is_text_mode(current_mode())) return;
    int row = 0, col = 0;
    cursor_of(page, row, col);
    const int cols = columns();
    const uint16_t base = static_cast<uint16_t>(peekw(bda, bda_page_size) * (page & 7));
    const int last = screen_rows * cols;
    for (int i = row * cols + col, n = 0; n < count && i < last; ++i, ++n) {
        uint8_t* p = mem_ptr(segment_of(current_mode()), static_cast<uint16_t>(base + i * 2), 2);
        p[0] = ch;
        if (with_attr) p[1] = attr;
    }
}

void bios_int10(Regs& r) {
    // Set the cursor: what a program drawing text calls for every character.
    if (r.ah() == 0x02) {
        if (video().owner == ScreenOwner::fresh && screen_host() != nullptr) video_take_over();
        set_cursor(r.bh(), r.dh(), r.dl());
        return;
    }
    VideoState& v = video();
    switch (r.ah()) {
    case 0x02: case 0x06: case 0x07: case 0x09: case 0x0A: case 0x0E:
        video_take_over();
        break;
    default:
        break;
    }
    switch (r.ah()) {
    case 0x00:
        set_mode(r.al());
        break;
    case 0x01:
        pokeb(bda, bda_cursor_start, r.ch());
        pokeb(bda, bda_cursor_end, r.cl());
        break;
    case 0x02:
        set_cursor(r.bh(), r.dh(), r.dl());
        break;
    case 0x03: {
        int row = 0, col = 0;
        cursor_of(r.bh(), row, col);
        r.dh() = static_cast<uint8_t>(row);
        r.dl() = static_cast<uint8_t>(col);
        r.ch() = peekb(bda, bda_cursor_start);
        r.cl() = peekb(bda, bda_cursor_end);
        break;
    }
    case 0x05:
        if (r.al() < page_count) {
            pokeb(bda, bda_page, r.al());
            pokew(bda, bda_page_offset, static_cast<uint16_t>(peekw(bda, bda_page_size) * r.al()));
        }
        break;
    case 0x06:
    case 0x07:
        scroll(r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
        break;
    case 0x08: {
        int row = 0, col = 0;
        cursor_of(r.bh(), row, col);
        if (is_text_mode(current_mode()) && row < screen_rows && col < columns()) {
            const uint16_t base = static_cast<uint16_t>(peekw(bda, bda_page_size) * (r.bh() & 7));
            const uint8_t* p = mem_ptr(segment_of(current_mode()),
                                       static_cast<uint16_t>(base + (row * columns() + col) * 2), 2);
            r.al() = p[0];
            r.ah() = p[1];
        }
        break;
    }
    case 0x09:
        write_repeated(r.al(), r.bl(), r.cx, true, r.bh());
        break;
    case 0x0A:
        write_repeated(r.al(), 0, r.cx, false, r.bh());
        break;
    case 0x0E:
        video_teletype(r.al());
        break;
    case 0x0F:
        r.al() = current_mode();
        r.ah() = static_cast<uint8_t>(columns());
        r.bh() = peekb(bda, bda_page);
        break;
    case 0x10:  // AL=03h: blink or bright backgrounds (EGA/VGA)
        if (v.adapter == Adapter::vga && r.al() == 0x03) v.vga_blink = r.bl() != 0;
        break;
    case 0x12:  // alternate select; BL=10h: EGA/VGA information
        if (v.adapter == Adapter::vga && r.bl() == 0x10) {
            r.bh() = current_mode() == 7 ? 1 : 0;
            r.bl() = 0x03;  // 256 KB
            r.ch() = 0;
            r.cl() = 0x09;
        }
        break;
    case 0x1A:  // display combination (VGA)
        if (v.adapter == Adapter::vga && r.al() == 0x00) {
            r.al() = 0x1A;
            r.bl() = current_mode() == 7 ? 0x07 : 0x08;
            r.bh() = 0;
        }
        break;
    default:
        break;
    }
}

// DOS standard output while the screen is taken over: the CON device's
// tab expansion and the C run-time's line ends, through the teletype.
void stdout_to_screen(std::string_view text) {
    for (const char c : text) {
        const auto ch = static_cast<uint8_t>(c);
        if (ch == '\n') {
            video_teletype('\r');
            video_teletype('\n');
        } else if (ch == '\t') {
            do {
                video_teletype(' ');
                int row = 0, col = 0;
                cursor_of(peekb(bda, bda_page), row, col);
                if (col % 8 == 0) break;
            } while (true);
        } else {
            video_teletype(ch);
        }
    }
}

void record(uint16_t port, uint8_t value, bool write) {
    if (std::vector<PortAccess>* log = video().trace) log->push_back({port, value, write, interrupts_enabled()});
}

// Horizontal retrace (bit 0) comes every other read, vertical retrace
// (bit 3, with bit 0) on two reads in eight, so every retrace wait ends.
uint8_t read_status(uint16_t port) {
    const uint8_t phase = video().status_phase++ & 7;
    const uint8_t value = static_cast<uint8_t>((phase & 1) | (phase >= 6 ? 0x09 : 0x00));
    record(port, value, false);
    return value;
}

void write_mode_register(uint16_t port, uint8_t value) {
    record(port, value, true);
    video().mode_register = value;
}

void claim_adapter_ports(Adapter adapter) {
    switch (adapter) {
    case Adapter::cga:
        claim_ports(0x3D8, 0x3DA, PortHandler{
            [](uint16_t port) -> uint8_t { return port == 0x3DA ? read_status(port) : 0xFF; },
            [](uint16_t port, uint8_t value) {
                if (port == 0x3D8) write_mode_register(port, value);
                else record(port, value, true);
            }});
        break;
    case Adapter::mda:
        claim_ports(0x3B8, 0x3BA, PortHandler{
            [](uint16_t port) -> uint8_t { return port == 0x3BA ? read_status(port) : 0xFF; },
            [](uint16_t port, uint8_t value) {
                if (port == 0x3B8) write_mode_register(port, value);
            }});
        break;
    case Adapter::vga:
        // Input status 1 at its colour and monochrome addresses; VGA has no
        // CGA mode register.
        for (const uint16_t port : {uint16_t{0x3BA}, uint16_t{0x3DA}}) {
            claim_ports(port, port, PortHandler{[](uint16_t p) { return read_status(p); }, nullptr});
        }
        break;
    }
}

}  // namespace

void video_install(Adapter adapter) {
    VideoState& v = video();
    v.adapter = adapter;
    const uint16_t equipment = peekw(bda, bda_equipment);
    const uint16_t initial_mode_bits = adapter == Adapter::mda ? 0x30 : 0x20;
    pokew(bda, bda_equipment, static_cast<uint16_t>((equipment & ~0x30) | initial_mode_bits));
    if (adapter == Adapter::vga) {
        pokeb(bda, bda_rows_less_one, screen_rows - 1);
        pokew(bda, bda_char_height, 16);
    }
    set_mode(adapter == Adapter::mda ? 7 : 3);
    claim_adapter_ports(adapter);
    install_service(0x10, bios_int10);
}

VideoView video_view() {
    const VideoState& v = video();
    VideoView view;
    view.mode = current_mode();
    view.columns = columns();
    view.text = is_text_mode(view.mode);
    view.mono = view.mode == 7;
    view.cells = mem_ptr(segment_of(view.mode), page_offset(), static_cast<std::size_t>(screen_rows * view.columns * 2));
    if (v.adapter == Adapter::vga) {
        view.display_on = true;
        view.blink = v.vga_blink;
    } else {
        view.display_on = (v.mode_register & 0x08) != 0;
        view.blink = (v.mode_register & 0x20) != 0;
    }
    cursor_of(peekb(bda, bda_page), view.cursor_row, view.cursor_col);
    const uint8_t start = peekb(bda, bda_cursor_start);
    const uint8_t end = peekb(bda, bda_cursor_end);
    view.cursor_start = start & 0x1F;
    view.cursor_end = end & 0x1F;
    // Bit 5 of the start line hides the cursor; so does a start below the end.
    view.cursor_visible = (start & 0x20) == 0 && view.cursor_start <= view.cursor_end;
    view.cell_lines = view.mono ? 14 : 8;
    return view;
}

bool video_taken_over() { return video().owner == ScreenOwner::taken; }

void video_take_over() {
    VideoState& v = video();
    if (v.owner != ScreenOwner::fresh) return;
    ScreenHost* host = screen_host();
    if (host == nullptr) return;
    v.owner = ScreenOwner::taken;
    set_stdout_route(stdout_to_screen);
    host->take_over();
}

void video_check_drawn() {
    VideoState& v = video();
    if (v.owner != ScreenOwner::fresh) return;
    const uint8_t* cells = mem_ptr(segment_of(current_mode()), page_offset(), v.baseline.size());
    if (cells != nullptr && std::memcmp(cells, v.baseline.data(), v.baseline.size()) != 0) video_take_over();
}

void video_give_back() {
    VideoState& v = video();
    if (v.owner != ScreenOwner::taken) return;
    v.owner = ScreenOwner::released;
    set_stdout_route(nullptr);
}

void video_retake() {
    VideoState& v = video();
    if (v.owner != ScreenOwner::released) return;
    v.owner = ScreenOwner::taken;
    set_stdout_route(stdout_to_screen);
}

void video_teletype(uint8_t ch) {
    if (!is_text_mode(current_mode())) return;
    const int page = peekb(bda, bda_page);
    const int cols = columns();
    int row = 0, col = 0;
    cursor_of(page, row, col);
    row = std::min(row, screen_rows - 1);
    col = std::min(col, cols - 1);
    auto line_feed = [&] {
        if (row < screen_rows - 1) {
            ++row;
        } else {
            // The new line takes the colour of the cell under the cursor.
            scroll(true, 1, cell(row, col)[1], 0, 0, screen_rows - 1, cols - 1);
        }
    };
    switch (ch) {
    case 0x07:
        if (ScreenHost* host = screen_host()) host->bell();
        return;
    case 0x08:
        if (col > 0) --col;
        break;
    case 0x0A:
        line_feed();
        break;
    case 0x0D:
        col = 0;
        break;
    default:
        cell(row, col)[0] = ch;
        if (++col >= cols) {
            col = 0;
            line_feed();
        }
        break;
    }
    set_cursor(page, row, col);
}

void video_trace_ports(std::vector<PortAccess>* log) { video().trace = log; }

}  // namespace pc
