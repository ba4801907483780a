#include "setup/ui/saved_region.h"

#include <new>

#include "pc/dos.h"
#include "pc/machine.h"
#include "setup/ui/screen.h"

namespace {

int allocations_left = -1;  // negative: the heap never refuses

uint8_t* allocate(std::size_t size) {
    if (allocations_left == 0) return nullptr;
    if (allocations_left > 0) --allocations_left;
    return new (std::nothrow) uint8_t[size];
}

}  // namespace

void scr_fail_allocations_after(int successes) { allocations_left = successes; }

SavedRegion scr_save(int top, int bottom, int left, int right) {
    const int rows = bottom >= top ? bottom - top + 1 : 0;
    const int columns = right >= left ? right - left + 1 : 0;
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    const std::size_t size = cells * 2 + SavedRegion::header_size;

    SavedRegion region;
    region.block_.reset(allocate(size));
    if (!region.block_) {
        pc::dos_write("Unable to allocate memory!\n");
        pc::dos_exit(1);
    }
    region.size_ = size;
    uint8_t* p = region.block_.get();
    *p++ = static_cast<uint8_t>(top);
    *p++ = static_cast<uint8_t>(bottom);
    *p++ = static_cast<uint8_t>(left);
    *p++ = static_cast<uint8_t>(right);
    *p++ = 0;
    for (int row = top; row < top + rows; ++row) {
        for (int column = left; column < left + columns; ++column) {
            scr_goto(row, column);
            pc::Regs r;
            r.ah() = 0x08;
            r.bh() = 0;
            pc::intr(0x10, r);
            *p++ = r.al();
            *p++ = r.ah();
        }
    }
    return region;
}

void scr_restore(SavedRegion region) {
    if (!region) return;
    const uint8_t* block = region.data();
    const int top = block[0], bottom = block[1], left = block[2], right = block[3];
    // The sizes follow from the block's own length, so a rectangle whose
    // edges did not fit a byte never reads past it.
    const std::size_t cells = (region.size() - SavedRegion::header_size) / 2;
    const int columns = right >= left ? right - left + 1 : 0;
    const uint8_t* p = block + SavedRegion::header_size;
    std::size_t done = 0;
    for (int row = top; row <= bottom && done < cells; ++row) {
        for (int column = left; column < left + columns && done < cells; ++column, ++done) {
            scr_goto(row, column);
            pc::Regs r;
            r.ah() = 0x09;
            r.al() = p[0];
            r.bh() = 0;
            r.bl() = p[1];
            r.cx = 1;
            pc::intr(0x10, r);
            p += 2;
        }
    }
}
