// Block and cell transfers into video memory, with the CGA's snow avoidance.
#include <cstring>

#include "door/console/console.h"
#include "pc/machine.h"

namespace {

constexpr uint16_t status_port = 0x3DA;
constexpr uint16_t mode_port = 0x3D8;
constexpr uint8_t display_off_mode = 0x25;  // 80 x 25 text, blink, display off
constexpr int row_bytes = 160;

int cell_offset(int row, int column) { return (row - 1) * row_bytes + (column - 1) * 2; }

uint8_t* cells_at(int row, int column, int count) {
    return pc::mem_ptr(con_video_seg, static_cast<uint16_t>(cell_offset(row, column)),
                       static_cast<std::size_t>(count > 0 ? count : 0) * 2);
}

// A block transfer goes dark for its length rather than snowing: wait for
// vertical retrace, switch the display off, and on again afterwards with
// the BIOS's copy of the mode register.
class BlockTransfer {
public:
    BlockTransfer() {
        if (!con_snow_check) return;
        while ((pc::inp(status_port) & 0x08) == 0) {
        }
        pc::outp(mode_port, display_off_mode);
    }
    ~BlockTransfer() {
        if (con_snow_check) pc::outp(mode_port, pc::peekb(0x0040, 0x0065));
    }
    BlockTransfer(const BlockTransfer&) = delete;
    BlockTransfer& operator=(const BlockTransfer&) = delete;
};

// A single store lands in the next horizontal retrace, with interrupts
// held off only for the wait and the store.
template <typename Store>
void store_cell(Store store) {
    if (!con_snow_check) {
        store();
        return;
    }
    pc::disable();
    while ((pc::inp(status_port) & 0x01) != 0) {
    }
    while ((pc::inp(status_port) & 0x01) == 0) {
    }
    store();
    pc::enable();
}

}  // namespace

void con_fill(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t character, uint16_t attribute) {
    const int width = right - left + 1;
    BlockTransfer transfer;
    for (int row = top; row <= bottom; ++row) {
        uint8_t* p = cells_at(row, left, width);
        if (p == nullptr) continue;
        for (int i = 0; i < width; ++i) {
            p[2 * i] = static_cast<uint8_t>(character);
            p[2 * i + 1] = static_cast<uint8_t>(attribute);
        }
    }
}

// A single cell on an adapter that snows (con_put_cell, console.h).
void con_put_cell_in_retrace(uint16_t offset, uint16_t value) {
    store_cell([&] { pc::pokew(con_video_seg, offset, value); });
}

void con_save(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint8_t* buffer) {
    const int width = right - left + 1;
    if (width <= 0) return;
    BlockTransfer transfer;
    for (int row = top; row <= bottom; ++row, buffer += width * 2) {
        if (const uint8_t* p = cells_at(row, left, width)) std::memcpy(buffer, p, static_cast<std::size_t>(width) * 2);
    }
}

void con_restore(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, const uint8_t* buffer) {
    const int width = right - left + 1;
    if (width <= 0) return;
    BlockTransfer transfer;
    for (int row = top; row <= bottom; ++row, buffer += width * 2) {
        if (uint8_t* p = cells_at(row, left, width)) std::memcpy(p, buffer, static_cast<std::size_t>(width) * 2);
    }
}

void con_move(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t dest_row, uint16_t dest_column) {
    const int height = bottom - top + 1;
    const int width = right - left + 1;
    if (height <= 0 || width <= 0) return;
    // A row at a time, as a block move does it; rows in the order that reads
    // every source row before the move overwrites it.
    auto copy_row = [width](int from_row, int from_column, int to_row, int to_column) {
        const uint8_t* from = cells_at(from_row, from_column, width);
        uint8_t* to = cells_at(to_row, to_column, width);
        if (from != nullptr && to != nullptr) std::memmove(to, from, static_cast<std::size_t>(width) * 2);
    };
    BlockTransfer transfer;
    // Whole rows (a scroll) lie in one piece at both ends: one overlapping
    // move gives what the row-by-row copy in the order below gives.
    if (width * 2 == row_bytes) {
        const uint8_t* from = cells_at(top, left, width * height);
        uint8_t* to = cells_at(dest_row, dest_column, width * height);
        if (from != nullptr && to != nullptr) {
            std::memmove(to, from, static_cast<std::size_t>(width * height) * 2);
            return;
        }
    }
    if (cell_offset(dest_row, dest_column) <= cell_offset(top, left)) {
        for (int r = 0; r < height; ++r) copy_row(top + r, left, dest_row + r, dest_column);
    } else {
        for (int r = height - 1; r >= 0; --r) copy_row(top + r, left, dest_row + r, dest_column);
    }
}

void con_write_string(uint16_t row, uint16_t column, const char* text) {
    if (text == nullptr) return;
    auto offset = static_cast<uint16_t>(cell_offset(row, column));
    for (; *text != '\0'; ++text, offset = static_cast<uint16_t>(offset + 2)) {
        const auto ch = static_cast<uint8_t>(*text);
        store_cell([&] { pc::pokeb(con_video_seg, offset, ch); });
    }
}
