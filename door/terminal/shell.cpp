// Shell to DOS. Not built yet: Alt+D does nothing until it is.
#include "door/terminal/terminal.h"

void shell_to_dos() {}
