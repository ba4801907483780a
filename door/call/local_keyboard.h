// Whether anybody sits at the sysop's keyboard. A call without a caller's
// line and without that keyboard has nobody who could type; it would only
// wait out the inactivity limit, so the start-up refuses it.
#pragma once

// DOS standard input is the console (not the NUL device, not a file).
bool sysop_keyboard_present();
