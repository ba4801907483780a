#include "door/terminal/repaint.h"

#include "door/terminal/terminal.h"

void repaint_window(const uint8_t* screen, bool colours) {
    int last_attr = 0;
    char sequence[16];
    for (int row = 1; row <= 23; ++row) {
        const int last_column = row == 23 ? 78 : 80;
        for (int column = 1; column <= last_column; ++column) {
            const uint8_t* cell = screen + ((row - 1) * 80 + (column - 1)) * 2;
            if (colours && cell[1] != last_attr) {
                term_puts(ansi_from_attr(cell[1], sequence));
                last_attr = cell[1];
            }
            term_putc(cell[0]);
        }
    }
}
