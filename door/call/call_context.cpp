/*
 * Holds the state of the one call, and resets it by assigning default-initialised structs.
 */
#include "door/call/call_context.h"
#include "door/call/call_setup.h"

CallContext call_context;
CallSetup call_setup;

void call_reset() {
    call_context = CallContext{};
    call_setup = CallSetup{};
}
