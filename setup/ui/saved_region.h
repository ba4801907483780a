// Saving a rectangle of the screen and putting it back, cell by cell
// through the video BIOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// One heap block, byte for byte:
//   0 top row, 1 bottom row, 2 left column, 3 right column, 4 video page (0),
//   5.. two bytes per cell (character, attribute), rows top to bottom and
//   left to right within a row.
// Move-only: a region is handed to scr_restore, which redraws and releases
// it, exactly once.
class SavedRegion {
public:
    static constexpr std::size_t header_size = 5;

    SavedRegion() = default;
    SavedRegion(SavedRegion&&) noexcept = default;
    SavedRegion& operator=(SavedRegion&&) noexcept = default;
    SavedRegion(const SavedRegion&) = delete;
    SavedRegion& operator=(const SavedRegion&) = delete;

    // False for a region that was moved away or already restored.
    explicit operator bool() const { return block_ != nullptr; }
    std::size_t size() const { return size_; }
    const uint8_t* data() const { return block_.get(); }

    int top() const { return block_[0]; }
    int bottom() const { return block_[1]; }
    int left() const { return block_[2]; }
    int right() const { return block_[3]; }
    int page() const { return block_[4]; }

private:
    friend SavedRegion scr_save(int top, int bottom, int left, int right);
    friend void scr_restore(SavedRegion region);

    std::unique_ptr<uint8_t[]> block_;
    std::size_t size_ = 0;
};

// Reads every cell of the inclusive rectangle (cursor to the cell, BIOS
// read-character-and-attribute); the cursor ends on the bottom-right cell.
// A rectangle whose bottom is above its top or whose right is left of its
// left holds no cells. When the heap cannot supply the block: "Unable to
// allocate memory!" on standard output and the program ends with code 1.
SavedRegion scr_save(int top, int bottom, int left, int right);

// Writes every recorded cell back with its own attribute, then releases the
// block. An empty region does nothing.
void scr_restore(SavedRegion region);

// For tests of the out-of-memory path: after `successes` more successful
// allocations, the heap refuses every region (negative: never refuses).
void scr_fail_allocations_after(int successes);
