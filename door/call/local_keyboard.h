// Whether anybody sits at the sysop's keyboard. A call without a caller's
// line and without that keyboard has nobody who could type; it would only
// wait out the inactivity limit, so the start-up refuses it.
#pragma once

// DOS standard input is the console (not the NUL device, not a file).
bool sysop_keyboard_present();

// Start-up errors (exit code 1) when nobody could use the call: the drop
// file made it local (before the port is opened), or the port it names
// could not be opened (after com_open, which leaves such a port alone).
void refuse_local_call_without_sysop();
void refuse_unopened_port_without_sysop();
