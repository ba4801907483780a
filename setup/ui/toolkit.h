// The setup program's screen toolkit: everything it draws, reads and sounds
// goes through these, and through them only through the BIOS and DOS.
#pragma once

#include "setup/ui/boxes.h"
#include "setup/ui/buttons.h"
#include "setup/ui/field.h"
#include "setup/ui/keys.h"
#include "setup/ui/menu.h"
#include "setup/ui/saved_region.h"
#include "setup/ui/screen.h"
#include "setup/ui/sound.h"
#include "setup/ui/yes_no.h"
