// Sysop chat. Not built yet: F10 does nothing until it is.
#include "door/terminal/terminal.h"

bool chat_active = false;

void sysop_chat() {}
