#include "setup/ui/keys.h"

#include "pc/keyboard.h"

int scr_read_key() { return pc::dos_getch(); }
